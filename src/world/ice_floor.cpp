/*
 * Makes avatars slide while they stand on the ice: entering picks a direction, each physics step
 * pushes along it, and leaving sets the gravity scale back to zero. Only the client owning the
 * avatar changes its body.
 */
#include "world/ice_floor.h"

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "world/avatar_touch.h"

namespace kop::world {

void IceFloor::describe(nlohmann::json& out) const {
  out["type"] = "SLIDE";
  out["randomSlide"] = randomSlide_;
  out["touching"] = touching_;
  out["slides"] = slides_;
  out["pushSeconds"] = pushSeconds_;
}

void IceFloor::onTriggerEnter(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar) return;
  ++touching_;
  auto* body = avatar->body();
  if (avatar->seenFalling()) {
    if (body && avatar->isMine()) body->setGravityScale(0);
    return;
  }
  // Gives 0 or 1, kept until the next entry: 1 turns the push around in onTriggerStay, 0 leaves
  // it.
  randomSlide_ = world().random().range(0, 2);
  ++slides_;
}

void IceFloor::onTriggerStay(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar || !avatar->isMine()) return;
  auto* body = avatar->body();
  if (!body) return;
  if (avatar->seenFalling()) {
    body->setGravityScale(0);
    return;
  }
  const float scale = randomSlide_ == 1 ? -kIceGravityScale : kIceGravityScale;
  body->setGravityScale(scale);
  // Multiplying by the mass makes the acceleration gravity_ times scale, whatever the body weighs.
  if (body->bodyType() == engine::BodyType::Dynamic) body->addForce(gravity_ * (scale * body->mass()));
  pushSeconds_ += world().clock().fixedDeltaTime();
}

void IceFloor::onTriggerExit(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar) return;
  // Keeps the count from going below zero on an exit without a counted entry.
  if (touching_ > 0) --touching_;
  if (auto* body = avatar->body(); body && avatar->isMine()) body->setGravityScale(0);
}

}  // namespace kop::world
