#pragma once
// A pet object: `Pets` (its look from the pet catalog and its "Run" from the master's movement) and
// `AIFollow` (it walks towards its master's follow point, stops within `stopDistance` and faces the way it
// goes). Each avatar has two, a ground and a flying one, made by its `AvatarPets`; they are objects of
// their own in the scene (a child would be carried along by the avatar and never walk), created and
// removed with the avatar on every client, and driven by the avatar's remote calls.
#include <string>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr float kPetSpeed = 10;
inline constexpr float kPetStopDistance = 1;
inline constexpr float kPetResetDrop = 0.3f;
inline constexpr float kPetMovingEpsilon = 0.01f;  // units per frame the master must move to count as moving

class Pets : public engine::Component {
 public:
  Pets(client::ClientContext& ctx, engine::ObjectHandle master, bool flying)
      : ctx_(ctx), myMaster_(master), flying_(flying) {}
  std::string_view typeName() const override { return "Pets"; }
  void describe(nlohmann::json& out) const override;
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void update() override;

  void AssignController(int toChangeIndex);      // apply, not remembered
  void SwitchAnimController(int toChangeIndex);  // apply and remember
  void AnimationSlideFix();

  bool flying() const { return flying_; }
  bool lookRight = false;
  const std::string& animatorController() const { return animatorController_; }
  const std::string& shownLook() const { return shownLook_; }
  bool playRunAnim() const { return playRunAnim_; }

 private:
  bool apply(int index);
  bool masterMoving();
  void setRun(bool on);
  client::ClientContext& ctx_;
  engine::ObjectHandle myMaster_;
  bool flying_;
  std::string animatorController_;  // the set last switched to (remembered)
  std::string shownLook_;           // the set shown now
  bool playRunAnim_ = false;
  Vec3 lastMasterPos_;
  bool hasLastPos_ = false;
};

class AIFollow : public engine::Component {
 public:
  explicit AIFollow(engine::ObjectHandle target, Vec3 offset = {}) : target_(target), offset_(offset) {}
  std::string_view typeName() const override { return "AIFollow"; }
  void describe(nlohmann::json& out) const override;
  void update() override;
  void ResetPosition();

  float speed = kPetSpeed;
  float stopDistance = kPetStopDistance;
  bool playRun() const { return playRun_; }
  Vec3 targetPoint() const;

 private:
  engine::ObjectHandle target_;
  Vec3 offset_;
  bool playRun_ = false;
};

}  // namespace kop::avatar
