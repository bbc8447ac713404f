/*
 * Runs SoundFX on a real AudioManager whose output is a recorder, then checks which clips were
 * played and which ranges were asked of the random source. The fixture's draw callback notes each
 * request and answers with drawResult, so a test picks the "random" index itself. Every sound is
 * named like its clip, so played() compares directly with the names in the lists.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "memory_preferences.h"
#include "support/recording_audio_output.h"
#include "ui/sound_fx.h"

namespace kop::ui {
namespace {

using economy::Sound;
using Op = kop::test::RecordingAudioOutput::Op;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct SoundFxFixture : ::testing::Test {
  static std::unique_ptr<AudioManager> makeAudio(kop::test::RecordingAudioOutput& out, test::MemoryPreferences& prefs) {
    std::vector<Sound> list;
    for (const char* n : {"A", "B", "C", "Step1", "Step2"}) {
      Sound s;
      s.name = n;
      s.clip = n;
      list.push_back(s);
    }
    return std::make_unique<AudioManager>(AudioManagerDef{
        {economy::CatalogList<Sound>(std::move(list))}, {}, out, prefs, nullptr, [](std::string_view) {}});
  }
  SoundFxFixture() {
    // Drops any calls recorded while the members were being built.
    out.clearCalls();
    fx.soundLists = {"A", "B", "C"};
    fx.footstepsLists = {"Step1", "Step2"};
  }
  std::vector<std::string> played() const { return out.clipsOf(Op::PlayEffect); }

  kop::test::RecordingAudioOutput out;
  test::MemoryPreferences prefs;
  // Declaration order matters: out and prefs must exist before makeAudio uses them, and audio
  // before fx takes its pointer.
  std::unique_ptr<AudioManager> audio = makeAudio(out, prefs);
  std::vector<std::pair<int, int>> draws;
  int drawResult = 0;
  SoundFX fx{audio.get(),
             [this](int lo, int hi) {
               draws.emplace_back(lo, hi);
               return drawResult;
             },
             [](std::string_view) {}};
};

TEST_F(SoundFxFixture, OnCreatedPlaysAllOneAtRandomOrTheChosenIndex) {
  // Assigning a new SoundFX also discards the fixture's lists, hence the refill below.
  fx = SoundFX(
      audio.get(),
      [this](int lo, int hi) {
        draws.emplace_back(lo, hi);
        return 2;
      },
      [](std::string_view) {});
  fx.soundLists = {"A", "B", "C"};
  fx.onCreated();  // playOnAwake off
  EXPECT_THAT(played(), IsEmpty());

  fx.playOnAwake = true;
  fx.soundIndex = 1;
  fx.onCreated();
  fx.enableRandom = true;
  fx.onCreated();
  fx.playAll = true;
  fx.onCreated();
  // In call order: index 1 gives B, the draw of 2 gives C, then playAll gives A, B, C. The random
  // flag is still on by then, yet only one draw is recorded, so playAll goes first.
  EXPECT_THAT(played(), ElementsAre("B", "C", "A", "B", "C"));
  EXPECT_THAT(draws, ElementsAre(std::pair{0, 3}));
}

TEST_F(SoundFxFixture, RandomRangeIncludesBothEnds) {
  fx.startIndex = 1;
  fx.endIndex = 2;
  drawResult = 2;
  fx.EffectSFXRandom();
  // endIndex 2 is included while the callback's upper bound is not, so the request is 1 to 3.
  EXPECT_THAT(draws, ElementsAre(std::pair{1, 3}));
  EXPECT_THAT(played(), ElementsAre("C"));
}

TEST_F(SoundFxFixture, FootstepsSoundOnlyForTheLocalPlayer) {
  drawResult = 1;
  fx.Footstep(false);
  fx.Footstep(true);
  EXPECT_THAT(played(), ElementsAre("Step2"));
  // A single draw for two calls: the remote player's step asks for no random number either.
  EXPECT_THAT(draws, ElementsAre(std::pair{0, 2}));
}

TEST_F(SoundFxFixture, NothingHappensWithoutSoundsOrAudioOrForABadIndex) {
  // The list has three entries, so 3 is the first index past its end.
  fx.EffectSFX(3);
  fx.EffectSFX(-1);
  SoundFX empty(
      audio.get(), [](int, int) { return 0; }, [](std::string_view) {});
  empty.playOnAwake = true;
  empty.onCreated();
  empty.EffectAllSFX();
  empty.Footstep(true);
  SoundFX noAudio(
      nullptr, [](int, int) { return 0; }, [](std::string_view) {});
  noAudio.soundLists = {"A"};
  noAudio.footstepsLists = {"A"};
  noAudio.EffectAllSFX();
  noAudio.EffectSFX(0);
  noAudio.Footstep(true);
  EXPECT_THAT(played(), IsEmpty());
}

}  // namespace
}  // namespace kop::ui
