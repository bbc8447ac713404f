#include "avatar/player_collision_net.h"

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"

namespace kop::avatar {

void PlayerCollisionNet::describe(nlohmann::json& out) const {
  out["onEscapeState"] = onEscapeState;
  out["escapePosition"] = {escapePosition.x, escapePosition.y, escapePosition.z};
  out["releaseCooldown"] = releaseCooldown;
  out["releaseTimer"] = releaseTimer;
  out["isInvulnerable"] = isInvulnerable;
  out["doneNotifyEnd"] = doneNotifyEnd;
  out["saverName"] = saverName;
  out["weAreSaving"] = weAreSaving;
  out["policeOnSight"] = policeOnSight;
  out["listenerAdded"] = listenerAdded;
}

bool PlayerCollisionNet::isMine() const {
  auto* view = gameObject().getComponent<client::NetView>();
  return view && view->isMine();
}

PlayerControllerNet* PlayerCollisionNet::player() const { return gameObject().getComponent<PlayerControllerNet>(); }

void PlayerCollisionNet::IgnorePlayerCollision(bool ignore) {
  if (!isMine()) return;
  ctx_.world().physics().setIgnoreLayerCollision(kRobberLayer, kPoliceLayer, ignore);
}

void PlayerCollisionNet::IgnoreRobberCollision(bool ignore) {
  if (!isMine()) return;
  ctx_.world().physics().setIgnoreLayerCollision(kRobberLayer, kRobberLayer, ignore);
}

}  // namespace kop::avatar
