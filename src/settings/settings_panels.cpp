/*
 * Connects the settings widgets on screen to the mixer buses, the stored preferences, the settings
 * manager and the display. Both components follow one pattern: awake registers script operations,
 * and bindPanel, retried from update until the layout exists, attaches the widget handlers. Stored
 * levels go onto sliders and buses when the menu panel is bound or the in-match panel is shown,
 * and slider moves go back to buses and preferences. Widgets are written through the WithoutNotify
 * setters, so copying state onto them does not set off those same handlers.
 */
#include "settings/settings_panels.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/preferences.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "settings/game_settings_manager.h"
#include "settings/settings_operations.h"
#include "ui/preference_keys.h"

namespace kop::settings {

namespace prefs = ui::prefs;
using platform::AudioBus;

namespace {
// Callers check the result for null, and MainMenuSettings::update keeps asking until a display
// turns up.
IDisplay* displayOf(client::ClientContext& ctx) { return ctx.controllers().get<IDisplay>(); }
}  // namespace

// ---- main menu ----

engine::UiNode* MainMenuSettings::part(std::string_view name) const {
  // A widget the layout lacks comes back as null and callers skip it, so a panel with fewer
  // widgets still binds.
  return world().ui().find(panel_ + "/" + std::string(name));
}

void MainMenuSettings::describe(nlohmann::json& out) const {
  out = {{"resolutions", resolutions.size()}, {"displayBound", displayBound_}};
}

void MainMenuSettings::awake() {
  // Registered here and not in bindPanel, so a script can clear the volume even while the panel
  // has no layout.
  world().ops().addSimple(
      ops::kMainMenuSettingsClearVolume, [this] { ClearVolume(); }, handle());
  bindPanel();
}

// Returns whether the panel is bound: false while its root node is missing, true from the first
// call that finds it. Later calls leave early, because attaching the handlers again would run each
// of them twice per change.
bool MainMenuSettings::bindPanel() {
  if (panelBound_ || !world().ui().find(panel_)) return panelBound_;
  panelBound_ = true;
  auto& w = world();
  const auto h = handle();
  if (auto* s = part("SfxSlider")) s->onValueChanged.add([this](engine::UiNode& n) { OnSfxChanged(n.value()); }, h);
  if (auto* s = part("MusicSlider")) s->onValueChanged.add([this](engine::UiNode& n) { OnMusicChanged(n.value()); }, h);
  if (auto* t = part("MuteToggle"))
    t->onValueChanged.add(
        [this](engine::UiNode&) {
          // The manager is looked up at each change instead of being captured, so the handler
          // holds no pointer that could go stale.
          if (auto* m = settingsManager(ctx_)) m->Mute();
        },
        h);
  if (auto* t = part("VibrateToggle"))
    t->onValueChanged.add(
        [this](engine::UiNode&) {
          if (auto* m = settingsManager(ctx_)) m->Vibrate();
        },
        h);
  if (auto* t = part("FullscreenToggle")) t->onValueChanged.add([this](engine::UiNode&) { ToggleFullscreen(); }, h);
  if (auto* d = part("ResoDropdown"))
    d->onValueChanged.add([this](engine::UiNode& n) { ChooseResolution(n.selected()); }, h);
  if (auto* m = settingsManager(ctx_)) {
    m->showMuteIcon();
    m->showVibrate();
  }
  // If there is no display yet, displayBound_ stays false and update() tries again.
  if (auto* display = displayOf(ctx_)) bindDisplay(*display);

  // Stored levels go onto the sliders and the buses; a missing one is stored as 0.
  auto& p = w.prefs();
  auto level = [&](std::string_view key, const char* slider, AudioBus bus) {
    if (p.hasKey(key)) {
      float v = p.getFloat(key);
      if (auto* s = part(slider)) s->setValueWithoutNotify(v);
      if (auto* m = settingsManager(ctx_))
        m->applyBus(bus, v);
      else
        ctx_.audioOutput().setBusLevelDb(bus, levelToDecibels(v));
    } else {
      // Storing 0 makes hasKey true for the next binding; slider and bus are left untouched this
      // time.
      p.setFloat(key, 0);
      if (auto st = p.save(); !st) ctx_.log().warn("settings not saved: {}", st.message);
    }
  };
  level(prefs::kSFXVol, "SfxSlider", AudioBus::Effects);
  level(prefs::kBGMVol, "MusicSlider", AudioBus::Music);
  return true;
}

void MainMenuSettings::update() {
  // bindPanel() has to run first: it may bind the display itself, and displayBound_ is read only
  // after it returns.
  if (!bindPanel() || displayBound_) return;
  if (auto* display = displayOf(ctx_)) bindDisplay(*display);
}

void MainMenuSettings::bindDisplay(IDisplay& display) {
  displayBound_ = true;
  if (auto* t = part("FullscreenToggle")) t->setIsOnWithoutNotify(display.isFullscreen());
  // Kept as a member because ChooseResolution later uses the dropdown's position as an index into
  // this list.
  resolutions = display.modes();
  int w = 0, h = 0;
  display.currentSize(w, h);
  ResolutionChoice choice = resolutionChoice(resolutions, w, h);
  if (auto* d = part("ResoDropdown"); d && !choice.labels.empty()) {
    d->options = choice.labels;
    d->setSelectedWithoutNotify(choice.preselected);
  }
}

// With a manager the level is handed over and nothing is stored here. Without one, this method
// sets the bus, stores the level and saves, so the sliders still work. `music` must agree with
// `key`, since the manager branch looks at `music` alone.
void MainMenuSettings::onLevel(std::string_view key, float level, bool music) {
  if (auto* m = settingsManager(ctx_)) {
    music ? m->SetMusicLevel(level) : m->SetSfxLevel(level);
    return;
  }
  ctx_.audioOutput().setBusLevelDb(music ? AudioBus::Music : AudioBus::Effects, levelToDecibels(level));
  world().prefs().setFloat(key, level);
  if (auto st = world().prefs().save(); !st) ctx_.log().warn("settings not saved: {}", st.message);
}

void MainMenuSettings::OnSfxChanged(float level) { onLevel(prefs::kSFXVol, level, false); }
void MainMenuSettings::OnMusicChanged(float level) { onLevel(prefs::kBGMVol, level, true); }

void MainMenuSettings::ToggleFullscreen() {
  IDisplay* display = displayOf(ctx_);
  if (!display) return;
  // From full screen back to a window, otherwise to exclusive full screen.
  if (!display->setFullscreen(!display->isFullscreen())) ctx_.log().warn("the display refused the full-screen switch");
  // Read back from the display, so after a refused switch the toggle shows the mode that is really
  // active.
  if (auto* t = part("FullscreenToggle")) t->setIsOnWithoutNotify(display->isFullscreen());
}

// Before a display is bound the list is empty and every index is rejected. With three modes, 0 to
// 2 pass, while -1 and 3 do nothing.
void MainMenuSettings::ChooseResolution(int index) {
  IDisplay* display = displayOf(ctx_);
  if (!display || index < 0 || index >= static_cast<int>(resolutions.size())) return;
  const auto& m = resolutions[static_cast<std::size_t>(index)];
  if (!display->setResolution(m.width, m.height))
    ctx_.log().warn("the display refused the resolution {}x{}", m.width, m.height);
}

// Stored levels survive this, so the next time a panel is bound they are applied again.
void MainMenuSettings::ClearVolume() {
  ctx_.audioOutput().setBusLevelDb(AudioBus::Effects, 0);
  ctx_.audioOutput().setBusLevelDb(AudioBus::Music, 0);
}

// ---- in match ----

engine::UiNode* IngameSettings::part(std::string_view name) const {
  return world().ui().find(panel_ + "/" + std::string(name));
}

void IngameSettings::describe(nlohmann::json& out) const { out = {{"isOpen", isOpen}}; }

void IngameSettings::awake() {
  auto& ops = world().ops();
  ops.addSimple(
      ops::kIngameSettingsResetInGameAudio, [this] { ResetInGameAudio(); }, handle());
  ops.addSimple(
      ops::kIngameSettingsClearVolume, [this] { ClearVolume(); }, handle());
  bindPanel();
}

// Same contract as the main menu's bindPanel, but no levels are applied here: OnShown does that
// each time the panel appears.
bool IngameSettings::bindPanel() {
  if (panelBound_ || !world().ui().find(panel_)) return panelBound_;
  panelBound_ = true;
  const auto h = handle();
  if (auto* s = part("SfxSlider")) s->onValueChanged.add([this](engine::UiNode& n) { OnSfxChanged(n.value()); }, h);
  if (auto* s = part("MusicSlider")) s->onValueChanged.add([this](engine::UiNode& n) { OnMusicChanged(n.value()); }, h);
  // The node name is spelled "MuteToogle" here, in OnShown, in OnMuteToggled and in
  // setUpMapSettings; these have to change together with the layout.
  if (auto* t = part("MuteToogle")) t->onValueChanged.add([this](engine::UiNode&) { OnMuteToggled(); }, h);
  if (auto* t = part("VibrateToggle")) t->onValueChanged.add([this](engine::UiNode&) { OnVibrateToggled(); }, h);
  return true;
}

void IngameSettings::update() {
  if (!bindPanel()) return;
  auto* panel = world().ui().find(panel_);
  // Turns visibility into single events: hidden, shown, shown, hidden over four frames gives one
  // OnShown on the second and one OnHidden on the fourth. wasShown_ starts false, so a panel
  // already visible when it is bound also counts as just shown.
  bool shown = panel && panel->visibleInHierarchy();
  if (shown && !wasShown_) OnShown();
  if (!shown && wasShown_) OnHidden();
  wasShown_ = shown;
}

void IngameSettings::OnShown(bool reset) {
  auto& p = world().prefs();
  GameSettingsManager* m = settingsManager(ctx_);
  if (m) {
    if (auto* t = part("MuteToogle")) t->setIsOnWithoutNotify(m->mute);
    m->applyListener();
    p.setInt(prefs::kMute, m->mute ? 0 : 1);
  }
  if (p.hasKey(prefs::kVibrate)) {
    // A stored number other than 1 counts as off. With no stored value, the switch and the manager
    // keep what they have.
    bool on = p.getInt(prefs::kVibrate) == 1;
    if (auto* t = part("VibrateToggle")) t->setIsOnWithoutNotify(on);
    if (m) m->vibrate = on;
  }
  auto level = [&](std::string_view key, const char* slider, AudioBus bus) {
    if (p.hasKey(key)) {
      float v = p.getFloat(key);
      if (auto* s = part(slider)) s->setValueWithoutNotify(v);
      ctx_.audioOutput().setBusLevelDb(bus, levelToDecibels(v));
    } else if (reset) {
      p.setFloat(key, kSilentLevel);
      if (auto* s = part(slider)) s->setValueWithoutNotify(kSilentLevel);
    } else {
      p.setFloat(key, 0);
    }
  };
  level(prefs::kSFXVol, "SfxSlider", AudioBus::Effects);
  level(prefs::kBGMVol, "MusicSlider", AudioBus::Music);
  isOpen = true;
}

// The level is stored under the key that OnShown reads, so reopening the panel brings it back.
void IngameSettings::OnSfxChanged(float level) {
  ctx_.audioOutput().setBusLevelDb(AudioBus::Effects, levelToDecibels(level));
  world().prefs().setFloat(prefs::kSFXVol, level);
}

void IngameSettings::OnMusicChanged(float level) {
  ctx_.audioOutput().setBusLevelDb(AudioBus::Music, levelToDecibels(level));
  world().prefs().setFloat(prefs::kBGMVol, level);
}

void IngameSettings::OnMuteToggled() {
  GameSettingsManager* m = settingsManager(ctx_);
  auto* t = part("MuteToogle");
  // Only while the panel is open; otherwise the switch goes back to what the manager says.
  if (!isOpen || !m) {
    if (t && m) t->setIsOnWithoutNotify(m->mute);
    return;
  }
  m->Mute();
  // The switch takes the manager's state after the call, so the two agree whatever the widget
  // showed.
  if (t) t->setIsOnWithoutNotify(m->mute);
}

void IngameSettings::OnVibrateToggled() {
  GameSettingsManager* m = settingsManager(ctx_);
  if (!m) return;
  m->Vibrate();
  if (auto* t = part("VibrateToggle")) t->setIsOnWithoutNotify(m->vibrate);
}

// The stored zeros count as present levels, so the next OnShown takes the hasKey branch and puts
// both sliders at 0.
void IngameSettings::ClearVolume() {
  ctx_.audioOutput().setBusLevelDb(AudioBus::Effects, 0);
  ctx_.audioOutput().setBusLevelDb(AudioBus::Music, 0);
  world().prefs().setFloat(prefs::kSFXVol, 0);
  world().prefs().setFloat(prefs::kBGMVol, 0);
}

}  // namespace kop::settings
