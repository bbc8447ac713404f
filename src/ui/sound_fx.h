#pragma once
// A per-object sound trigger: animations and scene objects name sounds from their own lists and
// play them through the audio manager.
#include <functional>
#include <string>
#include <vector>

#include "ui/audio_manager.h"

namespace kop::ui {

class SoundFX {
 public:
  // `audio` may be null (no audio manager in this context): every call then does nothing.
  // `randomRange` returns a uniform integer in [minInclusive, maxExclusive).
  SoundFX(AudioManager* audio, std::function<int(int minInclusive, int maxExclusive)> randomRange, LogFn log = {});

  std::vector<std::string> footstepsLists;
  std::vector<std::string> soundLists;
  bool playOnAwake = false;
  int soundIndex = 0;
  bool playAll = false;
  bool enableRandom = false;
  int startIndex = 0;
  int endIndex = 0;

  // When the object is created: with `playOnAwake`, play all, one at random, or `soundIndex`.
  void onCreated();
  // `isLocalPlayer`: footsteps sound only on the local player's own avatar.
  void Footstep(bool isLocalPlayer);
  void EffectSFX(int indexSound);
  void EffectAllSFX();
  // Plays an entry from `startIndex` to `endIndex`, both included.
  void EffectSFXRandom();

 private:
  bool ready() const { return audio_ && !soundLists.empty(); }
  void playAt(int index);
  void log(std::string_view line) const;

  AudioManager* audio_;
  std::function<int(int, int)> randomRange_;
  LogFn log_;
};

}  // namespace kop::ui
