// The voice chat inside a room, through the real voice service and relay: the owner's avatar joins the room's
// channel, its buttons switch the microphone and hearing, and a lobby slot mutes one player locally.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <map>
#include <memory>

#include "avatar/avatar_operations.h"
#include "avatar/avatar_voice.h"
#include "comms/voice_service.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/match_operations.h"
#include "match_cluster.h"
#include "net/service/voice_token.h"
#include "support/in_process_voice_relay.h"
#include "support/recording_voice_playback.h"
#include "support/tone_capture.h"
#include "ui/preference_access.h"
#include "ui/preference_keys.h"

namespace kop::match::test {
namespace {

constexpr int kRelayPort = 7351;
constexpr const char* kGroup = "CanvasRoot/SafeAreaUI/ControllerGroup/";

struct VoiceDevices {
  std::unique_ptr<kop::test::ToneCapture> mic;
  kop::test::RecordingVoicePlayback speaker;
};

class VoiceHooksTest : public ::testing::Test {
 protected:
  VoiceHooksTest()
      : signer(
            std::make_shared<net::VoiceTokenSigner>("0123456789abcdefghijklmnopqrstuv", 90, [this] { return now(); })),
        relay(*signer, [this] { return now(); }),
        cluster(hubWithVoice()) {
    cluster.adjustDef = [this](client::ClientContextDef& def) {
      auto& dev = devices[def.nickname];
      dev = std::make_unique<VoiceDevices>();
      dev->mic =
          std::make_unique<kop::test::ToneCapture>(440.0 + 110.0 * double(devices.size()), [this] { return now(); });
      def.makeVoice = [this, d = dev.get()](client::ClientContext& c) -> std::unique_ptr<platform::VoiceChat> {
        comms::VoiceServiceDef v;
        v.network = &c.net();
        v.connectRelay = [this](int port) {
          EXPECT_EQ(port, kRelayPort);
          return relay.connect();
        };
        v.capture = d->mic.get();
        v.playback = &d->speaker;
        v.logger = c.logger();
        return std::make_unique<comms::VoiceService>(std::move(v));
      };
    };
  }

  net::LocalHubDef hubWithVoice() {
    net::LocalHubDef def;
    def.service.voicePort = kRelayPort;
    def.service.voiceTokens = signer;
    return def;
  }
  double now() const { return cluster.now(); }

  // Players in one room, each on a side (robbers first), all connected to the room's channel.
  std::vector<client::ClientContext*> enter(std::vector<std::string> names) {
    std::vector<client::ClientContext*> out;
    for (const auto& n : names) out.push_back(&cluster.add(n));
    EXPECT_TRUE(cluster.create(*out[0]));
    for (size_t i = 1; i < out.size(); ++i) EXPECT_TRUE(cluster.join(*out[i]));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NE(cluster.take(*out[i], i % 2 == 1), nullptr);
    EXPECT_TRUE(cluster.until(
        [&] {
          for (auto* c : out)
            if (!c->voice().inChannel()) return false;
          return true;
        },
        10));
    return out;
  }
  static bool visible(client::ClientContext& c, const std::string& button) {
    auto* n = c.world().ui().find(kGroup + button);
    return n && n->visible();
  }
  static void press(client::ClientContext& c, engine::OperationName op, engine::OpArgs args = {}) {
    ASSERT_TRUE(c.world().ops().invoke(op, args)) << op.text();
  }
  // Everyone's microphone live and hearing on, then a second of talk after what was on its way played out.
  void talkAndListen(const std::vector<client::ClientContext*>& players) {
    for (auto* c : players) {
      press(*c, avatar::ops::kAvatarVoiceVoiceMuteSelfOff);
      press(*c, avatar::ops::kAvatarVoiceVoiceHearingOn);
    }
    cluster.run(0.2);
    clearSpeakers();
  }
  void clearSpeakers() {
    for (auto& [name, d] : devices) d->speaker.clear();
  }
  // The lobby slot on `c` whose name label shows `name`.
  static ButtonAvatar* slotOf(client::ClientContext& c, const std::string& name) {
    for (E_Team side : {E_Team::ROBBER, E_Team::POLICE})
      for (int i = 0; auto* slot = MatchCluster::gm(c)->slotAt(side, i); ++i)
        if (slot->nameText() == name) return slot;
    return nullptr;
  }
  int heard(const std::string& listener, const std::string& talker) {
    return devices[listener]->speaker.audibleFrom(talker);
  }

