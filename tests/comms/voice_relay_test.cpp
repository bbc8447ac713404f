// The relay on its own: who gets into a channel and which frames it passes on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "net/service/voice_wire.h"
#include "voice_relay.h"

namespace kop::server {
namespace {

namespace voice = net::voice;

// Keeps what each peer was sent; a batch's frames are kept one by one, as the client unpacks them.
struct Sink : net::ServerSink {
  std::map<net::PeerId, std::vector<voice::ToClient>> got;
  std::map<net::PeerId, std::vector<size_t>> batches;  // frames per datagram
  std::map<net::PeerId, std::vector<size_t>> batchBytes;
  void send(net::PeerId peer, net::wire::Channel, const net::SharedBytes& bytes) override {
    // Decoding with the client's own decoder makes each send a check as well: bytes a client could
    // not read fail the test.
    auto m = voice::decodeToClient(*bytes);
    ASSERT_TRUE(m.has_value());
    if (auto* batch = std::get_if<voice::FrameBatch>(&*m)) {
      batches[peer].push_back(batch->frames.size());
      batchBytes[peer].push_back(bytes->size());
      for (auto& f : batch->frames) got[peer].push_back(f);
      return;
    }
    got[peer].push_back(*m);
  }
  void close(net::PeerId, net::DisconnectCause) override {}
  template <class T>
  int count(net::PeerId peer) const {
    auto it = got.find(peer);
    int n = 0;
    if (it != got.end())
      for (const auto& m : it->second) n += std::holds_alternative<T>(m);
    return n;
  }
  // The newest message of one type, or null if the peer got none. The pointer reaches into the
  // stored vector, so another message to the same peer may invalidate it.
  template <class T>
  const T* last(net::PeerId peer) const {
    auto it = got.find(peer);
    if (it == got.end()) return nullptr;
    for (auto m = it->second.rbegin(); m != it->second.rend(); ++m)
      if (auto* t = std::get_if<T>(&*m)) return t;
    return nullptr;
  }
};

// Runs a real relay against the recording sink on a clock that moves only when a test changes now.
// Peer ids name connections and actors name players in a room, so the two numbers need not match.
class VoiceRelayTest : public ::testing::Test {
 protected:
  // Mints with a signer of its own on the shared clock, so a test can pass a foreign secret; the
  // default one matches the relay's signer.
  std::string token(const std::string& room, int actor, const std::string& name,
                    const std::string& secret = "0123456789abcdefghijklmnopqrstuv") {
    net::VoiceTokenSigner other(secret, 90, [this] { return now; });
    return other.mint({net::voiceChannelOf("app", "eu", room), name, actor, 0});
  }
  // Frames leave at the tick after them; at once with these settings, unless a test uses others.
  void in(net::PeerId peer, const voice::ToRelay& m) {
    relay->messageIn(peer, voice::encode(m), now);
    relay->tick(now);
  }
  // Starts over with an empty relay: connections, members and counters are gone, so call it before
  // the first joined(). The sink keeps what it already holds.
  void use(VoiceRelaySettings settings) { relay = std::make_unique<VoiceRelay>(signer, sink, settings); }
  static VoiceRelaySettings atOnce() {
    VoiceRelaySettings s;
    // With no batching delay a frame is already due at the tick that in() runs at the same
    // instant.
    s.batchSeconds = 0;
    return s;
  }
  net::PeerId joined(const std::string& room, int actor, const std::string& name) {
    net::PeerId peer = nextPeer++;
    relay->peerConnected(peer);
    in(peer, voice::Join{token(room, actor, name)});
    EXPECT_NE(sink.last<voice::Joined>(peer), nullptr) << name;
    return peer;
  }
  // The sequence counter is shared by all talkers of a test, so one talker's numbers can have
  // gaps.
  voice::Frame frame(size_t bytes = 60) { return voice::Frame{seq++, voice::Bytes(bytes, 0x5a)}; }

