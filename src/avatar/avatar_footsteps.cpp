/*
 * Turns the sprite's run animation into footstep sounds. awake builds the sound player and fills
 * its list, start calls its onCreated, and from then on lateUpdate compares the clip time of the
 * Animator on the same object with the last step taken. Remote copies follow the steps too, but
 * return before the sound and the count.
 */
#include "avatar/avatar_footsteps.h"

#include <spdlog/spdlog.h>
#include <cmath>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "ui/sound_names.h"

namespace kop::avatar {
namespace {

// The standard run clip (four frames at 8 fps) when the sprite has no animation set yet.
constexpr float kDefaultRunCycleSeconds = 0.5f;

float runCycleSeconds(const engine::Animator& animator) {
  const engine::AnimationClip* clip = animator.currentClip();
  // Zero fps or an empty frame list would give an unusable length, and lateUpdate divides by half
  // of it.
  if (!clip || clip->fps <= 0 || clip->frames.empty()) return kDefaultRunCycleSeconds;
  return static_cast<float>(clip->frames.size()) / clip->fps;
}

}  // namespace

void AvatarFootsteps::awake() {
  auto& world = ctx_.world();
  sounds_ = std::make_unique<ui::SoundFX>(
      &ctx_.audio(), [&world](int lo, int hi) { return world.random().range(lo, hi); },
      [this](std::string_view line) { ctx_.log().warn("{}", line); });
  sounds_->footstepsLists = {std::string(ui::Sounds::kFootstep01.text()), std::string(ui::Sounds::kFootstep02.text())};
}

void AvatarFootsteps::start() { sounds_->onCreated(); }

bool AvatarFootsteps::isLocalPlayer() const {
  const auto* view = gameObject().getComponentInParent<client::NetView>();
  return view && view->isMine();
}

// After the animator has advanced this frame, so the step matches the frame being shown.
void AvatarFootsteps::lateUpdate() {
  const auto* animator = gameObject().getComponent<engine::Animator>();
  if (!animator || animator->currentClipName() != "run") {
    lastStep_ = -1;
    return;
  }
  const float halfCycle = runCycleSeconds(*animator) / 2;
  // With a 0.5 s cycle halfCycle is 0.25, so a clip time of 0.3 is step 1. Since lastStep_ is -1
  // on entering the run, step 0 sounds at once.
  const auto step = static_cast<long long>(std::floor(animator->clipTime() / halfCycle));
  if (step == lastStep_) return;
  lastStep_ = step;
  if (!isLocalPlayer()) return;
  sounds_->Footstep(true);
  ++steps_;
}

void AvatarFootsteps::describe(nlohmann::json& out) const {
  out["footstepsLists"] = sounds_ ? sounds_->footstepsLists : std::vector<std::string>{};
  out["steps"] = steps_;
}

}  // namespace kop::avatar
