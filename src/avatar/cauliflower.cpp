// Cauliflower: flies at most 1.5 s; on the thrower's client the first avatar it touches falls, a wall or a
// prop stops it.
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/collider.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

void Cauliflower::describe(nlohmann::json& out) const {
  ThrownObject::describe(out);
  out["hitted"] = hitted;
}

void Cauliflower::start() {
  // Every copy goes by itself when its flight is over.
  invoke("FlightOver", kCauliflowerFlightSeconds, [this] { hideAndRemove(); });
}

void Cauliflower::burst() {
  spawnParticlesNamed(ctx_, "CauliflowerExplode", gameObject().position());
  if (auto* v = view()) v->rpc(calls::kDestroyMe, net::RpcTarget::AllBuffered);
  hideAndRemove();
}

void Cauliflower::onTriggerEnter(engine::Collider& other) {
  if (!isMine() || removed_) return;
  auto& o = other.gameObject();
  if (&o == ownerGO.get()) return;  // the thrower and its own cauliflower ignore each other
  const auto side = sideOf(o);
  // Zones on the floor (mud, jail, lockpick zones) are no obstacle; a solid wall or prop is.
  if (!side && other.isTrigger()) return;
  auto* victim = o.getComponent<PlayerControllerNet>();
  if (!side || (*side == E_Team::POLICE && (hitted || !victim || victim->seenFalling()))) {
    burst();
    return;
  }
  ctx_.audio().PlaySound(ui::Sounds::kBodyHit);
  if (hasThrower && *side != ownerTeam && !hitted)
    if (auto* t = thrower())
      if (auto* tv = t->view()) tv->rpc(calls::kAddSharpshooterCount, net::RpcTarget::AllBuffered, 1);
  const auto* robber = o.getComponent<RobberNet>();
  const bool knocked = *side == E_Team::POLICE || !(robber && robber->isCaught);
  if (knocked && victim) {
    if (auto* vv = victim->view()) vv->rpc(calls::kPlayerFall, net::RpcTarget::All, dur);
    hitted = true;
    burst();
    return;
  }
  hitted = true;  // a caught robber lets it fly on, but the next officer only stops it
}

}  // namespace kop::avatar
