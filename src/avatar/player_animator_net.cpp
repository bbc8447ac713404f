/*
 * Shows the avatar's movement state and character look on the sprite's animator. Two names are
 * kept: the set in use and the character's own, to which a revert returns. A set chosen before
 * start is only stored; start then applies it and records it as the character's own.
 */
#include "avatar/player_animator_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/call_senders.h"

#include <nlohmann/json.hpp>

#include "client/net_view.h"
#include "engine/animation_set.h"

namespace kop::avatar {

void PlayerAnimatorNet::describe(nlohmann::json& out) const {
  out["animatorController"] = animatorController;
  out["originalAnimatorController"] = originalAnimatorController;
  if (auto* a = animator.get()) {
    out["Run"] = a->getBool("Run");
    out["Dash"] = a->getBool("Dash");
    out["Fall"] = a->getBool("Fall");
  }
}

void PlayerAnimatorNet::awake() {
  animator = gameObject().getComponent<engine::Animator>();
  if (auto* view = gameObject().getComponentInParent<client::NetView>())
    view->registerRpc(calls::kRevertAnimController, this, &PlayerAnimatorNet::RevertAnimController);
}

void PlayerAnimatorNet::start() {
  started_ = true;
  apply();
  // Copied here so that a set chosen before start is the one RevertAnimController restores.
  originalAnimatorController = animatorController;
}

void PlayerAnimatorNet::setParameters(bool run, bool dash, bool fall) {
  // Without an animator the call does nothing. Otherwise all three parameters are written
  // together, so no earlier state stays on beside the new one.
  auto* a = animator.get();
  if (!a) return;
  a->setBool("Run", run);
  a->setBool("Dash", dash);
  a->setBool("Fall", fall);
}

void PlayerAnimatorNet::PlayAnimIdle() { setParameters(false, false, false); }
void PlayerAnimatorNet::PlayAnimRun() { setParameters(true, false, false); }
void PlayerAnimatorNet::PlayAnimDash() { setParameters(false, true, false); }
void PlayerAnimatorNet::PlayAnimFall() { setParameters(false, false, true); }

void PlayerAnimatorNet::apply() {
  auto* a = animator.get();
  if (!a) return;
  // An empty name keeps whatever set the animator already has.
  if (animatorController.empty()) return;
  // Asking for the set already shown returns early, so it is not assigned a second time.
  if (a->animationSet() && a->animationSet()->name == animatorController) return;
  a->setAnimationSet(engine::AnimationSet::standard(animatorController));
}

void PlayerAnimatorNet::SwitchAnimController(const std::string& set) {
  // The name is stored even when there is no animator to show it. originalAnimatorController is
  // left alone, which is what lets a disguise be undone.
  animatorController = set;
  apply();
}

void PlayerAnimatorNet::RevertAnimController() {
  // Only the avatar's own client ends its disguise.
  if (CallSender from(ctx_, gameObject().getComponent<client::NetView>(), "RevertAnimController");
      !from.allowedIf(from.isOwner(), "does not own this avatar"))
    return;
  SwitchAnimController(originalAnimatorController);
}

void PlayerAnimatorNet::setInitialController(const std::string& set) {
  animatorController = set;
  // Before start, storing the name is enough, because start does the other two steps itself.
  if (started_) {
    apply();
    originalAnimatorController = animatorController;
  }
}

}  // namespace kop::avatar