  std::map<std::string, std::unique_ptr<VoiceDevices>> devices;  // outlive the clients
  std::shared_ptr<net::VoiceTokenSigner> signer;
  kop::test::InProcessVoiceRelay relay;
  MatchCluster cluster;
};

TEST_F(VoiceHooksTest, TakingASideJoinsTheRoomsChannelWithTheStoredChoicesAndTheButtonsSwitchThem) {
  auto p = enter({"ANNA", "BEN"});
  auto& a = *p[0];
  auto& b = *p[1];
  // Nobody signed in before the map: the avatar signed in under its name label and joined the room's channel.
  cluster.run(0.2);  // each learns of the other's arrival
  EXPECT_EQ(relay.relay().channelCount(), 1u);
  EXPECT_EQ(relay.relay().memberCount(), 2u);
  ASSERT_EQ(a.voice().participants().size(), 2u);
  // First run: microphone muted and hearing off, without storing either; one button of each pair shows.
  for (auto* c : p) {
    EXPECT_TRUE(c->voice().isInputMuted());
    EXPECT_FALSE(c->voice().isHearing());
    EXPECT_FALSE(c->uiPrefs().hasKey(ui::prefs::kVoiceMuteSelf.key));
    EXPECT_TRUE(visible(*c, "HearingOn") && !visible(*c, "HearingOff"));
    EXPECT_TRUE(visible(*c, "VoiceOff") && !visible(*c, "VoiceOn"));
  }
  cluster.run(1);
  EXPECT_EQ(heard("BEN", "ANNA"), 0);

  press(a, avatar::ops::kAvatarVoiceVoiceMuteSelfOff);
  press(b, avatar::ops::kAvatarVoiceVoiceHearingOn);
  EXPECT_TRUE(visible(a, "VoiceOn") && !visible(a, "VoiceOff"));
  EXPECT_TRUE(visible(b, "HearingOff") && !visible(b, "HearingOn"));
  EXPECT_EQ(a.uiPrefs().getString(ui::prefs::kVoiceMuteSelf.key), "false");
  EXPECT_EQ(b.uiPrefs().getString(ui::prefs::kVoiceHearing.key), "true");
  cluster.run(0.5);
  EXPECT_GE(heard("BEN", "ANNA"), 20);
  EXPECT_EQ(heard("ANNA", "BEN"), 0);  // Ben's microphone stays muted
  // Ben's slot for Anna shows her talking while he hears.
  auto* annaSlot = slotOf(b, "ANNA");
  ASSERT_NE(annaSlot, nullptr);
  EXPECT_TRUE(annaSlot->part("TalkingIcon")->visible());

  // Swapping sides re-spawns Ben's avatar in the channel he is in: his buttons show his choices again.
  press(b, ops::kGameManagerOpenSlot, {"Robber", "1"});
  press(b, ops::kGameManagerSwapSlot, {"Robber", "1"});
  ASSERT_TRUE(cluster.until([&] { return slotOf(a, "BEN") && slotOf(a, "BEN")->side() == E_Team::ROBBER; }, 3));
  EXPECT_TRUE(visible(b, "HearingOff") && !visible(b, "HearingOn"));
  EXPECT_TRUE(visible(b, "VoiceOff") && !visible(b, "VoiceOn"));
  EXPECT_TRUE(b.voice().inChannel());

  // The channel drops and comes back: the stored choices apply again.
  b.voice().leaveChannel();
  cluster.run(0.1);
  auto* voice = b.world().findComponents<avatar::AvatarVoice>().front();
  voice->RejoinVoice();
  ASSERT_TRUE(cluster.until([&] { return b.voice().inChannel(); }, 3));
  EXPECT_TRUE(b.voice().isHearing());
}

TEST_F(VoiceHooksTest, ASlotsMuteSilencesThatPlayerForThatListenerOnlyAndHearingOffSilencesEveryone) {
  auto p = enter({"ANNA", "BEN", "CARA"});
  auto& b = *p[1];
  talkAndListen(p);

  // Anna holds the first robber place; Ben mutes her from it.
  press(b, ops::kGameManagerMuteSlot, {"Robber", "0"});
  cluster.run(0.3);
  clearSpeakers();
  cluster.run(0.5);
  EXPECT_EQ(heard("BEN", "ANNA"), 0);
  EXPECT_GE(heard("BEN", "CARA"), 20);
  EXPECT_GE(heard("CARA", "ANNA"), 20);
  // The slot offers the unmute, also after the lobby redrew its slots.
  MatchCluster::gm(b)->UpdateAvatarSlot(0);
  press(b, ops::kGameManagerOpenSlot, {"Robber", "0"});
  EXPECT_TRUE(MatchCluster::gm(b)->slotAt(E_Team::ROBBER, 0)->part("OptionGroup/Unmute")->visible());
  EXPECT_FALSE(MatchCluster::gm(b)->slotAt(E_Team::ROBBER, 0)->part("OptionGroup/Mute")->visible());
  press(b, ops::kGameManagerOpenSlot, {"Robber", "0"});  // closes it again

  // Hearing off at Ben: nobody reaches him, the others still hear each other, and Cara's slot stops showing
  // her talking.
  auto* caraSlot = slotOf(b, "CARA");
  ASSERT_NE(caraSlot, nullptr);
  EXPECT_TRUE(caraSlot->part("TalkingIcon")->visible());
  EXPECT_FALSE(slotOf(b, "ANNA")->part("TalkingIcon")->visible());  // muted at Ben
  press(b, avatar::ops::kAvatarVoiceVoiceHearingOff);
  cluster.run(0.3);
  clearSpeakers();
  cluster.run(0.5);
  EXPECT_EQ(devices["BEN"]->speaker.audibleTotal(), 0);
  EXPECT_FALSE(caraSlot->part("TalkingIcon")->visible());
  EXPECT_GE(heard("CARA", "ANNA"), 20);
  EXPECT_GE(heard("ANNA", "CARA"), 20);
}

// A client built without voice (the in-process runs, the headless clients beside a graphical one) has no
// channel to join: its avatars skip the join with a note, not a warning per player, and keep their buttons.
TEST(VoiceWithoutAService, AvatarsSkipTheChannelWithoutAWarning) {
  MatchCluster cluster;
  cluster.adjustDef = [](client::ClientContextDef& def) { def.voice.reset(); };  // the context's default
  std::vector<client::ClientContext*> players;
  std::vector<std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>> logs;
  for (const char* name : {"ANNA", "BEN", "CARA", "DAN"}) {
    players.push_back(&cluster.add(name));
    logs.push_back(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4000));
    players.back()->logger()->sinks().push_back(logs.back());
    players.back()->logger()->set_level(spdlog::level::info);
  }
  auto shown = [](client::ClientContext& c, const std::string& button) {
    auto* n = c.world().ui().find(kGroup + button);
    return n && n->visible();
  };
  ASSERT_TRUE(cluster.create(*players[0]));
  for (size_t i = 1; i < players.size(); ++i) ASSERT_TRUE(cluster.join(*players[i]));
  for (size_t i = 0; i < players.size(); ++i) ASSERT_NE(cluster.take(*players[i], i % 2 == 1), nullptr);
  cluster.run(6);  // past the avatar's retries
  for (size_t i = 0; i < players.size(); ++i) {
    SCOPED_TRACE(players[i]->nickname());
    int skipped = 0;
    for (const auto& line : logs[i]->last_formatted()) {
      EXPECT_EQ(line.find("could not be joined"), std::string::npos) << line;
      skipped += line.find("no voice service: voice channel") != std::string::npos;
    }
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(players[i]->voice().channelState(), platform::VoiceChannelState::None);
    EXPECT_TRUE(shown(*players[i], "HearingOn"));
    EXPECT_TRUE(shown(*players[i], "VoiceOff"));
  }
}

}  // namespace
}  // namespace kop::match::test
