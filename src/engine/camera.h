#pragma once
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::engine {

// The follow camera of a world (the object "2DCam"). Each frame, after every late update, it moves toward
// the follow target (snapping when followSharpness is 0, else easing by 1 - exp(-sharpness * dt)).
class FollowCamera : public Component {
 public:
  std::string_view typeName() const override { return "FollowCamera"; }
  void describe(nlohmann::json& out) const override;

  ObjectHandle follow;         // object to track; empty = stay put
  ObjectHandle lookAt;         // object the camera frames (kept for the renderer; defaults to follow)
  float orthographicSize = 5;  // half the view height in world units (zoom)
  float followSharpness = 0;
  Vec2 followOffset;

  void setTarget(ObjectHandle target) { follow = lookAt = target; }
  Vec3 position() const;
  void setPosition(Vec3 p);
  // Moves toward the target now (the world calls it once per frame).
  void step(float dt);
};

}  // namespace kop::engine
