// Flashbang: every copy counts the thrower's fuse; when it runs out, each client blinds its own avatar if it
// stands in the blast, and tells every client so.
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/player_controller_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {

void Flashbang::describe(nlohmann::json& out) const {
  ThrownObject::describe(out);
  out["explodeCountdown"] = explodeCountdown;
  out["explodeTimer"] = explodeTimer;
  out["exploded"] = exploded_;
  out["overlappedPlayers"] = overlappedPlayers_.size();
}

void Flashbang::start() { explodeTimer = explodeCountdown = dur; }

// A copy learns the fuse a little after it started: it keeps the time already gone.
void Flashbang::onThrown() {
  explodeCountdown = dur;
  if (!exploded_) explodeTimer = dur - age();
}

void Flashbang::onTriggerEnter(engine::Collider& other) { overlappedPlayers_.enter(other.gameObject()); }
void Flashbang::onTriggerExit(engine::Collider& other) { overlappedPlayers_.leave(other.gameObject()); }

void Flashbang::update() {
  ThrownObject::update();
  if (exploded_ || removed_) return;
  if (explodeTimer > 0) {
    explodeTimer -= ctx_.world().clock().deltaTime();
    return;
  }
  explodeTimer = 0;
  exploded_ = true;
  if (auto* body = gameObject().getComponent<engine::Rigidbody>()) body->setVelocity({});
  if (auto* flash = gameObject().find("Flash")) flash->setActive(true);
  if (auto* own = overlappedPlayers_.ownAvatar())
    if (auto* ov = own->view()) ov->rpc(calls::kBlindByFlashbang, net::RpcTarget::All);
  if (isMine())
    invoke("RemoveFlashbang", kFlashShowSeconds, [this] {
      if (auto* v = view()) v->rpc(calls::kDestroyMe, net::RpcTarget::AllBuffered);
      hideAndRemove();
    });
}

}  // namespace kop::avatar
