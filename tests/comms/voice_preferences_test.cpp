// The game's voice actions and the two preferences they keep, on a real service in a real channel.
#include <gtest/gtest.h>

#include "comms/voice_chat_manager.h"
#include "ui/memory_preferences.h"
#include "ui/preference_keys.h"
#include "voice_fixture.h"

namespace kop::test {
namespace {

using ui::prefs::kVoiceHearing;
using ui::prefs::kVoiceMuteSelf;

// Absence and a wrong value differ for the microphone: a missing key means muted, while "yes" is
// present but not "true" and so means unmuted. For hearing both come out as off.
TEST(VoicePreferences, AbsentKeysMeanMutedAndNotHearing) {
  const struct {
    const char* muteSelf;  // nullptr: absent
    const char* hearing;
    bool muted, hears;
  } cases[] = {
      {nullptr, nullptr, true, false}, {"true", "true", true, true},  {"false", "false", false, false},
      {"false", "true", false, true},  {"yes", "True", false, false},  // only the exact "true" counts
  };
  for (const auto& c : cases) {
    ui::test::MemoryPreferences prefs;
    if (c.muteSelf) prefs.setString(kVoiceMuteSelf.key, c.muteSelf);
    if (c.hearing) prefs.setString(kVoiceHearing.key, c.hearing);
    EXPECT_EQ(comms::prefersMutedMicrophone(prefs), c.muted) << (c.muteSelf ? c.muteSelf : "absent");
    EXPECT_EQ(comms::prefersHearing(prefs), c.hears) << (c.hearing ? c.hearing : "absent");
  }
}

// Both players sit in the channel of R1, but only BEN talks and listens; ANNA keeps her service's
// starting state, which the first-run test relies on.
class VoiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = &world.add("ANNA");
    b = &world.add("BEN");
    world.createRoom(*a, "R1");
    world.joinRoom(*b, "R1");
    world.joinChannel(*a);
    world.joinChannel(*b);
    world.talkAndListen(*b);
  }
  VoiceWorld world;
  VoicePlayer *a = nullptr, *b = nullptr;
  ui::test::MemoryPreferences prefs;
};

TEST_F(VoiceManagerTest, FirstRunIsMutedAndDeafAndWritesNothing) {
  comms::VoiceChatManager manager(*a->voice, prefs, nullptr);
  manager.ApplyPreferences();
  EXPECT_TRUE(a->voice->isInputMuted());
  EXPECT_FALSE(a->voice->isHearing());
  EXPECT_FALSE(prefs.hasKey(kVoiceMuteSelf.key));  // muting a muted microphone stores nothing
  // Hearing differs from the microphone here: applying the absent preference does store a value.
  EXPECT_EQ(prefs.getString(kVoiceHearing.key), "false");
}

TEST_F(VoiceManagerTest, UnmuteAndHearingSurviveIntoTheNextRoom) {
  {
    // The manager is gone before the keys are read, so what the checks find lives in the
    // preferences alone.
    comms::VoiceChatManager manager(*a->voice, prefs, nullptr);
    manager.MuteSelfOff();
    manager.HearingAllOn();
  }
  EXPECT_EQ(prefs.getString(kVoiceMuteSelf.key), "false");
  EXPECT_EQ(prefs.getString(kVoiceHearing.key), "true");
  // CARL is in no room, so the stored choices must take effect on the service before any channel
  // is joined.
  auto& carl = world.add("CARL");  // a fresh service, as in the next run
  comms::VoiceChatManager next(*carl.voice, prefs, nullptr);
  next.ApplyPreferences();
  EXPECT_FALSE(carl.voice->isInputMuted());
  EXPECT_TRUE(carl.voice->isHearing());
}

TEST_F(VoiceManagerTest, MutingFromTheSlotNeedsThePlayerInTheChannel) {
  comms::VoiceChatManager manager(*b->voice, prefs, nullptr);
  EXPECT_FALSE(manager.MuteOther("NOBODY"));
  EXPECT_FALSE(manager.MuteOther("BEN"));  // oneself
  EXPECT_TRUE(manager.MuteOther("ANNA"));
  // ANNA starts talking only after she is muted, so no earlier sound of hers can spoil the exact
  // zero below.
  world.talkAndListen(*a);
  world.run(0.5);
  EXPECT_EQ(b->speaker.audibleFrom("ANNA"), 0);
  // Hearing off and on again keeps the slot's mute.
  manager.HearingAllOff();
  manager.HearingAllOn();
  world.run(0.5);
  EXPECT_EQ(b->speaker.audibleFrom("ANNA"), 0);
  EXPECT_TRUE(manager.UnmuteOther("ANNA"));
  world.run(0.5);
  // Half a second holds about 25 frames of 20 ms; asking for 20 leaves some slack after the
  // unmute.
  EXPECT_GE(b->speaker.audibleFrom("ANNA"), 20);
}

}  // namespace
}  // namespace kop::test
