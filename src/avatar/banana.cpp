// Banana: stepped on by an avatar, which falls. The victim's own client sees its avatar step on it, falls and
// tells the banana's owner, which scores the slip and removes the banana everywhere.
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"

namespace kop::avatar {

void Banana::describe(nlohmann::json& out) const {
  ThrownObject::describe(out);
  out["stepped"] = stepped_;
}

void Banana::awake() {
  ThrownObject::awake();
  if (auto* v = view()) v->registerRpc(calls::kSteppedOnBanana, this, &Banana::SteppedOnBanana);
}

void Banana::onTriggerEnter(engine::Collider& other) {
  auto& o = other.gameObject();
  if (stepped_ || removed_ || !sideOf(o)) return;
  auto* victim = o.getComponent<PlayerControllerNet>();
  auto* vv = victim ? victim->view() : nullptr;
  if (!victim || !vv || !victim->isMine()) return;  // each client decides for its own avatar
  stepped_ = true;
  vv->rpc(calls::kPlayerFall, net::RpcTarget::All, dur);
  victim->FallSound("Banana");
  for (auto* s : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) s->setVisible(false);
  if (isMine()) {
    consume(o);
  } else if (auto* v = view()) {
    v->rpcTo(calls::kSteppedOnBanana, v->ownerActor(), vv->viewId());
  }
}

void Banana::SteppedOnBanana(int victimViewId) {
  if (!isMine() || removed_) return;
  auto* vv = ctx_.view(victimViewId);
  auto* v = view();
  // Only a player may say that its own avatar slipped.
  if (!vv || vv->isSceneView() || (v && v->rpcSender() != 0 && v->rpcSender() != vv->ownerActor())) {
    ctx_.log().warn("banana: SteppedOnBanana from actor {} about avatar {} it does not own, ignored",
                    v ? v->rpcSender() : 0, victimViewId);
    return;
  }
  consume(vv->gameObject());
}

// On the owner: the slip counts for the thrower when the victim is of the other side; the banana goes.
void Banana::consume(engine::GameObject& victim) {
  stepped_ = true;
  auto* t = thrower();
  const auto side = sideOf(victim);
  // The statistic keeps its own limit.
  if (t && side && *side != ownerTeam)
    if (auto* tv = t->view()) tv->rpc(calls::kAddSlipHereSlipThereCount, net::RpcTarget::AllBuffered, 1);
  if (auto* v = view()) v->rpc(calls::kDestroyMe, net::RpcTarget::AllBuffered);
  hideAndRemove();
}

}  // namespace kop::avatar
