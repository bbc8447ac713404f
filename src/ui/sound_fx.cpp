/*
 * Resolves a trigger, whether creation, a footstep or an explicit effect call, to a sound name and
 * hands it to the audio manager. The public calls check for a manager and a non-empty list first,
 * because the shared index step dereferences the manager unchecked.
 */
#include "ui/sound_fx.h"

#include <spdlog/spdlog.h>

namespace kop::ui {

SoundFX::SoundFX(AudioManager* audio, std::function<int(int, int)> randomRange, LogFn log)
    : audio_(audio), randomRange_(std::move(randomRange)), log_(std::move(log)) {}

void SoundFX::log(std::string_view line) const {
  if (log_)
    log_(line);
  else
    spdlog::warn("{}", line);
}

// Indices come from scene data; one outside the list is a content mistake, logged, not a crash.
void SoundFX::playAt(int index) {
  if (index < 0 || index >= static_cast<int>(soundLists.size())) {
    log("SoundFX: no sound at index " + std::to_string(index));
    return;
  }
  audio_->PlaySoundNamed(soundLists[static_cast<std::size_t>(index)]);
}

void SoundFX::onCreated() {
  if (!ready() || !playOnAwake) return;
  // playAll wins over enableRandom, and this random pick spans the whole list, ignoring startIndex
  // and endIndex.
  if (playAll)
    EffectAllSFX();
  else if (enableRandom)
    playAt(randomRange_(0, static_cast<int>(soundLists.size())));
  else
    playAt(soundIndex);
}

void SoundFX::Footstep(bool isLocalPlayer) {
  // Tests its own list instead of ready(), so footsteps still play when soundLists is empty.
  if (!audio_ || footstepsLists.empty() || !isLocalPlayer) return;
  audio_->PlaySoundNamed(
      footstepsLists[static_cast<std::size_t>(randomRange_(0, static_cast<int>(footstepsLists.size())))]);
}

void SoundFX::EffectSFX(int indexSound) {
  if (ready()) playAt(indexSound);
}

void SoundFX::EffectAllSFX() {
  if (!ready()) return;
  for (const auto& name : soundLists) audio_->PlaySoundNamed(name);
}

void SoundFX::EffectSFXRandom() {
  if (!ready()) return;
  if (endIndex < startIndex) {
    log("SoundFX: random range " + std::to_string(startIndex) + ".." + std::to_string(endIndex) + " is empty");
    return;
  }
  // The upper bound is exclusive, hence the + 1: a range of 2..4 calls randomRange_(2, 5), which
  // can give 2, 3 or 4.
  playAt(randomRange_(startIndex, endIndex + 1));
}

}  // namespace kop::ui
