#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/animation_set.h"
#include "engine/component.h"

namespace kop::engine {

// A small animation state machine: boolean parameters choose the clip ("Fall" over "Dash" over "Run"; all
// false shows "idle"), trigger parameters are one-shot flags read once by whoever watches them, and the
// animation set can be swapped at run time (the clip keeps playing from its first frame in the new set).
class Animator : public Component {
 public:
  explicit Animator(std::shared_ptr<const AnimationSet> set = nullptr) : set_(std::move(set)) {}

  std::string_view typeName() const override { return "Animator"; }
  void describe(nlohmann::json& out) const override;

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;
  bool consumeTrigger(std::string_view name);  // true once per setTrigger

  const std::shared_ptr<const AnimationSet>& animationSet() const { return set_; }
  void setAnimationSet(std::shared_ptr<const AnimationSet> set);

  // The clip the parameters choose: "fall", "dash", "run" or "idle".
  std::string_view currentClipName() const;
  const AnimationClip* currentClip() const;
  // Frame index into the sprite sheet for the renderer (-1 without a set or clip).
  int currentFrame() const;
  float clipTime() const { return clipTime_; }

  // Advances by the frame time (called in update; tests may call it directly).
  void advance(float dt);
  void update() override;

 private:
  void clipMayHaveChanged();
  std::shared_ptr<const AnimationSet> set_;
  std::map<std::string, bool, std::less<>> bools_;
  std::set<std::string, std::less<>> triggers_;
  std::string lastClip_ = "idle";
  float clipTime_ = 0;
};

}  // namespace kop::engine
