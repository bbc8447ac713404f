// The settings manager and the two settings panels, on clients without a window: what reaches the sound
// output (bus levels in dB, listener volume), what is stored, and what the toggles and pickers show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "engine/preferences.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "platform/audio.h"
#include "settings/game_settings_manager.h"
#include "settings/settings_panels.h"
#include "support/recording_audio_output.h"

namespace kop::settings {
namespace {

using platform::AudioBus;
using Op = kop::test::RecordingAudioOutput::Op;
// The main menu's icons and the settings panel's switches show the same settings under different
// paths, so the tests act on one and check the other.
const std::string kMenu = "CanvasRoot/SafeAreaUI/P_MainMenu/";
const std::string kPanel = std::string(kMenuPanel) + "/";
const std::string kIngame = std::string(kIngamePanel) + "/";

// Stands in for the window and simply remembers what it was told. Tests register it by address and
// keep ownership, so it has to be unregistered before it goes out of scope.
class FakeDisplay final : public IDisplay {
 public:
  bool isFullscreen() const override { return fullscreen; }
  // Counts each call, even one that leaves the state as it was, so a needless switch shows up in
  // the total.
  bool setFullscreen(bool on) override {
    fullscreen = on;
    ++switches;
    return true;
  }
  std::vector<DisplayMode> modes() const override { return modeList; }
  void currentSize(int& w, int& h) const override { w = width, h = height; }
  bool setResolution(int w, int h) override {
    width = w, height = h;
    return true;
  }
  bool fullscreen = false;
  int switches = 0, width = 1280, height = 720;
  std::vector<DisplayMode> modeList{{1920, 1080, 60}, {1280, 720, 60}, {800, 600, 60}};
};

// Owns a whole client and its home folder. The constructor does not start the client, which leaves
// a test time to store preferences or register a display before the first scene; the test then
// calls start() and frames() itself.
struct Client {
  std::unique_ptr<client::ClientContext> ctx;
  std::filesystem::path home;

