/*
 * Moves the component's own object toward the followed one, a step per call, keeping its own z so
 * the target's depth has no effect.
 */
#include "engine/camera.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/game_object.h"

namespace kop::engine {

Vec3 FollowCamera::position() const { return gameObject().position(); }
void FollowCamera::setPosition(Vec3 p) { gameObject().setPosition(p); }

void FollowCamera::step(float dt) {
  GameObject* target = follow.get();
  if (!target) return;
  const Vec3 here = position();
  const Vec3 goal{target->position().x + followOffset.x, target->position().y + followOffset.y, here.z};
  if (followSharpness <= 0) {
    setPosition(goal);
    return;
  }
  // With sharpness 5 and dt 0.1, t is about 0.39. Two half steps cover the same share of the
  // distance as one full step.
  const float t = 1 - std::exp(-followSharpness * dt);
  setPosition(lerp(here, goal, t));
}

void FollowCamera::describe(nlohmann::json& out) const {
  GameObject* f = follow.get();
  out["follow"] = f ? f->name() : "";
  out["orthographicSize"] = orthographicSize;
}

}  // namespace kop::engine
