#pragma once
// PlayerAnimatorNet: the animator part on the avatar's sprite child. It drives the engine animator's three
// boolean parameters ("Run", "Dash", "Fall"; all false shows idle) and swaps the character's animation set
// (an art reference such as "characters/POL01", from a character entry's runTimeAnimController).
#include <string>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/game_object.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class PlayerAnimatorNet : public engine::Component {
 public:
  explicit PlayerAnimatorNet(client::ClientContext& ctx) : ctx_(ctx) {}

  std::string_view typeName() const override { return "PlayerAnimatorNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void start() override;

  void PlayAnimIdle();
  void PlayAnimRun();
  void PlayAnimDash();
  void PlayAnimFall();
  void SwitchAnimController(const std::string& set);
  // Back to the character's own set after a disguise; also a remote call (callers address it to all).
  void RevertAnimController();

  // Sets the set in use before the part has started (the avatar's start picks the character); once started
  // this also applies it and records it as the character's own.
  void setInitialController(const std::string& set);

  engine::ComponentRef<engine::Animator> animator;
  std::string animatorController;
  std::string originalAnimatorController;

 private:
  void setParameters(bool run, bool dash, bool fall);
  void apply();
  client::ClientContext& ctx_;
  bool started_ = false;
};

}  // namespace kop::avatar
