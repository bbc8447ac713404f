/*
 * Checks sound from the arithmetic up to the whole client: slider levels become decibels, gains
 * and mixer volumes, then an SDL output applies them to loaded clips, and finally a client context
 * drives that output through its audio manager and stored settings. Nothing is listened to; the
 * tests read back gains, mixer volumes and the playing or paused state. The fixture creates a new
 * output for each test. The last two tests move it into the client and go on watching it through a
 * raw pointer, which is valid only while the client lives.
 */
#include "gfx/sdl_audio_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "engine/preferences.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "gfx/audio_levels.h"
#include "ui/audio_manager.h"
#include "ui/sound_names.h"

namespace kop::gfx {
namespace {

using platform::AudioBus;
using platform::ChannelDef;

// The level is an amplitude, so decibels are 20 * log10(level): 0.5 gives -6.02, 0.1 gives -20 and
// 0.0001 gives -80. Zero, negative and NaN levels have no usable logarithm and land on the same
// -80 floor.
TEST(AudioLevels, SliderLevelsMapToDecibelsAndBack) {
  struct Case {
    float level, db;
  };
  const Case cases[] = {{1.0f, 0.0f},      {0.5f, -6.0206f}, {0.1f, -20.0f},
                        {0.0001f, -80.0f}, {0.0f, -80.0f},  // a stored 0 is the silent floor, never -inf
                        {-1.0f, -80.0f},   {NAN, -80.0f}};
  for (const auto& c : cases) EXPECT_NEAR(levelToDecibels(c.level), c.db, 1e-3f) << c.level;

  // The formula alone would give 0.0001 at -80 dB. From the floor down the gain is exactly 0, so
  // the lowest slider position is real silence.
  EXPECT_EQ(decibelsToGain(-80.0f), 0.0f);
  EXPECT_EQ(decibelsToGain(-120.0f), 0.0f);
  EXPECT_NEAR(decibelsToGain(-6.0206f), 0.5f, 1e-4f);
  EXPECT_EQ(decibelsToGain(6.0f), 1.0f) << "boosts are held at unity";
  // The mixer counts in whole steps with 128 as full volume, so a gain of 0.5 becomes 64.
  EXPECT_EQ(gainToMixVolume(1.0f), 128);
  EXPECT_EQ(gainToMixVolume(0.5f), 64);
  EXPECT_EQ(gainToMixVolume(0.0f), 0);
}

class SdlAudio : public ::testing::Test {
 protected:
  // SDL picks its audio driver when audio is opened, so the variable must be set before the first
  // SetUp. The dummy driver needs no sound card, and the final 1 replaces a value already in the
  // environment.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void SetUp() override {
    SdlAudioDef def;
    def.contentDir = KOP_CONTENT_DIR;
    std::string error;
    out = SdlAudioOutput::create(def, error);
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // output.
    ASSERT_NE(out, nullptr) << error;
  }
  // Music is loaded at full channel volume, so the mixer volumes read back depend on bus and
  // master alone.
  ChannelDef music(const std::string& name) { return {"sounds/" + name, AudioBus::Music, 1.0f, 1.0f, true}; }
  std::unique_ptr<SdlAudioOutput> out;
};

TEST_F(SdlAudio, HeardVolumeIsChannelTimesBusTimesMaster) {
  auto fx = out->loadClip({"sounds/PS_UI_Button_Click", AudioBus::Effects, 0.8f});
  auto song = out->loadClip(music("PS_BGM_LobbySong"));
  ASSERT_NE(fx, platform::kNoChannel);
  ASSERT_NE(song, platform::kNoChannel);
  EXPECT_FLOAT_EQ(out->effectiveGain(fx), 0.8f);

  out->setBusLevelDb(AudioBus::Effects, levelToDecibels(0.5f));
  // 0.8 for the channel times 0.5 for the bus times 1 for the master gives 0.4.
  EXPECT_NEAR(out->effectiveGain(fx), 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(out->effectiveGain(song), 1.0f) << "the music bus is apart";

  out->playMusic(song);
  EXPECT_TRUE(out->isMusicPlaying(song));
  EXPECT_EQ(out->musicMixVolume(song), 128);
  out->setBusLevelDb(AudioBus::Music, levelToDecibels(0.25f));  // applied to the sounding track at once
  // A bus gain of 0.25 times 128 steps is 32.
  EXPECT_EQ(out->musicMixVolume(song), 32);

  out->setMasterVolume(0);  // mute
  EXPECT_EQ(out->musicMixVolume(song), 0);
  EXPECT_EQ(out->effectiveGain(fx), 0.0f);
  out->setMasterVolume(1);
  // Muting leaves the bus level alone, so the track returns to 32 and not to 128.
  EXPECT_EQ(out->musicMixVolume(song), 32);
  out->setBusLevelDb(AudioBus::Music, levelToDecibels(0.0f));
  EXPECT_EQ(out->musicMixVolume(song), 0) << "a level of 0 is -80 dB: silent";
  EXPECT_FLOAT_EQ(out->busLevelDb(AudioBus::Music), -80.0f);
}

TEST_F(SdlAudio, MusicPausesResumesAndStops) {
  auto a = out->loadClip(music("PS_BGM_MainTheme"));
  auto b = out->loadClip(music("PS_BGM_LobbySong"));
  out->playMusic(a);
  out->playMusic(b);
  EXPECT_TRUE(out->isMusicPlaying(a) && out->isMusicPlaying(b)) << "two tracks sound together while cross-fading";
  out->pauseMusic(a);
  EXPECT_TRUE(out->isMusicPaused(a));
  EXPECT_FALSE(out->isMusicPlaying(a));
  // playMusic on a paused track continues it. After stopMusic the track is neither playing nor
  // paused, and its mixer volume reads -1 to say that it has none.
  out->playMusic(a);
  EXPECT_TRUE(out->isMusicPlaying(a)) << "resumed";
  out->stopMusic(a);
  EXPECT_FALSE(out->isMusicPlaying(a));
  EXPECT_FALSE(out->isMusicPaused(a));
  EXPECT_EQ(out->musicMixVolume(a), -1);
  EXPECT_TRUE(out->isMusicPlaying(b));
}

TEST_F(SdlAudio, EffectsOverlapAndStop) {
  auto fx = out->loadClip({"sounds/PS_UI_Countdown", AudioBus::Effects});
  // Playing an effect again does not cut off the first one; stopEffect then ends every sounding
  // copy of that clip.
  out->playEffect(fx);
  out->playEffect(fx);
  EXPECT_EQ(out->soundingEffects(fx), 2);
  out->stopEffect(fx);
  EXPECT_EQ(out->soundingEffects(fx), 0);
}

TEST_F(SdlAudio, MissingClipsAndBadIdsAreRefusedQuietly) {
  EXPECT_EQ(out->loadClip({"sounds/NoSuchSound", AudioBus::Effects}), platform::kNoChannel);
  // No clip was loaded under these ids, negative or too large. The calls must do nothing, and the
  // gain of an unknown channel reads as 0.
  out->playEffect(42);
  out->setVolume(-3, 1);
  out->stopMusic(99);
  EXPECT_EQ(out->effectiveGain(42), 0.0f);
}

// The client's audio manager driving this output: the cross-fades of the music switches.
TEST_F(SdlAudio, AudioManagerCrossFadesOnTheRealOutput) {
  // The pointer is taken before the move below, which leaves the fixture's own out empty.
  SdlAudioOutput* sdl = out.get();
  client::ClientContextDef def;
  def.homeDir = ::testing::TempDir() + "gfx_audio_home";
  def.connectOnStart = false;
  def.audioOutput = std::move(out);
  def.content = client::gameContent();
  client::ClientContext ctx(std::move(def));
  auto& audio = ctx.audio();
  auto idx = [&](std::string_view name) {
    // A missing name gives the playlist's size, one past the last index, so the assertions below
    // stop the test before it is used as a channel id.
    return audio.playlist().sounds.indexOf(name).value_or(audio.playlist().sounds.size());
  };
  const std::size_t theme = idx(ui::Sounds::kMainTheme.text()), lobby = idx(ui::Sounds::kLobbySong.text());
  ASSERT_LT(theme, audio.playlist().sounds.size());
  ASSERT_LT(lobby, audio.playlist().sounds.size());
  // Music channels were created in playlist order after the effects.
  const platform::ChannelId base = static_cast<platform::ChannelId>(audio.sounds().sounds.size());
  // With 40 effects, for example, the track at playlist index 3 would be channel 43.
  const platform::ChannelId themeCh = base + static_cast<int>(theme), lobbyCh = base + static_cast<int>(lobby);

  audio.PlayMusic2(ui::Sounds::kMainTheme, true);
  EXPECT_TRUE(sdl->isMusicPlaying(themeCh));
  audio.PlayMusic2(ui::Sounds::kLobbySong, false);
  for (int i = 0; i < 15; ++i) audio.update(0.025f);  // 0.375 s: half-way
  EXPECT_TRUE(sdl->isMusicPlaying(themeCh) && sdl->isMusicPlaying(lobbyCh));
  // Both volumes are taken in mid-fade: neither track may be silent yet, and the lobby's value is
  // the mark it must exceed later.
  int themeHalf = sdl->musicMixVolume(themeCh), lobbyHalf = sdl->musicMixVolume(lobbyCh);
  EXPECT_GT(themeHalf, 0);
  EXPECT_GT(lobbyHalf, 0);
  for (int i = 0; i < 30; ++i) audio.update(0.025f);  // past 0.75 s and the fade-in's end at 1 s
  EXPECT_TRUE(sdl->isMusicPaused(themeCh)) << "isNew false pauses the old track";
  EXPECT_GT(sdl->musicMixVolume(lobbyCh), lobbyHalf);

  audio.PlayMusic2(ui::Sounds::kMainTheme, true);
  // 45 steps of 0.025 s are 1.125 s, enough to finish both fades again.
  for (int i = 0; i < 45; ++i) audio.update(0.025f);
  EXPECT_FALSE(sdl->isMusicPlaying(lobbyCh));
  EXPECT_FALSE(sdl->isMusicPaused(lobbyCh)) << "isNew true stops the lobby song instead of pausing it";
  EXPECT_TRUE(sdl->isMusicPlaying(themeCh)) << "the paused theme resumes";
}

// The stored sound settings reach the real output through the menu's settings manager: bus levels in
// dB, the master mute, and a slider move.
TEST_F(SdlAudio, StoredSettingsDriveTheMixerThroughTheSettingsManager) {
  SdlAudioOutput* sdl = out.get();
  client::ClientContextDef def;
  def.homeDir = ::testing::TempDir() + "gfx_audio_settings_home";
  // Preferences left by an earlier run must be gone before the client context is built on this
  // directory.
  std::filesystem::remove_all(def.homeDir);
  def.connectOnStart = false;
  def.audioOutput = std::move(out);
  def.content = client::gameContent();
  client::ClientContext ctx(std::move(def));
  // Stored before start(), so that the settings manager finds them when the menu comes up; one
  // frame later they must have reached the mixer.
  ctx.world().prefs().setFloat("SFXVol", 0.5f);
  ctx.world().prefs().setFloat("BGMVol", 0.0f);
  ctx.world().prefs().setInt("Mute", 0);
  ctx.start();
  ctx.frame(1.0f / 60);
  EXPECT_NEAR(sdl->busLevelDb(AudioBus::Effects), -6.0206f, 1e-3f);
  EXPECT_FLOAT_EQ(sdl->busLevelDb(AudioBus::Music), -80.0f) << "a stored 0 is the silent floor";
  EXPECT_FLOAT_EQ(sdl->masterVolume(), 0.0f) << "\"Mute\" 0 is muted";

  auto& ui = ctx.world().ui();
  ASSERT_TRUE(ui.press("CanvasRoot/SafeAreaUI/P_MainMenu/ToggleMute").ok);  // the sound icon: on again
  EXPECT_FLOAT_EQ(sdl->masterVolume(), 1.0f);
  ui.find("CanvasRoot/SafeAreaUI/P_Settings")->setVisible(true);
  // The slider goes the same way as a stored value: 0.1 becomes -20 dB and replaces the silent
  // floor set at the start.
  ASSERT_TRUE(ui.slide("CanvasRoot/SafeAreaUI/P_Settings/MusicSlider", 0.1f).ok);
  EXPECT_NEAR(sdl->busLevelDb(AudioBus::Music), -20.0f, 1e-3f);
  std::filesystem::remove_all(::testing::TempDir() + "gfx_audio_settings_home");
}

}  // namespace
}  // namespace kop::gfx
