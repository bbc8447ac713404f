/*
 * Drives the audio manager through a recording output, in-memory preferences and a scripted random
 * draw, and checks the calls and volumes that come out. Time passes only through run(), which
 * feeds update() in steps, so fades can be examined at chosen moments. Preferences and failing
 * clips have to be set before make(), because the manager loads its channels and reads the stored
 * factors while it is constructed. A separate test checks the shipped catalogs against the names
 * the client uses.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "economy/catalogs/catalogs.h"
#include "fixture_lines.h"
#include "memory_preferences.h"
#include "support/recording_audio_output.h"
#include "ui/audio_manager.h"
#include "ui/sound_names.h"

namespace kop::ui {
namespace {

using economy::SO_AudioPreset;
using economy::Sound;
using platform::AudioBus;
using Op = kop::test::RecordingAudioOutput::Op;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The clip path is built before the name is moved into the entry; in the other order it would read
// a moved-from string. Music entries loop, effects do not.
Sound sound(std::string name, AudioBus bus, float volume) {
  Sound s;
  s.clip = "audio/" + name;
  s.name = std::move(name);
  s.audioMixerGroup = bus;
  s.volume = volume;
  s.loop = bus == AudioBus::Music;
  return s;
}

SO_AudioPreset effects() {
  return {economy::CatalogList<Sound>(
      {sound("PS_UI_Button_Click", AudioBus::Effects, 1.0f), sound("PS_UI_Dash", AudioBus::Effects, 0.8f)})};
}

SO_AudioPreset music(std::vector<std::pair<std::string, float>> tracks) {
  std::vector<Sound> list;
  for (auto& [n, v] : tracks) list.push_back(sound(n, AudioBus::Music, v));
  return {economy::CatalogList<Sound>(std::move(list))};
}

struct AudioFixture : ::testing::Test {
  kop::test::RecordingAudioOutput out;
  test::MemoryPreferences prefs;
  std::vector<std::pair<int, int>> draws;
  int drawResult = 0;
  std::vector<std::string> log;

  // The manager gets references to the fixture's output and preferences and callbacks that capture
  // the fixture, so it must not outlive the test body. Draws are recorded with their bounds and
  // answered with drawResult.
  std::unique_ptr<AudioManager> make(SO_AudioPreset playlist = music({{"PS_BGM_MainTheme", 0.8f},
                                                                      {"PS_BGM_LobbySong", 0.6f}}),
                                     SO_AudioPreset sounds = effects()) {
    return std::make_unique<AudioManager>(AudioManagerDef{std::move(sounds), std::move(playlist), out, prefs,
                                                          [this](int lo, int hi) {
                                                            draws.emplace_back(lo, hi);
                                                            return drawResult;
                                                          },
                                                          [this](std::string_view l) { log.emplace_back(l); }});
  }
  // Channel ids follow creation order: effects first, then the playlist.
  static constexpr platform::ChannelId kMain = 2, kLobby = 3;

  void run(AudioManager& a, float seconds, float step = 0.05f) {
    // The small margin keeps float rounding from adding a step: 0.75 s in steps of 0.05 should be
    // 15 updates, even if the summed t ends slightly below 0.75.
    for (float t = 0; t < seconds - 1e-4f; t += step) a.update(step);
  }
};

TEST(ShippedSounds, EveryNameTheClientPlaysIsInTheEffectsListOrThePlaylist) {
  auto loaded = economy::loadCatalogs(KOP_CONTENT_DIR);
  ASSERT_TRUE(loaded.ok());
  auto required = test::fixtureLines("required_sound_names.txt");
  // An unreadable fixture yields an empty list, so the count is checked before the names are used.
  ASSERT_EQ(required.size(), 34u);
  std::set<std::string> constants;
  for (auto n : Sounds::kAllEffects) constants.emplace(n.text());
  for (auto n : Sounds::kAllMusic) constants.emplace(n.text());
  // Comparing whole sets catches a difference in both directions: a constant absent from the
  // fixture and a fixture name without a constant.
  EXPECT_EQ(constants, std::set<std::string>(required.begin(), required.end()));
  for (const auto& name : required)
    EXPECT_TRUE(loaded.catalogs->soundEffects.sounds.contains(name) ||
                loaded.catalogs->musicPlaylist.sounds.contains(name))
        << name;
  // The loop above accepts a name from either list; music has to be in the playlist itself.
  for (auto n : Sounds::kAllMusic) EXPECT_TRUE(loaded.catalogs->musicPlaylist.sounds.contains(n.text())) << n.text();
}

TEST_F(AudioFixture, ChannelsStartAtEntryVolumeTimesTheStoredFactors) {
  prefs.setFloat("EffectsVolume", 0.5f);
  auto a = make();
  EXPECT_FLOAT_EQ(a->evol(), 0.5f);
  EXPECT_FLOAT_EQ(a->mvol(), 0.75f);  // nothing stored: the default
  EXPECT_EQ(a->currentPlayingIndex(), AudioManager::kNoMusic);
  EXPECT_EQ(a->getSongName(), "");
  // Construction makes one load call per channel and nothing else. The volumes passed are entry
  // times factor: 1.0 * 0.5 = 0.5, 0.8 * 0.5 = 0.4, then for music 0.8 * 0.75 = 0.6 and 0.6 * 0.75
  // = 0.45.
  ASSERT_EQ(out.calls().size(), 4u);
  EXPECT_FLOAT_EQ(out.calls()[0].value, 0.5f);
  EXPECT_FLOAT_EQ(out.calls()[1].value, 0.4f);
  EXPECT_FLOAT_EQ(out.calls()[2].value, 0.6f);
  EXPECT_FLOAT_EQ(out.calls()[3].value, 0.45f);
  EXPECT_EQ(out.calls()[3].bus, AudioBus::Music);
}

TEST_F(AudioFixture, PlaySoundPlaysByExactNameAndRefusesUnknownNames) {
  auto a = make();
  out.clearCalls();
  a->PlaySound(Sounds::kDash);
  a->PlaySound(Sounds::kDash);  // overlapping plays are allowed
  a->StopSound(Sounds::kDash);
  EXPECT_THAT(out.clipsOf(Op::PlayEffect), ElementsAre("audio/PS_UI_Dash", "audio/PS_UI_Dash"));
  EXPECT_THAT(out.clipsOf(Op::StopEffect), ElementsAre("audio/PS_UI_Dash"));
  EXPECT_THAT(log, IsEmpty());

  out.clearCalls();
  // Neither a different case nor a partial name matches "PS_UI_Dash". A refused stop is logged
  // with the same "Unable to play sound" wording as a refused play.
  a->PlaySoundNamed("dash");
  a->PlaySoundNamed("Nope");
  a->StopSound(Sounds::kYouWon);  // declared, but not in this list
  EXPECT_THAT(out.calls(), IsEmpty());
  EXPECT_THAT(
      log, ElementsAre("Unable to play sound dash", "Unable to play sound Nope", "Unable to play sound PS_UI_YouWon"));
}

TEST_F(AudioFixture, SoundWhoseClipFailedToLoadIsLoggedNotPlayed) {
  // The recorder returns kNoChannel for this clip and gives it no id, so later channels move down
  // by one. The checks below therefore go by clip name and not by id.
  out.failingClips = {"audio/PS_UI_Dash"};
  auto a = make();
  out.clearCalls();
  a->PlaySound(Sounds::kDash);
  a->PlaySound(Sounds::kButtonClick);
  EXPECT_THAT(out.clipsOf(Op::PlayEffect), ElementsAre("audio/PS_UI_Button_Click"));
  EXPECT_EQ(log.back(), "Unable to play sound PS_UI_Dash");
}

TEST_F(AudioFixture, PlayMusicDrawsFromEveryTrackButTheLast) {
  auto a = make(music({{"A", 0.8f}, {"B", 0.5f}, {"C", 0.5f}}));
  drawResult = 1;
  a->PlayMusic();
  // Three tracks ask for a draw between 0 and 2, with 2 as the excluded end, so "C" is never
  // picked. The scripted answer 1 selects "B", which plays at 0.75 * 0.8 = 0.6 and not at 0.375,
  // the product of its own volume.
  EXPECT_THAT(draws, ElementsAre(std::pair{0, 2}));
  EXPECT_EQ(a->currentPlayingIndex(), 1);
  EXPECT_TRUE(a->shouldPlayMusic());
  EXPECT_FLOAT_EQ(a->musicChannelVolume(1), 0.75f * 0.8f);  // the first entry's volume
  EXPECT_THAT(out.clipsOf(Op::PlayMusic), ElementsAre("audio/B"));

  a->PlayMusic();  // already playing: nothing
  EXPECT_EQ(draws.size(), 1u);
  EXPECT_EQ(out.clipsOf(Op::PlayMusic).size(), 1u);
}

// A single track is taken without a draw, since leaving out the last one would leave nothing to
// choose from. An empty playlist must not leave the manager believing that music should play.
TEST_F(AudioFixture, PlayMusicWithOneTrackPicksIt) {
  auto a = make(music({{"Only", 1.0f}}));
  a->PlayMusic();
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(a->currentPlayingIndex(), 0);
  EXPECT_EQ(a->getSongName(), "Only");

  auto empty = make(music({}));
  empty->PlayMusic();
  EXPECT_FALSE(empty->shouldPlayMusic());
}

TEST_F(AudioFixture, SwitchingTracksCrossFadesAndPausesTheOldOne) {
  auto a = make();
  a->PlayMusic2(Sounds::kMainTheme, true);
  EXPECT_EQ(a->getSongName(), "PS_BGM_MainTheme");
  const float mainStart = a->musicChannelVolume(0);
  out.clearCalls();

  a->PlayMusic2(Sounds::kLobbySong, false);
  EXPECT_EQ(a->getSongName(), "PS_BGM_LobbySong");
  EXPECT_FLOAT_EQ(a->musicChannelVolume(1), 0.0f);
  EXPECT_THAT(out.clipsOf(Op::PlayMusic), ElementsAre("audio/PS_BGM_LobbySong"));

  // One update of 0.375 s lands on the middle of the 0.75 s fade, so both tracks should be
  // halfway. The new one heads for 0.6, not for 0.6 * 0.75 = 0.45: the fade target leaves out the
  // stored music factor.
  run(*a, 0.375f, 0.375f);
  EXPECT_NEAR(a->musicChannelVolume(0), mainStart / 2, 1e-4);
  EXPECT_NEAR(a->musicChannelVolume(1), 0.6f / 2, 1e-4);  // towards the entry's own volume

  run(*a, 0.375f, 0.375f);  // 0.75 s: the old track is done and paused, the new at its target
  EXPECT_FLOAT_EQ(a->musicChannelVolume(0), 0.0f);
  EXPECT_FLOAT_EQ(a->musicChannelVolume(1), 0.6f);
  EXPECT_THAT(out.clipsOf(Op::PauseMusic), ElementsAre("audio/PS_BGM_MainTheme"));
  EXPECT_THAT(out.clipsOf(Op::StopMusic), IsEmpty());
  EXPECT_TRUE(a->isFading(1));  // the fade-in holds until 1 s
  run(*a, 0.25f, 0.25f);
  EXPECT_FALSE(a->isFading(1));
  EXPECT_FLOAT_EQ(a->musicChannelVolume(1), 0.6f);
}

// With true as the second argument the outgoing track is stopped, where false in the test above
// only paused it. No update runs between the two switches, so the lobby track is still silent when
// it is told to leave, and it must be stopped all the same.
TEST_F(AudioFixture, SwitchingBackWithIsNewStopsTheLobbyTrack) {
  auto a = make();
  a->PlayMusic2(Sounds::kLobbySong, false);
  a->PlayMusic2(Sounds::kMainTheme, true);
  run(*a, 1.0f);
  EXPECT_THAT(out.clipsOf(Op::StopMusic), ElementsAre("audio/PS_BGM_LobbySong"));
  EXPECT_THAT(out.clipsOf(Op::PauseMusic), IsEmpty());
  EXPECT_TRUE(out.isMusicPlaying(kMain));
  EXPECT_FALSE(out.isMusicPlaying(kLobby));
  EXPECT_TRUE(a->isMusicPlaying(Sounds::kMainTheme));
  EXPECT_FALSE(a->isMusicPlaying(Sounds::kLobbySong));
}

TEST_F(AudioFixture, SameTrackAtFullVolumeDoesNothingAtZeroFadesBackIn) {
  auto a = make();
  a->PlayMusic2(Sounds::kMainTheme, true);
  out.clearCalls();
  a->PlayMusic2(Sounds::kMainTheme, true);
  // The call list has to stay empty through a second of updates too, which shows that the repeated
  // request started no fade.
  run(*a, 1.0f);
  EXPECT_THAT(out.calls(), IsEmpty());

  prefs.setFloat("MusicVolume", 0.0f);
  a->musicVolumeChanged();
  EXPECT_FLOAT_EQ(a->musicChannelVolume(0), 0.0f);
  // At volume 0 the same request is no longer ignored: the track fades up to its entry volume of
  // 0.8, although the stored music factor is still 0.
  a->PlayMusic2(Sounds::kMainTheme, false);
  run(*a, 0.75f);
  EXPECT_NEAR(a->musicChannelVolume(0), 0.8f, 1e-4);
}

TEST_F(AudioFixture, StopMusicFadesOutAndStopsAndTheTrackCanComeBackAudibly) {
  auto a = make();
  a->PlayMusic2(Sounds::kMainTheme, true);
  a->StopMusic();
  // The flag drops at once, while the channel itself is stopped only when the fade has run its
  // 0.75 s.
  EXPECT_FALSE(a->shouldPlayMusic());
  run(*a, 0.75f);
  EXPECT_THAT(out.clipsOf(Op::StopMusic), ElementsAre("audio/PS_BGM_MainTheme"));
  EXPECT_FLOAT_EQ(a->musicChannelVolume(0), 0.0f);

  // The stop left the channel at volume 0, so starting the same track again has to raise the
  // volume as well as play it, or it would run unheard.
  a->PlayMusic2(Sounds::kMainTheme, true);  // back to the menu after a match
  run(*a, 1.0f);
  EXPECT_TRUE(out.isMusicPlaying(kMain));
  EXPECT_NEAR(a->musicChannelVolume(0), 0.8f, 1e-4);
}

TEST_F(AudioFixture, SwitchingBackDuringAFadeOutKeepsTheTrackPlaying) {
  auto a = make();
  a->PlayMusic2(Sounds::kMainTheme, true);
  a->PlayMusic2(Sounds::kLobbySong, false);
  run(*a, 0.3f);
  // At 0.3 s the main theme's fade-out has 0.45 s left. The switch back has to cancel the pause
  // waiting at its end, otherwise the following second of updates would silence the track just
  // asked for.
  a->PlayMusic2(Sounds::kMainTheme, true);  // before Main's fade-out would have paused it
  run(*a, 1.0f);
  EXPECT_TRUE(out.isMusicPlaying(kMain));
  EXPECT_THAT(out.clipsOf(Op::PauseMusic), IsEmpty());
  EXPECT_NEAR(a->musicChannelVolume(0), 0.8f, 1e-4);
  EXPECT_FALSE(out.isMusicPlaying(kLobby));
}

TEST_F(AudioFixture, UnknownTrackIsLoggedAndChangesNothing) {
  auto a = make();
  a->PlayMusic2(Sounds::kMainTheme, true);
  out.clearCalls();
  a->PlayMusic2(Sounds::kYouLose, true);  // declared, but not in this playlist
  // The updates show that the refused request did not start a fade on the current track either.
  run(*a, 1.0f);
  EXPECT_EQ(a->getSongName(), "PS_BGM_MainTheme");
  EXPECT_THAT(out.calls(), IsEmpty());
  EXPECT_THAT(log, ElementsAre("Unable to play music PS_UI_YouLose"));
}

TEST_F(AudioFixture, VolumeChangesReapplyTheFactors) {
  auto a = make();
  out.clearCalls();
  prefs.setFloat("EffectsVolume", 0.5f);
  a->effectVolumeChanged();
  // Two volume changes come first and the preview last, so the click is heard at the new level.
  ASSERT_EQ(out.calls().size(), 3u);
  EXPECT_FLOAT_EQ(out.volumeOf(0), 0.5f);
  EXPECT_FLOAT_EQ(out.volumeOf(1), 0.4f);
  EXPECT_EQ(out.calls()[2].op, Op::PlayEffect);  // a preview of the new level
  EXPECT_EQ(out.calls()[2].clip, "audio/PS_UI_Button_Click");

  prefs.setFloat("MusicVolume", 0.5f);
  a->musicVolumeChanged();
  // Every track takes the first entry's volume.
  EXPECT_FLOAT_EQ(a->musicChannelVolume(0), 0.4f);
  // The lobby track's own 0.6 would give 0.3. Reapplying the factor uses the first entry's 0.8 for
  // it as well, unlike construction, which gives each channel its own volume.
  EXPECT_FLOAT_EQ(a->musicChannelVolume(1), 0.4f);
}

}  // namespace
}  // namespace kop::ui
