#pragma once
// IceFloor: the slide floor ("Ice" map objects). Entering draws the push direction (`randomSlide`, the
// floor's own: the latest avatar to enter redraws it for everyone on it); every physics step on the floor the
// avatar's gravity scale is +20 or -20 and the floor's gravity pulls it along or against the gravity
// direction with that strength, on top of its own movement; a falling avatar is not pushed (scale 0) and
// leaving sets the scale back to 0.
//
// The world itself has no gravity (a top-down game), so the floor applies the scaled gravity to the body
// itself, as a force the next physics step integrates after the avatar's own walk. Only the avatar's owner
// moves it, so only the owner's client pushes.
#include "core/vec.h"
#include "engine/component.h"

namespace kop::world {

inline constexpr float kIceGravityScale = 20;

class IceFloor : public engine::Component {
 public:
  explicit IceFloor(Vec2 gravity = {0, -9.81f}) : gravity_(gravity) {}
  std::string_view typeName() const override { return "FloorEffectNet"; }
  void describe(nlohmann::json& out) const override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

  int randomSlide() const { return randomSlide_; }
  void setRandomSlide(int slide) { randomSlide_ = slide; }  // what a draw would give (tests)

 private:
  Vec2 gravity_;
  int slides_ = 0;          // entries that drew a push direction
  double pushSeconds_ = 0;  // how long this client's own avatars were pushed
  int randomSlide_ = 0;
  int touching_ = 0;
};

}  // namespace kop::world