  double now = 1000;
  // Declared after now, which its clock reads, and before the relay, which is built from it and
  // the sink and is destroyed ahead of both.
  net::VoiceTokenSigner signer{"0123456789abcdefghijklmnopqrstuv", 90, [this] { return now; }};
  Sink sink;
  std::unique_ptr<VoiceRelay> relay = std::make_unique<VoiceRelay>(signer, sink, atOnce());
  net::PeerId nextPeer = 1;
  uint16_t seq = 0;
};

TEST_F(VoiceRelayTest, FramesReachTheOtherMembersOfTheChannelOnly) {
  auto a = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  auto x = joined("R2", 1, "XAVI");
  // ANNA was there first, so she is told of BEN by an announcement, while BEN finds her in the
  // member list of his own reply. XAVI is actor 1 too, but in another room.
  EXPECT_EQ(sink.last<voice::MemberJoined>(a)->member, (voice::Member{2, "BEN"}));
  EXPECT_EQ(sink.last<voice::Joined>(b)->members, (std::vector<voice::Member>{{1, "ANNA"}}));
  in(a, frame());
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 1);
  EXPECT_EQ(sink.last<voice::FrameFrom>(b)->actor, 1);
  EXPECT_EQ(sink.count<voice::FrameFrom>(a), 0);
  EXPECT_EQ(sink.count<voice::FrameFrom>(x), 0);
  EXPECT_EQ(relay->channelCount(), 2u);
}

TEST_F(VoiceRelayTest, BadTokensAreRefusedAndTheirFramesDropped) {
  auto b = joined("R1", 2, "BEN");
  const std::string good = token("R1", 1, "ANNA");
  std::string tampered = good;
  // Flipping the lowest bit of the character after the first dot alters what was signed while the
  // signature stays as it was.
  tampered[good.find('.') + 1] ^= 1;  // a changed channel
  const struct {
    const char* what;
    std::string token;
    const char* reason;
  } cases[] = {
      {"signed with another key", token("R1", 1, "ANNA", "another-secret-another-secret-xx"), "bad signature"},
      {"a field changed", tampered, "bad signature"},
      {"garbage", "not a token", "malformed token"},
      {"empty", "", "malformed token"},
  };
  for (const auto& c : cases) {
    net::PeerId peer = nextPeer++;
    relay->peerConnected(peer);
    in(peer, voice::Join{c.token});
    ASSERT_NE(sink.last<voice::Refused>(peer), nullptr) << c.what;
    EXPECT_EQ(sink.last<voice::Refused>(peer)->reason, c.reason) << c.what;
    // A refused peer is still connected, so its frame reaches the relay and is counted as coming
    // from a non-member: four cases, four drops.
    in(peer, frame());
  }
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 0);
  EXPECT_EQ(relay->counters().dropsNotMember, 4u);
  EXPECT_EQ(relay->counters().refusedJoins, 4u);
  EXPECT_EQ(relay->memberCount(), 1u);
}

TEST_F(VoiceRelayTest, AGenuineTokenWithANameTooLongForTheWireIsRefusedNotAnnouncedUnreadably) {
  auto b = joined("R1", 2, "BEN");
  const std::string longest(voice::kMaxNameBytes, 'N'), tooLong(voice::kMaxNameBytes + 1, 'N');
  // The second pair puts the long text in the room, and so in the channel name, which is refused
  // for the same reason.
  for (const auto& [room, name] : {std::pair{std::string("R1"), tooLong}, std::pair{tooLong, std::string("ANNA")}}) {
    net::PeerId peer = nextPeer++;
    relay->peerConnected(peer);
    in(peer, voice::Join{token(room, 1, name)});  // the sink fails the test on anything a client cannot read
    ASSERT_NE(sink.last<voice::Refused>(peer), nullptr);
    EXPECT_EQ(sink.last<voice::Refused>(peer)->reason, "name too long");
  }
  EXPECT_EQ(sink.count<voice::MemberJoined>(b), 0);
  // The limit is inclusive: a name of exactly kMaxNameBytes gets in and reaches BEN whole.
  joined("R1", 3, longest);
  EXPECT_EQ(sink.last<voice::MemberJoined>(b)->member.nickname, longest);
}

TEST_F(VoiceRelayTest, ATokenExpiresAfterNinetySeconds) {
  const std::string t = token("R1", 1, "ANNA");
  // The same token is tried on both sides of its 90 seconds, at 89 and then at 91.
  now += 89;
  net::PeerId early = nextPeer++;
  relay->peerConnected(early);
  in(early, voice::Join{t});
  EXPECT_NE(sink.last<voice::Joined>(early), nullptr);
  now += 2;
  net::PeerId late = nextPeer++;
  relay->peerConnected(late);
  in(late, voice::Join{t});
  ASSERT_NE(sink.last<voice::Refused>(late), nullptr);
  EXPECT_EQ(sink.last<voice::Refused>(late)->reason, "expired token");
}

TEST_F(VoiceRelayTest, OnePlayerIsOneMember) {
  auto first = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  auto second = joined("R1", 1, "ANNA");  // the same player again, say after a reconnect
  // The newer connection takes over the membership and the older one is told so by a refusal, even
  // though it had joined. Its later frames are dropped, so BEN does not hear ANNA twice.
  EXPECT_NE(sink.last<voice::Refused>(first), nullptr);
  EXPECT_EQ(relay->memberCount(), 2u);
  in(first, frame());
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 0);
  in(second, frame());
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 1);
}

