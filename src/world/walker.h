#pragma once
// SimpleObjectWaypoint: a walker patrolling the points of its route ("WalkerRoute" polylines: `sprite`,
// `moveSpeed`, `pauseMove`, `randomMove`, `firstSpawnRandom`, `startSpawnDelay`). A looping route walks the
// points in order and waits `pauseMove` at each; a random route draws its next point (the same may come
// again). Bumping into an avatar while moving stops it for `hitPlayerPause` seconds, then it goes on
// towards the same point.
//
// Each client walks its own copy and draws its own random points, so the walker faces the way it goes on
// that client: the facing is its own (a shared flip call would turn the other clients' copies, which are
// heading elsewhere).
#include <vector>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::world {

struct WalkerDef {
  std::vector<Vec2> waypoints;
  float moveSpeed = 5;
  float pauseMove = 1;
  float hitPlayerPause = 3;
  float startSpawnDelay = 0;
  bool randomMove = false;
  bool firstSpawnRandom = false;
};

inline constexpr float kWaypointReach = 0.2f;

class SimpleObjectWaypoint : public engine::Component {
 public:
  explicit SimpleObjectWaypoint(WalkerDef def) : def_(std::move(def)) {}
  std::string_view typeName() const override { return "SimpleObjectWaypoint"; }
  void describe(nlohmann::json& out) const override;
  void start() override;
  void lateUpdate() override;
  void onCollisionEnter(engine::Collider& other) override;

  void FlipRight();
  void FlipLeft();

  bool canMove() const { return canMove_; }
  int targetIndex() const { return def_.randomMove ? randomWaypointIndex_ : currentWaypointIndex_; }
  bool running() const { return playRunAnim_; }

 private:
  void setRun(bool on);
  void faceTowards(Vec2 point);
  bool stepTowards(Vec2 point, float dt);  // true once within reach

  WalkerDef def_;
  float waitTime_ = 0;
  bool canMove_ = false;
  int currentWaypointIndex_ = 0;
  int randomWaypointIndex_ = 0;
  bool playRunAnim_ = false;
  int bumps_ = 0;
};

}  // namespace kop::world
