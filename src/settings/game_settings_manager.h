#pragma once
// The scene's settings manager: applies the stored sound, mute and vibration settings when the scene
// starts, and owns the master mute and vibration toggles the panels share.
//
// Levels are 0..1 and drive the two mixer buses as 20 * log10(level) dB ("SFXVol" -> effects,
// "BGMVol" -> music); 0.0001 is the -80 dB floor that means silent. "Mute" is stored as 1 = sound on,
// 0 = muted (the name reads the other way round); it drives the listener volume.
//
// One per scene that has settings, and one per client at a time: a second one removes itself.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "platform/audio.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::settings {

inline constexpr float kSilentLevel = 0.0001f;

// 20 * log10(level); at or below 0.0001 (0, negatives) the -80 dB floor.
float levelToDecibels(float level);

class GameSettingsManager : public engine::Component {
 public:
  // The scene's mute and vibration toggles (paths), kept in step with `mute` and `vibrate`. A mute
  // toggle either shows the sound icon (on while sound plays: the main menu's) or the mute switch (on
  // while muted: the settings panels').
  struct MuteToggle {
    std::string path;
    bool onMeansSound = false;
  };
  explicit GameSettingsManager(client::ClientContext& ctx) : ctx_(ctx) {}
  // With the scene's toggles, known before start-up shows the stored states on them.
  GameSettingsManager(client::ClientContext& ctx, std::vector<MuteToggle> muteToggles,
                      std::vector<std::string> vibrateToggles);
  ~GameSettingsManager() override;
  std::string_view typeName() const override { return "GameSettingsManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  // Flips the master mute: icons, "Mute" and the listener volume.
  void Mute();
  void SetMute(bool muted);  // the same effects, to a given state
  // Flips vibration: `vibrate`, "Vibrate" and the toggles.
  void Vibrate();
  // Re-applies the stored levels (the in-room lobby calls this as it starts); a missing one is stored silent.
  void RetriggerAudioSetting();
  // Level change from a slider: the bus, the stored level (saved at once) and the last level here.
  void SetSfxLevel(float level);
  void SetMusicLevel(float level);
  // Both buses back to their own 0 dB, both levels stored silent.
  void ClearVolume();

  void applyBus(platform::AudioBus bus, float level);  // the mixer value for a level
  void applyListener();                                // volume 0 when muted, else 1

  bool mute = false;
  bool vibrate = true;
  float sfxVolume = 1, musicVolume = 1;
  std::vector<MuteToggle> muteBtn;
  std::vector<std::string> vibrateBtn;

  void showMuteIcon();
  void showVibrate();

 private:
  void startUp();
  void storeMute();
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The context's manager, or nullptr when the scene has none.
GameSettingsManager* settingsManager(client::ClientContext& ctx);

}  // namespace kop::settings