TEST_F(VoiceRelayTest, OversizedAndTooFrequentFramesAreDropped) {
  auto a = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  // The limit is 320 bytes inclusive: one byte more is dropped and counted, the exact size passes.
  in(a, frame(321));
  EXPECT_EQ(relay->counters().dropsOversize, 1u);
  in(a, frame(320));
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 1);
  // A second of real-time speech passes whole...
  for (int i = 0; i < 50; ++i) {
    now += 0.02;
    in(a, frame());
  }
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 51);
  EXPECT_EQ(relay->counters().dropsRate, 0u);
  // ...a flood of 100 frames at one instant does not.
  for (int i = 0; i < 100; ++i) in(a, frame());
  // The 51 are the 320-byte frame and the 50 spoken ones. At most 10 of the flood may slip through
  // as a burst, which leaves at least 90 of the 100 dropped.
  EXPECT_LE(sink.count<voice::FrameFrom>(b), 51 + 10);
  EXPECT_GE(relay->counters().dropsRate, 90u);
}

TEST_F(VoiceRelayTest, AConnectionJoiningInALoopIsRefusedPastItsJoinRate) {
  auto listener = joined("R1", 2, "BEN");
  net::PeerId churner = nextPeer++;
  relay->peerConnected(churner);
  const std::string ticket = token("R1", 1, "ANNA");
  for (int i = 0; i < 20; ++i) {
    in(churner, voice::Join{ticket});
    in(churner, voice::Leave{});
  }
  // The burst passes, the rest is refused and never announced to the channel.
  EXPECT_EQ(sink.count<voice::MemberJoined>(listener), 4);
  // Twenty rounds split into 4 joins that pass and 16 that are refused. The Leave in each round
  // makes the next join a fresh one.
  EXPECT_EQ(relay->counters().joinsTooFast, 16u);
  ASSERT_NE(sink.last<voice::Refused>(churner), nullptr);
  EXPECT_EQ(sink.last<voice::Refused>(churner)->reason, "too many joins");
  // Others are not held back by it, and the churner may join again a little later.
  auto other = joined("R1", 3, "CARA");
  EXPECT_NE(other, 0u);
  now += 10;
  in(churner, voice::Join{ticket});
  // Ten seconds restore some of the join allowance, so the four earlier joins become five. The
  // members are then BEN, CARA and ANNA.
  EXPECT_EQ(sink.count<voice::Joined>(churner), 5);
  EXPECT_EQ(relay->memberCount(), 3u);
}

TEST_F(VoiceRelayTest, LeavingTellsTheOthersAndAnEmptyChannelCloses) {
  auto a = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  in(b, voice::Leave{});
  EXPECT_EQ(sink.last<voice::MemberLeft>(a)->actor, 2);
  in(b, frame());
  EXPECT_EQ(relay->counters().dropsNotMember, 1u);
  // A lost connection counts as leaving, with no Leave message needed; ANNA was the last member,
  // so the channel goes with her.
  relay->peerGone(a);
  EXPECT_EQ(relay->channelCount(), 0u);
  EXPECT_EQ(relay->memberCount(), 0u);
  EXPECT_NE(relay->statsLine().find("channels 0 members 0"), std::string::npos);
}

TEST_F(VoiceRelayTest, MalformedMessagesAreCountedAndIgnored) {
  auto a = joined("R1", 1, "ANNA");
  // Handed over raw, because in() encodes its messages and could not produce these. A malformed
  // message costs the sender only that message, not its membership.
  relay->messageIn(a, std::vector<uint8_t>{}, now);
  relay->messageIn(a, std::vector<uint8_t>{99, 1, 2}, now);
  relay->messageIn(a, std::vector<uint8_t>{voice::kFrameKind, 1}, now);  // no sequence number
  EXPECT_EQ(relay->counters().dropsMalformed, 3u);
  EXPECT_EQ(relay->memberCount(), 1u);
}

