// Voice between two headless kopratu processes through kopratu-server's relay, driven by scripts alone:
// ANNA's microphone speaks a tone (`voice tone on`), BEN hears it, and BEN's mute of ANNA's lobby slot
// silences her for him.
#include "scripted_run.h"

namespace kop::e2e {
namespace {

class HeadlessVoiceEndToEnd : public ScriptedRun {
 protected:
  void SetUp() override {
    startServerIn("kop-headless-voice-e2e", {"--voice-port", std::to_string(freePort(SOCK_DGRAM))});
  }
  nlohmann::json voiceIn(const std::string& file) const { return dump(file)["voice"]; }
};

TEST_F(HeadlessVoiceEndToEnd, AsToneReachesBAndBsMuteOfHerSlotSilencesIt) {
  // ANNA speaks from the moment her avatar is in the channel, and stays until the test ends.
  auto& anna = client("anna",
                      "nick ANNA\nroom create VOICEROOM 4\nspawn robber\n"
                      "call AvatarVoice.VoiceMuteSelfOff\nvoice tone on\n"
                      "until voice.channel == \"connected\" 20\ndump " +
                          path("anna_in.json") + "\nuntil voice.participants.length == 2 30\nwait 30\n");
  ASSERT_TRUE(waitForFile("anna_in.json", 40)) << anna.output();
  auto& ben = client("ben",
                     "nick BEN\nroom join VOICEROOM\nspawn police\ncall AvatarVoice.VoiceHearingOn\n"
                     "until voice.heard.ANNA.loudFrames > 25 20\ndump " +
                         path("ben_heard.json") + "\ncall GameManager.MuteSlot Robber 0\nwait 1\ndump " +
                         path("ben_muted.json") + "\nwait 1.5\ndump " + path("ben_later.json") + "\n");
  ASSERT_EQ(ben.wait(90), 0) << ben.output() << anna.output();

  const auto annaIn = voiceIn("anna_in.json");
  EXPECT_EQ(annaIn["tone"], true);
  EXPECT_FALSE(annaIn["inputMuted"].get<bool>());

  const auto heard = voiceIn("ben_heard.json");
  EXPECT_EQ(heard["channel"], "connected");
  EXPECT_GT(heard["heard"]["ANNA"]["loudFrames"].get<int>(), 25) << heard.dump(1);
  EXPECT_GT(heard["heard"]["ANNA"]["level"].get<double>(), 0.05) << "a tone, not silence";
  EXPECT_EQ(heard["framesSent"], 0) << "BEN's microphone stays muted";

  const auto muted = voiceIn("ben_muted.json"), later = voiceIn("ben_later.json");
  bool annaMuted = false;
  for (const auto& p : later["participants"])
    if (p["name"] == "ANNA") annaMuted = p["locallyMuted"].get<bool>();
  EXPECT_TRUE(annaMuted) << later.dump(1);
  // What was on its way when the mute came has played out within the second; after it, nothing of ANNA.
  EXPECT_EQ(later["heard"]["ANNA"]["frames"], muted["heard"]["ANNA"]["frames"]) << later.dump(1);
  EXPECT_EQ(later["hearing"], true) << "a mute of one, not hearing off";
}

}  // namespace
}  // namespace kop::e2e
