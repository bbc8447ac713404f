#pragma once
// The two settings panels: the main menu's (levels, mute, vibration, full screen, resolution) and the
// in-match one (levels, mute, vibration). Both act through the scene's GameSettingsManager.
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "settings/display.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::settings {

inline constexpr const char* kMenuPanel = "CanvasRoot/SafeAreaUI/P_Settings";
inline constexpr const char* kIngamePanel = "CanvasRoot/SafeAreaUI/IngameSettings";

class MainMenuSettings : public engine::Component {
 public:
  explicit MainMenuSettings(client::ClientContext& ctx, std::string panel = kMenuPanel)
      : ctx_(ctx), panel_(std::move(panel)) {}
  std::string_view typeName() const override { return "MainMenuSettings"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;  // binds the panel and the display once they exist

  void OnSfxChanged(float level);
  void OnMusicChanged(float level);
  void ToggleFullscreen();
  void ChooseResolution(int index);
  void ClearVolume();  // both buses back to 0 dB; nothing stored

  std::vector<DisplayMode> resolutions;

 private:
  engine::UiNode* part(std::string_view name) const;
  bool bindPanel();
  void bindDisplay(IDisplay& display);
  void onLevel(std::string_view key, float level, bool music);
  client::ClientContext& ctx_;
  std::string panel_;
  bool panelBound_ = false, displayBound_ = false;
};

class IngameSettings : public engine::Component {
 public:
  explicit IngameSettings(client::ClientContext& ctx, std::string panel = kIngamePanel)
      : ctx_(ctx), panel_(std::move(panel)) {}
  std::string_view typeName() const override { return "IngameSettings"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  // Binds the panel once its layout is in (the graphical client adds it after the scene is built),
  // then notices it being shown and hidden.
  void update() override;

  // What showing the panel does; `reset` is the ResetInGameAudio form (missing levels become silent).
  void OnShown(bool reset = false);
  void ResetInGameAudio() { OnShown(true); }
  void OnHidden() { isOpen = false; }
  void OnSfxChanged(float level);
  void OnMusicChanged(float level);
  void OnMuteToggled();
  void OnVibrateToggled();
  void ClearVolume();  // both buses back to 0 dB; both levels stored as 0

  bool isOpen = false;

 private:
  engine::UiNode* part(std::string_view name) const;
  bool bindPanel();
  client::ClientContext& ctx_;
  std::string panel_;
  bool panelBound_ = false, wasShown_ = false;
};

}  // namespace kop::settings
