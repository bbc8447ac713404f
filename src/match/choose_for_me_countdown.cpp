/*
 * Runs once per component: while the panel is visible it counts down frame by frame, then closes
 * it, and a delayed call picks the side. doneInitialized ends the work for good, and the count
 * stands still while the panel is hidden or the client is outside a room.
 */
#include "match/choose_for_me_countdown.h"
#include "ui/text_keys.h"

#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/notifications.h"
#include "ui/localisation.h"

namespace kop::match {

void ChooseForMeCountdown::update() {
  auto* gm = ctx_.controllers().get<GameManager>();
  if (doneInitialized || !gm || !ctx_.net().inRoom()) return;
  auto* panel = gm->lobbyNode("SidePickPanel");
  if (!panel || !panel->visibleInHierarchy()) return;
  if (autoRandomTimer > 0) {
    autoRandomTimer -= world().clock().deltaTime();
    // The label rounds up to whole seconds: 9.98 left shows (10) and 0.4 shows (1), and the max
    // keeps a long last frame at (1).
    if (auto* l = gm->lobbyNode("SidePickPanel/ChooseForMeText"))
      l->text = ctx_.text().text(ui::TextKeys::kCHOOSEFORME) + " (" +
                std::to_string(static_cast<int>(std::max(0.f, autoRandomTimer)) + 1) + ")";
    if (autoRandomTimer > 0) return;
  }
  autoRandomTimer = 0;
  doneInitialized = true;
  const float delay = world().random().range(0.1f, 2.0f);
  net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kAUTOSELECT));
  // The avatar check runs when the delay ends, since the player may have got one by then.
  invoke("ChooseForMe", delay, [this] {
    if (auto* m = ctx_.controllers().get<GameManager>(); m && !m->localPlayer().alive()) m->RandomRoleAssigned();
  });
  panel->setVisible(false);
}

void ChooseForMeCountdown::describe(nlohmann::json& out) const {
  out["autoRandomCountdown"] = autoRandomCountdown;
  out["autoRandomTimer"] = autoRandomTimer;
  out["doneInitialized"] = doneInitialized;
}

}  // namespace kop::match
