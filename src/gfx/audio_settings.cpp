/*
 * Compares the stored sound preferences with the values last sent and passes on only the
 * differences. The optionals hold those last values, so calling this every frame costs no repeated
 * output calls.
 */
#include "gfx/audio_settings.h"

#include "engine/preferences.h"
#include "gfx/audio_levels.h"
#include "platform/audio.h"
#include "ui/preference_keys.h"

namespace kop::gfx {

bool AudioSettingsFollower::update(const engine::Preferences& prefs, platform::IAudioOutput& out) {
  bool applied = false;
  auto level = [&](std::string_view key, std::optional<float>& last, platform::AudioBus bus) {
    if (!prefs.hasKey(key)) return;
    float v = prefs.getFloat(key);
    // An empty optional means nothing was sent yet, so the first stored value goes out even when
    // it is 0.
    if (last && *last == v) return;
    last = v;
    out.setBusLevelDb(bus, levelToDecibels(v <= 0 ? kSilentLevel : v));
    applied = true;
  };
  level(ui::prefs::kSFXVol, sfx_, platform::AudioBus::Effects);
  level(ui::prefs::kBGMVol, bgm_, platform::AudioBus::Music);
  if (prefs.hasKey(ui::prefs::kMute)) {
    int m = prefs.getInt(ui::prefs::kMute);
    if (!mute_ || *mute_ != m) {
      mute_ = m;
      out.setMasterVolume(m == 0 ? 0.0f : 1.0f);  // "Mute" = 1 means sound on
      applied = true;
    }
  }
  return applied;
}

}  // namespace kop::gfx
