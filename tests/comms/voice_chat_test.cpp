// Synthetic speech through the relay: three players in one room, each speaking a tone.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "net/service/voice_wire.h"
#include "voice_fixture.h"

namespace kop::test {
namespace {

using platform::VoiceChannelState;

class VoiceChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = &world.add("ANNA");
    b = &world.add("BEN");
    c = &world.add("CARA");
    world.createRoom(*a, "R1");
    world.joinRoom(*b, "R1");
    world.joinRoom(*c, "R1");
    for (auto* p : {a, b, c}) {
      world.joinChannel(*p);
      world.talkAndListen(*p);
    }
    world.run(0.1);
    for (auto* p : {a, b, c}) p->speaker.clear();
  }
  // Half a second of everyone talking.
  void talk() { world.run(0.5); }

  VoiceWorld world;
  VoicePlayer *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(VoiceChatTest, EachHearsTheOthersButNotThemselves) {
  talk();
  // 25 frames were spoken; the jitter buffer holds back two of them.
  for (auto* listener : {a, b, c})
    for (auto* talker : {a, b, c}) {
      if (listener == talker)
        EXPECT_EQ(listener->speaker.audibleFrom(talker->name), 0) << listener->name;
      else
        EXPECT_GE(listener->speaker.audibleFrom(talker->name), 20) << listener->name << " hearing " << talker->name;
    }
  EXPECT_EQ(world.relay.relay().channelCount(), 1u);
  EXPECT_EQ(world.relay.relay().memberCount(), 3u);
}

TEST_F(VoiceChatTest, LocalMuteSilencesOneSpeakerForOneListenerOnly) {
  b->voice->muteParticipant("ANNA");
  talk();
  EXPECT_EQ(b->speaker.audibleFrom("ANNA"), 0);
  EXPECT_GE(b->speaker.audibleFrom("CARA"), 20);
  EXPECT_GE(c->speaker.audibleFrom("ANNA"), 20);

  b->voice->unmuteParticipant("ANNA");
  talk();
  EXPECT_GE(b->speaker.audibleFrom("ANNA"), 20);
}

TEST_F(VoiceChatTest, MutedMicrophoneSendsNothing) {
  const auto sentBefore = a->voice->framesSent();
  a->voice->setInputMuted(true);
  world.run(0.1);  // what was already on its way plays out
  for (auto* p : {b, c}) p->speaker.clear();
  talk();
  EXPECT_EQ(a->voice->framesSent(), sentBefore);
  EXPECT_EQ(b->speaker.audibleFrom("ANNA"), 0);
  EXPECT_EQ(c->speaker.audibleFrom("ANNA"), 0);
  EXPECT_GE(b->speaker.audibleFrom("CARA"), 20);
  EXPECT_FALSE(a->mic->active);
}

TEST_F(VoiceChatTest, HearingOffSilencesEveryoneAtThatListenerAlsoLateJoiners) {
  b->voice->setHearing(false);
  auto& dan = world.add("DAN");
  world.joinRoom(dan, "R1");
  world.joinChannel(dan);
  world.talkAndListen(dan);
  talk();
  EXPECT_EQ(b->speaker.audibleTotal(), 0);
  EXPECT_GE(c->speaker.audibleFrom("BEN"), 20);  // B still talks
  EXPECT_GE(c->speaker.audibleFrom("DAN"), 20);
}

TEST_F(VoiceChatTest, LateJoinerHearsTheOthersAndIsHeard) {
  auto& dan = world.add("DAN");
  world.joinRoom(dan, "R1");
  world.joinChannel(dan);
  world.talkAndListen(dan);
  std::vector<std::string> names;
  for (const auto& p : dan.voice->participants()) names.push_back(p.name + (p.isSelf ? "*" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"DAN*", "ANNA", "BEN", "CARA"}));
  talk();
  EXPECT_GE(dan.speaker.audibleFrom("ANNA"), 20);
  EXPECT_GE(dan.speaker.audibleFrom("CARA"), 20);
  EXPECT_GE(a->speaker.audibleFrom("DAN"), 20);
}

