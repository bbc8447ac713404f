/*
 * Lets a caught robber use a held lockpick while standing in a zone at the map's edge.
 * setUpLockpickZones gives each tagged zone its component and side; from then on the stay handler
 * reports the side to the robber and enables the item button, and the exit handler disables it
 * again. Both act only on this client's own avatar while the match runs, and share someOneInArea,
 * which stay sets and exit clears.
 */
#include "avatar/item_lockpick.h"
#include "avatar/avatar_side.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "avatar/avatar_types.h"
#include "avatar/match_port.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::avatar {

// Case does not matter: "Top" becomes "TOP" and gives 0. The numbers are cast to escapeArea by
// setUpLockpickZones, so they must keep in step with that enum; -1 means no known side.
int escapeAreaFromName(std::string_view side) {
  std::string s(side);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (s == "TOP") return 0;
  if (s == "RIGHT") return 1;
  if (s == "BOTTOM") return 2;
  if (s == "LEFT") return 3;
  return -1;
}

void ItemLockpick::describe(nlohmann::json& out) const {
  out["area"] = static_cast<int>(area);
  out["someOneInArea"] = someOneInArea;
}

namespace {
struct Prisoner {
  PlayerControllerNet* player = nullptr;
  RobberNet* robber = nullptr;
};
// The local player's own robber avatar behind a touching collider; the rules act on this client's controls.
Prisoner ownRobber(engine::Collider& other) {
  auto& o = other.gameObject();
  if (!isOnSide(o, E_Team::ROBBER)) return {};
  auto* p = o.getComponent<PlayerControllerNet>();
  auto* r = o.getComponent<RobberNet>();
  if (!p || !r || !p->isMine()) return {};
  return {p, r};
}
}  // namespace

void ItemLockpick::onTriggerStay(engine::Collider& other) {
  auto [p, r] = ownRobber(other);
  if (!p) return;
  auto* gm = matchPort(ctx_);
  const bool running = gm && gm->gameStarted() && !gm->gameEnded();
  auto item = p->controls().buttonItem.lock();
  // Checked on every stay and not just on entry, so a robber who gets the lockpick or is caught
  // while already inside is noticed too.
  if (r->isCaught && r->holdsLockpick() && running) {
    r->enterLockpickZone(static_cast<int>(area));
    if (item) item->setInteractable(true);
    someOneInArea = true;
  } else if (!r->isCaught && r->holdsLockpick()) {
    if (item) item->setInteractable(false);
  }
}

void ItemLockpick::onTriggerExit(engine::Collider& other) {
  auto [p, r] = ownRobber(other);
  // Leaving matters only if an earlier stay found the robber entitled to the button.
  if (!p || !someOneInArea) return;
  auto* gm = matchPort(ctx_);
  const bool running = gm && gm->gameStarted() && !gm->gameEnded();
  // If the robber has been freed or no longer holds the lockpick, the button is left as it is, but
  // the flag is still cleared.
  if (r->isCaught && r->holdsLockpick() && running)
    if (auto item = p->controls().buttonItem.lock()) item->setInteractable(false);
  someOneInArea = false;
}

int setUpLockpickZones(client::ClientContext& ctx) {
  int count = 0;
  for (auto* zone : ctx.world().findAllByTag("LockpickZone", true)) {
    // A zone set up earlier is skipped and not counted, so a second call returns 0 unless new
    // zones have appeared.
    if (zone->getComponent<ItemLockpick>()) continue;
    auto* info = zone->getComponent<engine::MapObjectInfo>();
    const std::string side = info ? info->stringProperty("side") : std::string();
    const int area = escapeAreaFromName(side);
    if (area < 0) {
      ctx.log().warn("lockpick zone '{}' has no known side ('{}'); it will not work", zone->name(), side);
      continue;
    }
    zone->addComponent<ItemLockpick>(ctx, static_cast<escapeArea>(area));
    ++count;
  }
  return count;
}

}  // namespace kop::avatar