TEST_F(VoiceRelayTest, EachListenerGetsARoomsFramesOfOneTickInOneDatagram) {
  // The default settings replace the immediate sending of the other tests. Only frames wait for
  // the tick: joined() still expects its reply at once.
  use({});  // frames wait for the tick
  std::vector<net::PeerId> room;
  for (int actor = 1; actor <= 10; ++actor) room.push_back(joined("R1", actor, "P" + std::to_string(actor)));
  auto elsewhere = joined("R2", 1, "XAVI");
  const double start = now;
  for (auto talker : room) {
    in(talker, frame());
    // The tenth frame comes in 9 x 1.9 = 17.1 ms after the first, so none of the ticks that in()
    // runs on the way reaches the 20 ms mark.
    now += 0.0019;  // speech from ten phones, their 20 ms spread over one tick
  }
  EXPECT_TRUE(sink.batches.empty()) << "nothing leaves before the tick";
  now = start + 0.02;
  relay->tick(now);
  for (size_t i = 0; i < room.size(); ++i) {
    EXPECT_EQ(sink.batches[room[i]], std::vector<size_t>{9}) << "listener " << i + 1;
    std::set<int32_t> from;
    for (const auto& m : sink.got[room[i]])
      if (auto* f = std::get_if<voice::FrameFrom>(&m)) from.insert(f->actor);
    EXPECT_EQ(from.size(), 9u);
    EXPECT_FALSE(from.count(int32_t(i + 1))) << "a talker does not hear itself";
  }
  EXPECT_EQ(sink.count<voice::FrameFrom>(elsewhere), 0);
  // Ten talkers with nine listeners each make 90 frames, carried by one datagram per listener.
  EXPECT_EQ(relay->counters().framesOut, 90u);
  EXPECT_EQ(relay->counters().batchesOut, 10u);
  // Quiet: a tick with nothing waiting sends nothing, and the next frame waits at most one tick again.
  now += 0.5;
  relay->tick(now);
  EXPECT_EQ(relay->counters().batchesOut, 10u);
  in(room[0], frame());
  // The long silence has not made this frame due at once: the wait counts from its arrival, a full
  // 20 ms.
  EXPECT_NEAR(relay->untilNextBatch(now), 0.02, 1e-9);
  now += 0.02;
  relay->tick(now);
  // One frame from one talker goes to nine listeners, so the count rises from 10 to 19.
  EXPECT_EQ(relay->counters().batchesOut, 19u);
}

TEST_F(VoiceRelayTest, AHostThatSleepsFromTickToTickSendsWhatWaitsAtOnce) {
  use({});
  auto a = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  in(a, frame());
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 0) << "not due for another tick";
  // Sends without asking whether the tick is due; the clock has not moved since the frame came in.
  relay->sendWaiting();
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 1);
  EXPECT_NEAR(relay->untilNextBatch(now), 0.02, 1e-9) << "nothing waits: the next frame starts the clock";
  relay->sendWaiting();
  // The second call found nothing waiting and sent no empty datagram.
  EXPECT_EQ(relay->counters().batchesOut, 1u);
}

TEST_F(VoiceRelayTest, ABatchLeavesEarlyRatherThanOutgrowOneDatagram) {
  use({});
  std::vector<net::PeerId> room;
  for (int actor = 1; actor <= 10; ++actor) room.push_back(joined("R1", actor, "P" + std::to_string(actor)));
  for (auto talker : room) in(talker, frame(300));  // loud frames: three fit in 1,200 bytes
  now += 0.02;
  relay->tick(now);
  const auto listener = room[0];
  // Each listener has nine frames to get. Four payloads of 300 bytes would fill 1,200 before any
  // header, so each datagram takes three.
  EXPECT_EQ(sink.batches[listener], (std::vector<size_t>{3, 3, 3}));
  for (size_t bytes : sink.batchBytes[listener]) EXPECT_LE(bytes, 1200u);
  EXPECT_EQ(sink.count<voice::FrameFrom>(listener), 9);
}

TEST_F(VoiceRelayTest, FramesWaitingForAListenerWhoLeftAreNotSentToWhoeverTakesItsPlace) {
  use({});
  auto a = joined("R1", 1, "ANNA");
  auto b = joined("R1", 2, "BEN");
  auto c = joined("R1", 3, "CARA");
  // This frame now waits for both BEN and CARA, who then go by the two different ways out: a lost
  // connection and a Leave.
  in(a, frame());
  in(c, voice::Leave{});
  relay->peerGone(b);
  relay->peerConnected(b);  // the same connection slot, another player in another room
  in(b, voice::Join{token("R2", 1, "XAVI")});
  now += 0.02;
  relay->tick(now);
  EXPECT_EQ(sink.count<voice::FrameFrom>(b), 0);
  EXPECT_EQ(sink.count<voice::FrameFrom>(c), 0);
  // What waited for either of them was discarded when they went; otherwise XAVI, on BEN's old peer
  // id, would receive speech from a room he is not in.
  EXPECT_EQ(relay->counters().batchesOut, 0u);
}

}  // namespace
}  // namespace kop::server
