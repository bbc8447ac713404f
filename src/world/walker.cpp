/*
 * Walks an object between route points on this client's frame time and pauses it after a bump.
 * start places it and schedules the first move; from then on lateUpdate steps towards the target,
 * waits once within reach and picks the next. canMove_ gates all of this: the start delay and the
 * bump pause both hold it false, leaving the target and the remaining wait as they are.
 */
#include "world/walker.h"

#include <spdlog/spdlog.h>
#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/avatar_side.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/world.h"

namespace kop::world {

void SimpleObjectWaypoint::describe(nlohmann::json& out) const {
  out["waypoints"] = def_.waypoints.size();
  out["moveSpeed"] = def_.moveSpeed;
  out["pauseMove"] = def_.pauseMove;
  out["waitTime"] = waitTime_;
  out["hitPlayerPause"] = def_.hitPlayerPause;
  out["canMove"] = canMove_;
  out["currentWaypointIndex"] = currentWaypointIndex_;
  out["randomMove"] = def_.randomMove;
  out["randomWaypointIndex"] = randomWaypointIndex_;
  out["playRunAnim"] = playRunAnim_;
  out["bumps"] = bumps_;
}

void SimpleObjectWaypoint::start() {
  const auto& points = def_.waypoints;
  if (points.empty()) return;
  auto place = [this](Vec2 p) { gameObject().setPosition({p.x, p.y, gameObject().position().z}); };
  if (def_.randomMove) {
    waitTime_ = def_.pauseMove;
    // Drawn even when the walker is placed at the first point, since this is also its first
    // target.
    randomWaypointIndex_ = world().random().range(0, static_cast<int>(points.size()));
    place(def_.firstSpawnRandom ? points[static_cast<size_t>(randomWaypointIndex_)] : points.front());
  } else {
    place(points.front());
  }
  invoke("StartMove", def_.startSpawnDelay, [this] { canMove_ = true; });
}

void SimpleObjectWaypoint::setRun(bool on) {
  playRunAnim_ = on;
  if (auto* anim = gameObject().getComponentInChildren<engine::Animator>()) anim->setBool("Run", on);
}

bool SimpleObjectWaypoint::stepTowards(Vec2 point, float dt) {
  const Vec3 at = gameObject().position();
  const Vec2 to = point - at.xy();
  const float dist = to.length();
  const float step = def_.moveSpeed * dt;
  // The last step lands on the point itself, which also avoids dividing by a zero distance. At
  // speed 5 and dt 0.02 the step is 0.1, so from 0.25 away 0.15 remains and counts as reached.
  const Vec2 next = dist <= step ? point : at.xy() + to * (step / dist);
  gameObject().setPosition({next.x, next.y, at.z});
  return (point - next).length() < kWaypointReach;
}

void SimpleObjectWaypoint::faceTowards(Vec2 point) {
  if (point.x - gameObject().position().x > 0)
    FlipRight();
  else
    FlipLeft();
}

void SimpleObjectWaypoint::lateUpdate() {
  const auto& points = def_.waypoints;
  if (!canMove_ || points.empty()) return;
  const float dt = world().clock().deltaTime();
  if (def_.randomMove) {
    setRun(true);
    if (!stepTowards(points[static_cast<size_t>(randomWaypointIndex_)], dt)) return;
    if (waitTime_ > 0) {
      waitTime_ -= dt;
      return;
    }
    randomWaypointIndex_ = world().random().range(0, static_cast<int>(points.size()));
    waitTime_ = def_.pauseMove;
    faceTowards(points[static_cast<size_t>(randomWaypointIndex_)]);
    return;
  }
  if (!stepTowards(points[static_cast<size_t>(currentWaypointIndex_)], dt)) return;
  // waitTime_ starts at 0, so a looping walker leaves its first point at once; the refill below
  // makes it wait at the later ones.
  if (waitTime_ <= 0) {
    currentWaypointIndex_ = (currentWaypointIndex_ + 1) % static_cast<int>(points.size());
    waitTime_ = def_.pauseMove;
    faceTowards(points[static_cast<size_t>(currentWaypointIndex_)]);
    setRun(true);
  } else {
    waitTime_ -= dt;
    setRun(false);
  }
}

// The sprite is drawn facing left: a walker heading right is mirrored.
void SimpleObjectWaypoint::FlipRight() {
  Vec3 s = gameObject().localScale();
  s.x = -std::abs(s.x);
  gameObject().setLocalScale(s);
}

void SimpleObjectWaypoint::FlipLeft() {
  Vec3 s = gameObject().localScale();
  s.x = std::abs(s.x);
  gameObject().setLocalScale(s);
}

void SimpleObjectWaypoint::onCollisionEnter(engine::Collider& other) {
  // During a pause, or before the start delay is over, further bumps neither count nor schedule a
  // second Resume.
  if (!canMove_ || !avatar::sideOf(other.gameObject())) return;
  ++bumps_;
  canMove_ = false;
  setRun(false);
  invoke("Resume", def_.hitPlayerPause, [this] {
    world().log().debug("Resume");
    canMove_ = true;
    // The looping branch sets Run only at a point, so a walker stopped between two needs it
    // restored here.
    setRun(true);
  });
}

}  // namespace kop::world