  // A client on a fresh (or the given) home; `prepare` writes preferences before the first scene starts.
  explicit Client(const std::string& name, const std::function<void(engine::Preferences&)>& prepare = {}) {
    // The process id keeps parallel test runs apart and the counter keeps clients within one run
    // apart. Any folder left by an earlier process with the same id is removed, so no old
    // preferences leak in.
    static int counter = 0;
    home = std::filesystem::path(::testing::TempDir()) /
           ("kop-settings-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(home);
    client::ClientContextDef def;
    def.homeDir = home.string();
    def.connectOnStart = false;
    def.content = client::gameContent();
    def.audioOutput = std::make_unique<kop::test::RecordingAudioOutput>();
    ctx = std::make_unique<client::ClientContext>(std::move(def));
    // Runs after the client exists, since the preferences belong to its world, but before start(),
    // so the start-up code reads the prepared values.
    if (prepare) prepare(world().prefs());
  }
  ~Client() {
    // Members are destroyed after this body, so without the explicit reset the folder would be
    // deleted while the client still uses it.
    ctx.reset();
    std::filesystem::remove_all(home);
  }
  engine::World& world() const { return ctx->world(); }
  engine::Preferences& prefs() const { return ctx->world().prefs(); }
  engine::UiNode& ui(const std::string& path) const {
    engine::UiNode* n = ctx->world().ui().find(path);
    // Throwing makes a wrong path fail the test with the path in the message, where a null node
    // would crash the whole run.
    if (!n) throw std::runtime_error("no UI node " + path);
    return *n;
  }
  kop::test::RecordingAudioOutput& out() const {
    // The cast is valid because the constructor always installs a RecordingAudioOutput.
    return static_cast<kop::test::RecordingAudioOutput&>(ctx->audioOutput());
  }
  GameSettingsManager& manager() const {
    // Looked up afresh on each call, as a scene change replaces the manager. Don't keep the
    // returned reference across a loadScene.
    auto* m = settingsManager(*ctx);
    if (!m) throw std::runtime_error("no settings manager");
    return *m;
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) ctx->frame(1.0f / 60);
  }
  // The last value sent to a bus, or NaN when none was.
  float lastBus(AudioBus bus) const {
    // Each match overwrites the last, so the newest call wins. The NaN start value fails both
    // EXPECT_NEAR and EXPECT_FLOAT_EQ, so a level that was never sent can't pass by accident.
    float v = std::nanf("");
    for (const auto& c : out().calls())
      if (c.op == Op::SetBusLevel && c.bus == bus) v = c.value;
    return v;
  }
  float lastMaster() const {
    float v = std::nanf("");
    for (const auto& c : out().calls())
      if (c.op == Op::SetMaster) v = c.value;
    return v;
  }
};

TEST(SettingsManager, FirstLaunchStoresSoundOnAndFullLevels) {
  Client c("first");
  c.ctx->start();
  c.frames();
  // The stored "Mute" number is the reverse of its name: 1 means sound on and 0 means muted,
  // opposite to manager().mute. The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(c.prefs().getInt("Mute", -1), 1);
  EXPECT_FLOAT_EQ(c.prefs().getFloat("SFXVol", -1), 1.0f);
  EXPECT_FLOAT_EQ(c.prefs().getFloat("BGMVol", -1), 1.0f);
  EXPECT_FLOAT_EQ(c.lastBus(AudioBus::Effects), 0.0f);
  EXPECT_FLOAT_EQ(c.lastBus(AudioBus::Music), 0.0f);
  EXPECT_FLOAT_EQ(c.lastMaster(), 1.0f);
  EXPECT_FALSE(c.manager().mute);
  // These two toggles are opposites: the menu's icon is on while sound plays, the panel's switch
  // is on while it is muted.
  EXPECT_TRUE(c.ui(kMenu + "ToggleMute").isOn()) << "the sound icon shows sound on";
  EXPECT_FALSE(c.ui(kPanel + "MuteToggle").isOn());
  EXPECT_FLOAT_EQ(c.ui(kPanel + "SfxSlider").value(), 1.0f);
}

// A level becomes 20 * log10(level) dB, so 0.5 gives about -6.02, 0.1 gives -20 and 0.0001 gives
// -80. Muting works through the listener volume alone: in the second row the music bus still gets
// its -20 dB while the master is 0.
TEST(SettingsManager, StoredSettingsAreAppliedAtStart) {
  struct Case {
    float sfx, bgm;
    int mute;
    float sfxDb, bgmDb, master;
  } cases[] = {
      {0.5f, 1.0f, 1, -6.0206f, 0.0f, 1.0f},
      {0.0f, 0.1f, 0, -80.0f, -20.0f, 0.0f},  // a stored 0 is the silent floor, not log10(0)
      {0.0001f, 0.0001f, 1, -80.0f, -80.0f, 1.0f},
  };
  for (const auto& k : cases) {
    Client c("stored", [&](engine::Preferences& p) {
      p.setFloat("SFXVol", k.sfx);
      p.setFloat("BGMVol", k.bgm);
      p.setInt("Mute", k.mute);
      p.setInt("Vibrate", 0);
    });
    c.ctx->start();
    c.frames();
    SCOPED_TRACE(k.sfx);
    EXPECT_NEAR(c.lastBus(AudioBus::Effects), k.sfxDb, 1e-3f);
    EXPECT_NEAR(c.lastBus(AudioBus::Music), k.bgmDb, 1e-3f);
    EXPECT_FLOAT_EQ(c.lastMaster(), k.master);
    EXPECT_EQ(c.manager().mute, k.mute == 0);
    EXPECT_EQ(c.ui(kMenu + "ToggleMute").isOn(), k.mute == 1);
    EXPECT_EQ(c.ui(kPanel + "MuteToggle").isOn(), k.mute == 0);
    EXPECT_FALSE(c.manager().vibrate);
    EXPECT_FALSE(c.ui(kMenu + "ToggleVibrate").isOn());
    // In the second row the level plays at the -80 dB floor, yet the stored value must stay 0 and
    // not become 0.0001.
    EXPECT_FLOAT_EQ(c.prefs().getFloat("SFXVol"), k.sfx) << "start-up does not rewrite a stored level";
  }
}

// Each setting is changed once from the menu and once from the panel, and after each press the
// icon on the other side is checked. The two mute toggles must end up opposite, the two vibration
// toggles equal.
TEST(SettingsManager, MuteAndVibrationTogglesKeepEveryIconInStep) {
  Client c("toggles");
  c.ctx->start();
  c.frames();
  // Drops the calls made during start-up, so the master volume read next can only come from the
  // press.
  c.out().clearCalls();
  ASSERT_TRUE(c.world().ui().press(kMenu + "ToggleMute").ok);
  EXPECT_EQ(c.prefs().getInt("Mute", -1), 0);
  EXPECT_FLOAT_EQ(c.lastMaster(), 0.0f);
  EXPECT_FALSE(c.ui(kMenu + "ToggleMute").isOn());
  EXPECT_TRUE(c.ui(kPanel + "MuteToggle").isOn());

  c.ui(std::string(kMenuPanel)).setVisible(true);
  ASSERT_TRUE(c.world().ui().press(kPanel + "MuteToggle").ok);  // the panel's switch unmutes again
  EXPECT_EQ(c.prefs().getInt("Mute", -1), 1);
  EXPECT_FLOAT_EQ(c.lastMaster(), 1.0f);
  EXPECT_TRUE(c.ui(kMenu + "ToggleMute").isOn());

  ASSERT_TRUE(c.world().ui().press(kPanel + "VibrateToggle").ok);
  EXPECT_EQ(c.prefs().getInt("Vibrate", -1), 0);
  EXPECT_FALSE(c.ui(kMenu + "ToggleVibrate").isOn());
  ASSERT_TRUE(c.world().ui().press(kMenu + "ToggleVibrate").ok);
  EXPECT_EQ(c.prefs().getInt("Vibrate", -1), 1);
  EXPECT_TRUE(c.ui(kPanel + "VibrateToggle").isOn());
}

// A slider move must reach three places: the bus in dB, the manager's field and, as checked for
// the effects, the stored preference. The music slider is asked for 0 but stops at 0.0001, which
// is what the manager holds and what gives -80 dB.
TEST(MainMenuSettings, SlidersDriveTheBusesAndTheStoredLevels) {
  Client c("sliders");
  c.ctx->start();
  c.frames();
  c.ui(std::string(kMenuPanel)).setVisible(true);
  ASSERT_TRUE(c.world().ui().slide(kPanel + "SfxSlider", 0.1f).ok);
  ASSERT_TRUE(c.world().ui().slide(kPanel + "MusicSlider", 0.0f).ok);  // the slider's floor is 0.0001
  EXPECT_NEAR(c.lastBus(AudioBus::Effects), -20.0f, 1e-3f);
  EXPECT_NEAR(c.lastBus(AudioBus::Music), -80.0f, 1e-3f);
  EXPECT_FLOAT_EQ(c.manager().sfxVolume, 0.1f);
  EXPECT_FLOAT_EQ(c.manager().musicVolume, 0.0001f);
  EXPECT_FLOAT_EQ(c.prefs().getFloat("SFXVol"), 0.1f);
}

TEST(MainMenuSettings, FullScreenAndResolutionActOnTheDisplay) {
  Client c("display");
  FakeDisplay display;
  // Registered before start(), so the display is already there when the menu scene builds its
  // picker.
  c.ctx->controllers().registerInstance<IDisplay>(&display, "Display");
  c.ctx->start();
  c.frames();
  auto& picker = c.ui(kPanel + "ResoDropdown");
  ASSERT_EQ(picker.options.size(), 3u);
  EXPECT_EQ(picker.options[1], "1280 x 720 (60 Hz)");
  // The fake display is 1280 x 720, the second entry of its mode list, hence position 1.
  EXPECT_EQ(picker.selected(), 1) << "the current size is preselected";

  c.ui(std::string(kMenuPanel)).setVisible(true);
  ASSERT_TRUE(c.world().ui().press(kPanel + "FullscreenToggle").ok);
  EXPECT_TRUE(display.fullscreen);
  EXPECT_TRUE(c.ui(kPanel + "FullscreenToggle").isOn());
  ASSERT_TRUE(c.world().ui().select(kPanel + "ResoDropdown", 2).ok);
  EXPECT_EQ(display.width, 800);
  EXPECT_EQ(display.height, 600);
  EXPECT_TRUE(display.fullscreen) << "a new resolution keeps full screen";
  ASSERT_TRUE(c.world().ui().press(kPanel + "FullscreenToggle").ok);
  EXPECT_FALSE(display.fullscreen) << "from full screen back to a window";
  // Just the two toggle presses count. A resolution change that set full screen again would make
  // this 3.
  EXPECT_EQ(display.switches, 2);
  // The display is declared after the client and so is destroyed first; without this the client
  // would hold a dangling pointer while it shuts down.
  c.ctx->controllers().unregisterInstance<IDisplay>(&display);
}

TEST(MainMenuSettings, ADisplayWithOneModeListsAndPreselectsIt) {
  Client c("onemode");
  FakeDisplay display;
  // The fake's current size is still 1280 x 720, which matches no listed mode, so the picker has
  // to fall back to the first entry.
  display.modeList = {{1024, 768, 75}};
  c.ctx->start();
  c.frames();
  // The window may come after the menu: the panel binds it when it appears.
  c.ctx->controllers().registerInstance<IDisplay>(&display, "Display");
  // These frames give the running panel the chance to notice the new display and fill its picker.
  c.frames();
  auto& picker = c.ui(kPanel + "ResoDropdown");
  ASSERT_EQ(picker.options.size(), 1u);
  EXPECT_EQ(picker.options[0], "1024 x 768 (75 Hz)");
  EXPECT_EQ(picker.selected(), 0);
  c.ctx->controllers().unregisterInstance<IDisplay>(&display);
}

// Gives the in-match tests a client inside the map with the panel's layout merged in, and access
// to the panel component itself.
class IngameSettingsTest : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves just this helper, not the test that called it; the test then
  // carries on and is likely to fail at its first use of the panel.
  void enterMap(Client& c) {
    c.ctx->start();
    c.frames();
    ASSERT_TRUE(c.ctx->loadScene("Map01"));
    c.frames(3);
    // The graphical client adds the panel's layout after the scene is built; the panel binds it then.
    ASSERT_TRUE(net::mergeScreen(c.world(), "settings_ingame.json", "CanvasRoot/SafeAreaUI").ok);
    c.frames();
    ASSERT_NE(c.world().ui().find(kIngamePanel), nullptr);
  }
  IngameSettings& panel(Client& c) {
    if (auto* p = c.world().findComponent<IngameSettings>()) return *p;
    throw std::runtime_error("no in-match settings panel");
  }
};

// The prepared "Mute" of 0 means muted, so the panel's switch must be on and the master 0.
// Pressing it stores 1 and restores the master to 1, and sliding the music to 0.01 gives 20 *
// log10(0.01) = -40 dB.
TEST_F(IngameSettingsTest, ShowingThePanelReflectsTheStoredSettings) {
  Client c("ingame", [](engine::Preferences& p) {
    p.setFloat("SFXVol", 0.25f);
    p.setFloat("BGMVol", 0.5f);
    p.setInt("Mute", 0);
  });
  enterMap(c);
  EXPECT_FALSE(panel(c).isOpen);
  ASSERT_TRUE(c.world().ops().invoke("UI.Show", {kIngamePanel}).ok);
  // isOpen is checked after some frames have run, both when the panel is shown and when it is
  // hidden.
  c.frames();
  EXPECT_TRUE(panel(c).isOpen);
  EXPECT_FLOAT_EQ(c.ui(kIngame + "SfxSlider").value(), 0.25f);
  EXPECT_FLOAT_EQ(c.ui(kIngame + "MusicSlider").value(), 0.5f);
  EXPECT_TRUE(c.ui(kIngame + "MuteToogle").isOn()) << "muted";
  EXPECT_FLOAT_EQ(c.lastMaster(), 0.0f);

  ASSERT_TRUE(c.world().ui().press(kIngame + "MuteToogle").ok);
  EXPECT_FALSE(c.manager().mute);
  EXPECT_EQ(c.prefs().getInt("Mute", -1), 1);
  EXPECT_FLOAT_EQ(c.lastMaster(), 1.0f);
  ASSERT_TRUE(c.world().ui().slide(kIngame + "MusicSlider", 0.01f).ok);
  EXPECT_NEAR(c.lastBus(AudioBus::Music), -40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(c.prefs().getFloat("BGMVol"), 0.01f);

  ASSERT_TRUE(c.world().ops().invoke("UI.Hide", {kIngamePanel}).ok);
  c.frames();
  EXPECT_FALSE(panel(c).isOpen);
  panel(c).OnMuteToggled();  // a mute request while the panel is closed changes nothing
  // The sound was switched on above, so a handler that still acted on a closed panel would flip
  // this to true.
  EXPECT_FALSE(c.manager().mute);
}

TEST_F(IngameSettingsTest, MissingLevelsAreStoredZeroOnShowAndSilentOnReset) {
  Client c("ingame-missing");
  enterMap(c);
  // The keys are deleted after entering the map because the first start stores full levels, which
  // would hide the missing-key path.
  c.prefs().deleteKey("SFXVol");
  c.prefs().deleteKey("BGMVol");
  panel(c).OnShown();
  EXPECT_FLOAT_EQ(c.prefs().getFloat("SFXVol", -1), 0.0f);
  // Deleted again so that the reset meets a missing key and not the 0 that OnShown has just
  // stored. The two paths differ on purpose in this test: 0 after showing, 0.0001 after a reset.
  c.prefs().deleteKey("SFXVol");
  panel(c).ResetInGameAudio();
  EXPECT_FLOAT_EQ(c.prefs().getFloat("SFXVol", -1), 0.0001f);
  EXPECT_FLOAT_EQ(c.ui(kIngame + "SfxSlider").value(), 0.0001f);
}

// The stored 0.1 gives -20 dB, which can't be mistaken for the 0 dB of a default full level.
TEST_F(IngameSettingsTest, TheMapSceneBringsItsOwnManagerAndReappliesTheLevels) {
  Client c("ingame-manager", [](engine::Preferences& p) { p.setFloat("SFXVol", 0.1f); });
  c.ctx->start();
  c.frames();
  // Kept for comparing addresses only. Its object goes away with the menu scene, so it must not be
  // dereferenced after the load.
  GameSettingsManager* menuManager = &c.manager();
  ASSERT_TRUE(c.ctx->loadScene("Map01"));
  // Clears the levels the menu's manager sent, so the -20 dB below has to come from the map's own
  // manager.
  c.out().clearCalls();
  c.frames(3);
  ASSERT_NE(settingsManager(*c.ctx), nullptr) << "the menu's manager went with its scene";
  EXPECT_NE(settingsManager(*c.ctx), menuManager);
  EXPECT_NEAR(c.lastBus(AudioBus::Effects), -20.0f, 1e-3f);

  // A second manager in the same scene removes itself.
  auto& extra = c.world().create("Extra").addComponent<GameSettingsManager>(*c.ctx);
  // The first manager stays the current one from the moment the second is added; the extra object
  // itself is gone once frames have run, so the reference must not be used after them.
  EXPECT_NE(settingsManager(*c.ctx), &extra);
  c.frames();
  EXPECT_EQ(c.world().find("Extra"), nullptr);
}

// Everything at or below 0.0001 ends at -80 dB, because log10(0) is minus infinity and the log of
// a negative number is NaN. A NaN level has its own check, since a plain "less than the floor"
// comparison is false for it.
TEST(SettingsLevels, DecibelsOfALevel) {
  EXPECT_FLOAT_EQ(levelToDecibels(1), 0);
  EXPECT_NEAR(levelToDecibels(0.5f), -6.0206f, 1e-3f);
  EXPECT_FLOAT_EQ(levelToDecibels(0.0001f), -80);
  EXPECT_FLOAT_EQ(levelToDecibels(0), -80);
  EXPECT_FLOAT_EQ(levelToDecibels(-1), -80);
  EXPECT_FLOAT_EQ(levelToDecibels(std::nanf("")), -80);
}

}  // namespace
}  // namespace kop::settings
