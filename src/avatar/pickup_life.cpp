/*
 * Runs a pickup's life on each copy: grow, wait, shrink, then removal by the owner. update drives
 * it from the frame time, and endLife makes the one switch from living to shrinking.
 */
#include "avatar/pickup_life.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/world.h"

namespace kop::avatar {

void PickupLife::describe(nlohmann::json& out) const {
  out["duration"] = duration;
  out["timer"] = timer;
  out["timeEnd"] = timeEnd;
}

void PickupLife::start() {
  timer = duration;
  // The full size is saved before the scale drops to zero, since growing and shrinking both
  // multiply it.
  fullScale_ = gameObject().localScale();
  gameObject().setLocalScale(Vec3{0, 0, 0});
  if (auto* anim = gameObject().getComponent<engine::Animator>()) anim->setBool("Popup", true);
}

void PickupLife::update() {
  const float dt = ctx_.world().clock().deltaTime();
  if (timeEnd) {
    shrinkAge_ += dt;
    // After 0.25 s of the 1 s shrink the factor is 0.75; the lower bound stops a late frame from
    // giving a negative scale.
    const float f = std::max(0.f, 1.f - shrinkAge_ / kPickupShrinkSeconds);
    gameObject().setLocalScale(fullScale_ * f);
    return;
  }
  age_ += dt;
  gameObject().setLocalScale(fullScale_ * std::min(1.f, age_ / kPickupPopupSeconds));
  if (timer > 0) {
    timer -= dt;
    return;
  }
  endLife();
}

void PickupLife::endLife() {
  timer = 0;
  // From here update takes its shrinking branch, so endLife does not run again.
  timeEnd = true;
  if (auto* anim = gameObject().getComponent<engine::Animator>()) {
    anim->setBool("Popup", false);
    anim->setBool("Shrink", true);
  }
  for (auto* c : gameObject().getComponentsInChildren<engine::Collider>(true)) c->setEnabled(false);
  onLifeEnd();
  auto* view = gameObject().getComponent<client::NetView>();
  // The delay equals the shrink time, so the owner's removal waits for the shrink.
  if (view && view->isMine())
    invoke("DestroyPickup", kPickupShrinkSeconds, [this] { ctx_.destroyNetworked(gameObject().handle()); });
}

}  // namespace kop::avatar