TEST_F(VoiceChatTest, LeavingTheRoomLeavesTheChannel) {
  ASSERT_TRUE(c->net->leaveRoom());
  ASSERT_TRUE(world.runUntil([&] { return c->voice->channelState() == VoiceChannelState::Disconnected; }, 1));
  EXPECT_FALSE(c->net->inRoom());
  world.run(0.1);
  a->speaker.clear();
  EXPECT_EQ(world.relay.relay().memberCount(), 2u);
  EXPECT_EQ(a->voice->participants().size(), 2u);  // A and B
  talk();
  EXPECT_EQ(c->speaker.audibleTotal(), 0);
  EXPECT_EQ(a->speaker.audibleFrom("CARA"), 0);
  EXPECT_GE(a->speaker.audibleFrom("BEN"), 20);
}

TEST_F(VoiceChatTest, AnotherRoomIsAnotherChannel) {
  auto& eve = world.add("EVE");
  world.createRoom(eve, "R2");
  world.joinChannel(eve);
  world.talkAndListen(eve);
  talk();
  EXPECT_EQ(eve.speaker.audibleTotal(), 0);
  EXPECT_EQ(a->speaker.audibleFrom("EVE"), 0);
  EXPECT_EQ(world.relay.relay().channelCount(), 2u);
  // Nor can it name the other room's channel while it is not in that room.
  EXPECT_FALSE(eve.voice->joinChannel("R1"));
}

TEST(VoiceChannel, NoTokenOutsideARoomAndNoChannelWithoutSignIn) {
  VoiceWorld world;
  auto& p = world.add("ANNA");
  EXPECT_FALSE(p.net->requestVoiceToken());
  EXPECT_FALSE(p.voice->joinChannel("R1"));
  world.createRoom(p, "R1");
  comms::VoiceServiceDef def;
  def.network = p.net.get();
  def.connectRelay = [&](int) { return world.relay.connect(); };
  comms::VoiceService unsigned_(std::move(def));
  EXPECT_FALSE(unsigned_.joinChannel("R1"));
}

TEST(VoiceChannel, ServerWithoutRelayGrantsNothingAndTheJoinGivesUpInsteadOfConnectingForever) {
  net::LocalHub hub;  // no voice settings
  net::RoomClient client(hub.createEndpoint());
  struct Grants : net::NetworkListener {
    int count = 0;
    void onVoiceGrant(const net::VoiceGrant&) override { ++count; }
  } grants;
  client.addListener(&grants);
  comms::VoiceServiceDef def;
  def.network = &client;
  def.connectRelay = [](int) -> std::unique_ptr<net::ClientTransport> {
    ADD_FAILURE() << "no grant, so no relay to connect to";
    return nullptr;
  };
  def.logger = std::make_shared<spdlog::logger>("no-relay");
  comms::VoiceService voice(std::move(def));
  struct Channel : platform::VoiceEvents {
    std::vector<std::string> reasons;
    void onChannelStateChanged(VoiceChannelState state, const std::string&, const std::string& reason) override {
      if (state == VoiceChannelState::Disconnected) reasons.push_back(reason);
    }
  } channel;
  voice.addEvents(&channel);
  double now = 0;
  auto step = [&] {
    now += 0.01;
    client.service(now);
    voice.service(now + 100);  // the voice service's caller may count from another zero
    hub.advance(now);
  };
  auto runFor = [&](double seconds) {
    for (double end = now + seconds; now < end;) step();
  };
  ASSERT_TRUE(client.connect("app", "eu", "1.0"));
  voice.login("ANNA");
  for (double end = now + 2; client.state() != net::ClientState::OnMaster && now < end;) step();
  ASSERT_TRUE(client.createRoom("R1", {}));
  for (double end = now + 2; !client.inRoom() && now < end;) step();
  ASSERT_TRUE(voice.isLoggedIn());

  ASSERT_TRUE(voice.joinChannel("R1"));
  runFor(9.5);
  EXPECT_EQ(grants.count, 0);
  EXPECT_EQ(voice.channelState(), VoiceChannelState::Connecting);
  EXPECT_TRUE(channel.reasons.empty());
  runFor(1);
  EXPECT_EQ(voice.channelState(), VoiceChannelState::Disconnected);
  EXPECT_EQ(channel.reasons, std::vector<std::string>{"no answer from the voice service"});
  EXPECT_TRUE(client.isConnected());
  // Nothing is stuck: the next set-up may ask again.
  EXPECT_TRUE(voice.joinChannel("R1"));
  EXPECT_EQ(voice.channelState(), VoiceChannelState::Connecting);
  voice.removeEvents(&channel);
}

}  // namespace
}  // namespace kop::test
