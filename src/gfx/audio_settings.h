#pragma once
// Keeps the sound output in step with the stored sound settings: the levels "SFXVol" and
// "BGMVol" (0..1, a stored 0 counts as 0.0001) become the effects and music bus values in
// decibels, "Mute" = 0 silences the listener. Applied when a value first appears and each
// time it changes, so the settings screens only have to store what the player picked.
// Keys that were never stored leave the output alone. No SDL here.
#include <optional>

namespace kop::engine {
class Preferences;
}
namespace kop::platform {
class IAudioOutput;
}

namespace kop::gfx {

class AudioSettingsFollower {
 public:
  // Applies what changed since the last call; returns true when something was applied.
  bool update(const engine::Preferences& prefs, platform::IAudioOutput& out);

 private:
  std::optional<float> sfx_, bgm_;
  std::optional<int> mute_;
};

}  // namespace kop::gfx
