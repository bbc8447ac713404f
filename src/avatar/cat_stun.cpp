// CatStun: flies, settles (the owner decides when), and 0.3 s later stuns every avatar in its area; each
// client stuns its own avatar and tells every client.
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/player_controller_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/task.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {
constexpr const char* kCatIdleSprite = "props/catstun";
constexpr float kFlickerStep = 0.1f;
}  // namespace

void CatStun::describe(nlohmann::json& out) const {
  ThrownObject::describe(out);
  out["alreadyIdle"] = alreadyIdle;
  out["alreadySpawnSmoke"] = alreadySpawnSmoke;
  out["facingRight"] = facingRight;
  out["overlappedPlayers"] = overlappedPlayers_.size();
}

void CatStun::awake() {
  ThrownObject::awake();
  if (auto* v = view()) {
    v->registerRpc(calls::kflickerRed, this, &CatStun::flickerRed);
    v->registerRpc(calls::kChangeToIdle, this, &CatStun::ChangeToIdle);
    v->registerRpc(calls::kExploding, this, &CatStun::Exploding);
  }
}

// Only the owner reads the direction from the launch velocity. A cat flying right is mirrored by
// the negative x scale; one flying left, or with no sideways speed, keeps its scale.
void CatStun::start() {
  if (!isMine()) return;
  if (auto* body = gameObject().getComponent<engine::Rigidbody>()) facingRight = body->velocity().x > 0;
  if (facingRight) gameObject().setLocalScale({-1, 1, 1});
  faced_ = true;
  if (auto* v = view()) v->rpc(calls::kflickerRed, net::RpcTarget::AllBuffered);
}

// The copies face the way the cat flies, as the thrower's copy does.
void CatStun::readStream(client::StreamReader& in, double serverSendTime) {
  ThrownObject::readStream(in, serverSendTime);
  if (faced_) return;
  // The velocity is looked at after the base class has handled the packet. While it has no
  // sideways part faced_ stays false, and the next packet tries again.
  if (auto* body = gameObject().getComponent<engine::Rigidbody>(); body && body->velocity().x != 0) {
    facingRight = body->velocity().x > 0;
    if (facingRight) gameObject().setLocalScale({-1, 1, 1});
    faced_ = true;
  }
}

void CatStun::flickerRed() {
  if (!sentByObjectOwner("flickerRed")) return;
  // Even steps are red at 0, 0.2 and 0.4 s, odd ones white at 0.1, 0.3 and 0.5 s, so the flicker
  // ends on the normal colour.
  for (int i = 0; i < 6; ++i)
    invoke("Flicker" + std::to_string(i), kFlickerStep * static_cast<float>(i), [this, i] {
      if (auto* s = gameObject().getComponent<engine::SpriteRenderer>())
        s->color = i % 2 == 0 ? engine::Color{1, 0.3f, 0.3f, 1} : engine::Color::white();
    });
}

// The set kept here is read once, in DelayExplode, to see whether this client's avatar is in the
// area.
void CatStun::onTriggerEnter(engine::Collider& other) { overlappedPlayers_.enter(other.gameObject()); }
void CatStun::onTriggerExit(engine::Collider& other) { overlappedPlayers_.leave(other.gameObject()); }

void CatStun::update() {
  ThrownObject::update();
  if (!isMine() || alreadyIdle || removed_) return;
  auto* body = gameObject().getComponent<engine::Rigidbody>();
  if (!body) return;
  const Vec2 v = body->velocity();
  // The test is one-sided along the flight direction: with a settle speed of 0.5, a cat facing
  // right settles at 0.4 and also at -3, when it has bounced back. With no sideways speed at all
  // the vertical speed decides, and it must be small both up and down.
  const bool settled = v.x != 0 ? (facingRight ? v.x < kCatSettleSpeed : v.x > -kCatSettleSpeed)
                                : (v.y > -kCatSettleSpeed && v.y < kCatSettleSpeed);
  if (!settled) return;
  // Set before the call goes out, so the next update does not send it again.
  alreadyIdle = true;
  if (auto* view = this->view()) view->rpc(calls::kChangeToIdle, net::RpcTarget::AllBuffered);
}

// Runs on the owner and on the copies alike. The static body keeps the cat in place, and each
// client counts the delay to the explosion by itself.
void CatStun::ChangeToIdle() {
  if (!sentByObjectOwner("ChangeToIdle")) return;
  alreadyIdle = true;
  if (auto* s = gameObject().getComponent<engine::SpriteRenderer>()) s->sprite = kCatIdleSprite;
  if (auto* body = gameObject().getComponent<engine::Rigidbody>()) body->setBodyType(engine::BodyType::Static);
  invoke("DelayExplode", kCatExplodeDelay, [this] { DelayExplode(); });
}

void CatStun::DelayExplode() {
  if (alreadySpawnSmoke) return;
  alreadySpawnSmoke = true;
  // Both branches remove the cat after the same delay, but only the owner makes the smoke and
  // sends the calls, so these happen once per cat and not once per client.
  if (isMine()) {
    spawnParticlesNamed(ctx_, "PuffSmoke", gameObject().position() + Vec3{0, 0.2f, 0});
    if (auto* v = view()) v->rpc(calls::kExploding, net::RpcTarget::AllBuffered);
    invoke("RemoveCat", kCatRemoveDelay, [this] {
      if (auto* v = view()) v->rpc(calls::kDestroyMe, net::RpcTarget::AllBuffered);
      hideAndRemove();
    });
  } else {
    invoke("RemoveCat", kCatRemoveDelay, [this] { hideAndRemove(); });
  }
  // Outside the owner check on purpose: each client answers for its own avatar, and the stun then
  // goes to everyone.
  if (auto* own = overlappedPlayers_.ownAvatar())
    if (auto* ov = own->view()) {
      ov->rpc(calls::kStunnedByCat, net::RpcTarget::All, kCatStunSeconds, gameObject().position());
      ++stunsSent_;
    }
  // The colliders go off last, when the overlap set has already been read.
  for (auto* c : gameObject().getComponentsInChildren<engine::Collider>(true)) c->setEnabled(false);
}

void CatStun::Exploding() {
  if (!sentByObjectOwner("Exploding")) return;
  if (auto* efx = gameObject().find("Efx")) efx->setActive(true);
}

}  // namespace kop::avatar
