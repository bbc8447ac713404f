/*
 * Shows received rewards as cards on a panel and passes text notifications on to the net layer.
 * Producers queue records in itemToDisplay, PopupItemReward() builds a card for each record that
 * has a look, and CloseItemReward() only hides the panel. The queue outlives both calls, so
 * ClearItemToDIsplay() must run before an unrelated batch or the old rewards appear again. Other
 * code reaches the same steps through named world operations registered in awake().
 */
#include "economy/rewards/notification_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "economy/rewards/rewards_operations.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/audio_manager.h"
#include "ui/sound_names.h"

namespace kop::economy {
namespace {

// Both are looked up under the items-received panel: the container the cards go into and the node
// they are cloned from.
constexpr const char* kCards = "CardSlots";
constexpr const char* kTemplate = "CardTemplate";
// The currency labels follow the profile; the sign-in controller owns them, so ask by name.
constexpr std::string_view kUpdateDisplayCurrency = "LoginManager.UpdateDisplayCurrency";

}  // namespace

NotificationManager::~NotificationManager() {
  // An instance whose registration was refused must not unregister on its way out.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void NotificationManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "NotificationManager");
  // A refused instance removes itself before adding any operations, so the named operations are
  // not bound to a component about to go.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kNotificationManagerPopupItemReward, [this] { PopupItemReward(); }, h);
  ops.addSimple(
      ops::kNotificationManagerClearItemToDIsplay, [this] { ClearItemToDIsplay(); }, h);
  ops.addSimple(
      ops::kNotificationManagerCloseItemReward, [this] { CloseItemReward(); }, h);
}

void NotificationManager::PopupNotification(const std::string& textDisplay) {
  net::notifications(ctx_).PopupNotification(textDisplay);
}

void NotificationManager::PopupBoxNotification(const std::string& title, const std::string& content) {
  net::notifications(ctx_).PopupBoxNotification(title, content);
  ctx_.audio().PlaySound(ui::Sounds::kPopupValid);
}

// Does nothing in a scene without the panel, so the queue can be cleared anywhere.
void NotificationManager::clearCards() {
  if (auto* cards = world().ui().find(std::string(kItemReceivedPanel) + "/" + kCards)) cards->removeAllChildren();
}

void NotificationManager::ClearItemToDIsplay() {
  itemToDisplay.clear();
  clearCards();
}

// Returns false without touching the queue when the panel, its container or the template is
// missing, so the rewards can be shown later in a scene that has them.
bool NotificationManager::PopupItemReward() {
  auto* panel = world().ui().find(kItemReceivedPanel);
  auto* cards = panel ? panel->findChild(kCards) : nullptr;
  auto* card = panel ? panel->findChild(kTemplate) : nullptr;
  if (!cards || !card) {
    ctx_.log().warn("no items-received panel in this scene; {} reward(s) stay queued", itemToDisplay.size());
    return false;
  }
  // Cards of an earlier showing go first, since the whole queue is drawn again each time.
  cards->removeAllChildren();
  panel->setVisible(true);
  ctx_.audio().PlaySound(ui::Sounds::kReward);
  int n = 0;
  for (const auto& record : itemToDisplay) {
    auto look = cardLook(record, ctx_.catalogs(), icons);
    // A record without a look gets no card and uses no number: if the second of three is skipped,
    // the cards are Card0 and Card1.
    if (!look) continue;
    auto& made = net::cloneUiNode(*card, *cards, "Card" + std::to_string(n++));
    // Set explicitly so a card shows even when the template it was cloned from is hidden.
    made.setVisible(true);
    if (auto* picture = made.findChild("Picture"); picture && !look->picture.empty()) picture->sprite = look->picture;
    // Picture and count are optional parts of the template, and an empty count hides its label.
    if (auto* count = made.findChild("Count")) {
      count->text = look->count;
      count->setVisible(!look->count.empty());
    }
  }
  // The currency labels are refreshed 0.3 seconds later, and only if the operation exists by then,
  // as its owner may not be present.
  invoke("UpdateDisplayCurrency", 0.3, [this] {
    if (world().ops().has(kUpdateDisplayCurrency)) (void)world().ops().invoke(kUpdateDisplayCurrency);
  });
  return true;
}

void NotificationManager::CloseItemReward() {
  if (auto* panel = world().ui().find(kItemReceivedPanel)) panel->setVisible(false);
}

// Asks for visibility through the hierarchy, so a panel under a hidden parent counts as not shown.
bool NotificationManager::panelShown() const {
  const auto* panel = world().ui().find(kItemReceivedPanel);
  return panel && panel->visibleInHierarchy();
}

// Reports the queue and the cards on screen separately, because they can differ: records may still
// be waiting, or have no look. A hidden count is given as empty text, matching what the player
// sees.
void NotificationManager::describe(nlohmann::json& out) const {
  auto queue = nlohmann::json::array();
  for (const auto& r : itemToDisplay)
    queue.push_back({{"itemType", toString(r.itemType)}, {"itemCode", r.itemCode}, {"quantity", r.quantity}});
  out["itemToDisplay"] = queue;
  out["panelShown"] = panelShown();
  auto list = nlohmann::json::array();
  if (const auto* cards = world().ui().find(std::string(kItemReceivedPanel) + "/" + kCards))
    for (std::size_t i = 0; i < cards->childCount(); ++i) {
      const auto* c = cards->child(i);
      const auto* picture = c->findChild("Picture");
      const auto* count = c->findChild("Count");
      list.push_back(
          {{"picture", picture ? picture->sprite : ""}, {"count", count && count->visible() ? count->text : ""}});
    }
  out["cards"] = list;
}

// Finds the registered manager or creates one that survives scene loads, so its queue carries over
// from one scene to the next.
NotificationManager& notificationManager(client::ClientContext& ctx) {
  if (auto* n = ctx.controllers().get<NotificationManager>()) return *n;
  auto& obj = ctx.world().create("NotificationManager");
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<NotificationManager>(ctx);
}

// The canvas must exist before the layout is merged into it. A failed merge is logged and the
// manager is still created; rewards then stay queued if no panel is found.
void setUpRewardsMenuScene(client::ClientContext& ctx) {
  net::ensureCanvas(ctx.world());
  if (auto st = net::mergeScreen(ctx.world(), "rewards.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("rewards layout: {}", st.message);
  notificationManager(ctx);
}

}  // namespace kop::economy
