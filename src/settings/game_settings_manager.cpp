/*
 * Keeps the mute, vibration and volume fields in step with the stored preferences, the audio
 * output and the scene's toggles. On awake the manager registers itself, offers its actions as
 * operations, then loads and applies what is stored. Later changes arrive through the public
 * methods, which update field, preference and output together, apart from the two volume resets,
 * which leave the fields alone.
 */
#include "settings/game_settings_manager.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/preferences.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "settings/settings_operations.h"
#include "ui/preference_keys.h"

namespace kop::settings {

namespace prefs = ui::prefs;

// Level 1 gives 0 dB, 0.1 gives -20 and 0.0001 would give -80 by the formula too, so the curve
// meets its floor without a jump.
float levelToDecibels(float level) {
  if (!(level > kSilentLevel)) return -80.0f;  // also NaN
  return 20.0f * std::log10(level);
}

GameSettingsManager* settingsManager(client::ClientContext& ctx) {
  return ctx.controllers().get<GameSettingsManager>();
}

GameSettingsManager::GameSettingsManager(client::ClientContext& ctx, std::vector<MuteToggle> muteToggles,
                                         std::vector<std::string> vibrateToggles)
    : muteBtn(std::move(muteToggles)), vibrateBtn(std::move(vibrateToggles)), ctx_(ctx) {}

GameSettingsManager::~GameSettingsManager() {
  // A manager whose registration was refused has nothing to take back.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void GameSettingsManager::describe(nlohmann::json& out) const {
  out = {{"mute", mute}, {"vibrate", vibrate}, {"sfxVolume", sfxVolume}, {"musicVolume", musicVolume}};
}

void GameSettingsManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "GameSettingsManager");
  // Leaving before the operations are added and startUp runs keeps a refused manager from touching
  // preferences or audio.
  if (!registered_) {
    world().destroy(handle());
    return;
  }
  auto& ops = world().ops();
  const auto h = handle();
  ops.addSimple(
      ops::kGameSettingsManagerMute, [this] { Mute(); }, h);
  ops.addSimple(
      ops::kGameSettingsManagerVibrate, [this] { Vibrate(); }, h);
  ops.addSimple(
      ops::kGameSettingsManagerRetriggerAudioSetting, [this] { RetriggerAudioSetting(); }, h);
  ops.addSimple(
      ops::kGameSettingsManagerClearVolume, [this] { ClearVolume(); }, h);
  startUp();
}

void GameSettingsManager::startUp() {
  auto& p = world().prefs();
  // Mute: first launch stores "sound on".
  if (!p.hasKey(prefs::kMute)) p.setInt(prefs::kMute, 1);
  mute = p.getInt(prefs::kMute) == 0;
  showMuteIcon();
  applyListener();
  // Without a stored value nothing is written: `vibrate` keeps its default and the toggles stay as
  // the scene has them.
  if (p.hasKey(prefs::kVibrate)) {
    vibrate = p.getInt(prefs::kVibrate) == 1;
    showVibrate();
  }
  // Loads one volume into its field and bus. A missing key is stored as 1, which is the 0 dB set
  // on the bus.
  auto level = [&](std::string_view key, float& field, platform::AudioBus bus) {
    if (p.hasKey(key)) {
      float v = p.getFloat(key);
      if (v == 0) v = kSilentLevel;  // a stored 0 is the silent floor, never log10(0)
      field = v;
      applyBus(bus, v);
    } else {
      p.setFloat(key, 1);
      field = 1;
      ctx_.audioOutput().setBusLevelDb(bus, 0);
    }
  };
  level(prefs::kSFXVol, sfxVolume, platform::AudioBus::Effects);
  level(prefs::kBGMVol, musicVolume, platform::AudioBus::Music);
}

void GameSettingsManager::applyBus(platform::AudioBus bus, float level) {
  ctx_.audioOutput().setBusLevelDb(bus, levelToDecibels(level));
}

void GameSettingsManager::applyListener() { ctx_.audioOutput().setMasterVolume(mute ? 0.0f : 1.0f); }

void GameSettingsManager::storeMute() { world().prefs().setInt(prefs::kMute, mute ? 0 : 1); }

// While muted, a toggle with onMeansSound shows off and a mute switch shows on. Paths that find no
// node are skipped.
void GameSettingsManager::showMuteIcon() {
  for (const auto& t : muteBtn)
    if (auto* n = world().ui().find(t.path)) n->setIsOnWithoutNotify(t.onMeansSound ? !mute : mute);
}

void GameSettingsManager::showVibrate() {
  for (const auto& path : vibrateBtn)
    if (auto* n = world().ui().find(path)) n->setIsOnWithoutNotify(vibrate);
}

void GameSettingsManager::Mute() { SetMute(!mute); }

// The field must change first, because the three calls after it read `mute`.
void GameSettingsManager::SetMute(bool muted) {
  mute = muted;
  showMuteIcon();
  storeMute();
  applyListener();
}

void GameSettingsManager::Vibrate() {
  vibrate = !vibrate;
  // Here 1 means vibration is on, whereas the stored mute uses 1 for not muted.
  world().prefs().setInt(prefs::kVibrate, vibrate ? 1 : 0);
  showVibrate();
}

// Differs from startUp for a missing key: it stores the silent level and leaves the bus as it is.
// A stored 0 needs no special case, since levelToDecibels floors it.
void GameSettingsManager::RetriggerAudioSetting() {
  auto& p = world().prefs();
  auto level = [&](std::string_view key, platform::AudioBus bus) {
    if (p.hasKey(key))
      applyBus(bus, p.getFloat(key));
    else
      p.setFloat(key, kSilentLevel);
  };
  level(prefs::kSFXVol, platform::AudioBus::Effects);
  level(prefs::kBGMVol, platform::AudioBus::Music);
}

// The bus, preference and field are already updated when the save runs, so a failed save only logs
// a warning and the new level still applies in this session.
void GameSettingsManager::SetSfxLevel(float level) {
  applyBus(platform::AudioBus::Effects, level);
  world().prefs().setFloat(prefs::kSFXVol, level);
  sfxVolume = level;
  if (auto st = world().prefs().save(); !st) ctx_.log().warn("settings not saved: {}", st.message);
}

void GameSettingsManager::SetMusicLevel(float level) {
  applyBus(platform::AudioBus::Music, level);
  world().prefs().setFloat(prefs::kBGMVol, level);
  musicVolume = level;
  if (auto st = world().prefs().save(); !st) ctx_.log().warn("settings not saved: {}", st.message);
}

// The buses go to 0 dB now; the silent levels stored here reach them only when startUp or
// RetriggerAudioSetting next reads the preferences. sfxVolume and musicVolume keep their last
// values.
void GameSettingsManager::ClearVolume() {
  ctx_.audioOutput().setBusLevelDb(platform::AudioBus::Effects, 0);
  ctx_.audioOutput().setBusLevelDb(platform::AudioBus::Music, 0);
  world().prefs().setFloat(prefs::kSFXVol, kSilentLevel);
  world().prefs().setFloat(prefs::kBGMVol, kSilentLevel);
}

}  // namespace kop::settings
