// The relay path behind the transports: a receiver's states of one server tick travel as one batch, a batch
// holds only its receiver's room, the counters add up, and the kernel's drop count is read for the right socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>

#include "net/service/room_service.h"
#include "net/service/socket_drops.h"
#include "net/service/stream_state.h"

namespace kop::net {
namespace {

using namespace wire;

// Stands in for a transport: keeps every stream batch per receiver.
struct BatchSink final : ServerSink {
  std::map<PeerId, std::vector<StreamBatch>> batches;
  std::map<PeerId, int> others;
  void send(PeerId peer, Channel, const SharedBytes&) override { ++others[peer]; }
  void sendCopy(PeerId peer, Channel channel, std::span<const uint8_t> bytes) override {
    EXPECT_EQ(channel, Channel::Unreliable);
    Decoded d = decode(bytes, Dir::ToClient);
    ASSERT_TRUE(d.ok()) << d.error;
    batches[peer].push_back(std::get<StreamBatch>(d.message));
  }
  void close(PeerId, DisconnectCause) override {}
};

// Two rooms of three players each; peer p is actor ((p - 1) % 3) + 1 of room (p - 1) / 3, each with an avatar.
struct TwoRooms {
  BatchSink sink;
  RoomService service;
  double now = 0;
  explicit TwoRooms(ServiceSettings settings = {}) : service(settings, sink) {
    for (PeerId p = 1; p <= 6; ++p) {
      service.peerConnected(p, now);
      in(p, Hello{kProtocolVersion, "app", "eu", "1.0", "P" + std::to_string(p)});
      std::string room = p <= 3 ? "ROOMA" : "ROOMB";
      if (p == 1 || p == 4)
        in(p, CreateRoom{room, 10, true, true, {}, {}});
      else
        in(p, JoinRoom{room});
      in(p, CreateObject{viewOf(p), "CharRobber", Vec3(), Vec3(), {}});
    }
    service.flushStreams(now);
    sink.batches.clear();
  }
  static int32_t viewOf(PeerId p) { return int32_t(((p - 1) % 3 + 1) * 1000 + 1); }
  template <class T>
  void in(PeerId p, const T& m) {
    service.messageIn(p, encode(m), T::kChannel, now);
  }
  // Every peer streams one keyframe carrying its own peer id.
  void everyoneStreams() {
    for (PeerId p = 1; p <= 6; ++p) {
      stream::StateEncoder e;
      in(p, Stream{viewOf(p), *e.encode({int32_t(p)}, now)});
    }
  }
};

PeerId streamedBy(const StreamState& s) {
  stream::StateDecoder d;
  EXPECT_EQ(d.apply(s.state), stream::StateDecoder::Result::Applied);
  return PeerId(std::get<int32_t>(d.state().at(0)));
}

TEST(Batching, AReceiverGetsItsRoomsStatesOfATickInOneBatchAndNeverAnotherRooms) {
  ServiceSettings settings;
  settings.streamBatchSeconds = 0.004;
  TwoRooms w(settings);
  w.now = 1.0;
  w.everyoneStreams();
  EXPECT_TRUE(w.sink.batches.empty()) << "nothing leaves before the tick";
  w.service.tick(w.now);
  for (PeerId p = 1; p <= 6; ++p) {
    ASSERT_EQ(w.sink.batches[p].size(), 1u) << "peer " << p;
    const StreamBatch& b = w.sink.batches[p][0];
    EXPECT_DOUBLE_EQ(b.serverTime, 1.0);
    ASSERT_EQ(b.states.size(), 2u) << "the two others of its room";
    PeerId first = p <= 3 ? 1 : 4;
    for (const StreamState& s : b.states) {
      PeerId from = streamedBy(s);
      EXPECT_NE(from, p) << "not its own state";
      EXPECT_TRUE(from >= first && from < first + 3) << "peer " << p << " got a state of peer " << from;
      EXPECT_EQ(s.viewId, TwoRooms::viewOf(from));
    }
  }
  // Within the interval the next states wait; past it they go.
  w.now = 1.002;
  w.everyoneStreams();
  w.service.tick(w.now);
  EXPECT_EQ(w.sink.batches[1].size(), 1u);
  w.now = 1.0041;
  w.service.tick(w.now);
  EXPECT_EQ(w.sink.batches[1].size(), 2u);
  EXPECT_EQ(w.sink.batches[1][1].states.size(), 2u);

  const ServiceCounters& c = w.service.counters();
  EXPECT_EQ(c.statesIn, 12u);
  EXPECT_EQ(c.statesOut, 24u);
  EXPECT_EQ(c.batchesOut, 12u);
}

TEST(Batching, StatesOfOneTickCarryWhenTheServerGotThemEvenInAnEarlyClosedBatch) {
  TwoRooms w;  // the default tick
  const double tick = w.service.settings().streamBatchSeconds;
  ASSERT_GE(tick, 0.02);
  w.now = 3.0;
  w.service.tick(w.now);
  // Peer 1 at the tick's start, peer 2 later, peer 3 near its end: peer 1's room-mates each get one batch.
  const double at[] = {3.0, 3.0 + tick * 0.3, 3.0 + tick * 0.9};
  for (PeerId p = 1; p <= 3; ++p) {
    w.now = at[p - 1];
    w.in(p, Stream{TwoRooms::viewOf(p), *stream::StateEncoder().encode({int32_t(p)}, w.now)});
    w.service.tick(w.now);
  }
  EXPECT_TRUE(w.sink.batches.empty()) << "all three wait for the tick";
  w.now = 3.0 + tick * 1.01;
  w.service.tick(w.now);
  for (PeerId receiver : {1u, 2u, 3u}) {
    ASSERT_EQ(w.sink.batches[receiver].size(), 1u) << "peer " << receiver;
    const StreamBatch& b = w.sink.batches[receiver][0];
    ASSERT_EQ(b.states.size(), 2u);
    for (const StreamState& s : b.states)
      EXPECT_NEAR(b.serverTime + s.offsetMs / 1000.0, at[streamedBy(s) - 1], 0.0006) << "peer " << receiver;
  }
  // A batch that closes early for size keeps the tick's times for what follows it.
  w.sink.batches.clear();
  w.now = 4.0;
  w.service.tick(w.now);
  for (int i = 0; i < 12; ++i) {
    w.now = 4.0 + i * 0.002;
    w.in(1, Stream{TwoRooms::viewOf(1), *stream::StateEncoder().encode({std::string(100, 'x'), int32_t(i)}, w.now)});
  }
  w.service.flushStreams(w.now);
  ASSERT_GT(w.sink.batches[2].size(), 1u);
  std::vector<double> times;
  for (const StreamBatch& b : w.sink.batches[2])
    for (const StreamState& s : b.states) times.push_back(b.serverTime + s.offsetMs / 1000.0);
  ASSERT_EQ(times.size(), 12u);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 4.0 + double(i) * 0.002, 0.0006) << i;
}

TEST(Batching, ABatchClosesBeforeItOutgrowsOneDatagramAndALeaverGetsNoMore) {
  TwoRooms w;
  w.now = 2.0;
  // Peer 1 streams many large states within one tick: its room-mates get several batches, none oversized.
  for (int i = 0; i < 40; ++i) {
    stream::StateEncoder e;
    w.in(1, Stream{TwoRooms::viewOf(1), *e.encode({std::string(100, char('a' + i % 26)), int32_t(1)}, w.now)});
  }
  w.in(3, LeaveRoom{});
  w.service.flushStreams(w.now);
  size_t states = 0;
  for (const StreamBatch& b : w.sink.batches[2]) {
    EXPECT_LE(encode(b).size(), 1200u);
    states += b.states.size();
  }
  EXPECT_GT(w.sink.batches[2].size(), 1u);
  EXPECT_EQ(states, 40u) << "every state, in some batch";
  // Peer 3 left before the tick: what was queued for it while it was in the room may still go, nothing after.
  size_t before = w.sink.batches[3].size();
  w.in(1, Stream{TwoRooms::viewOf(1), *stream::StateEncoder().encode({int32_t(5)}, w.now)});
  w.service.flushStreams(w.now + 1);
  EXPECT_EQ(w.sink.batches[3].size(), before);
}

}  // namespace
}  // namespace kop::net

namespace kop::net {
namespace {

TEST(SocketDrops, CountWhatAFullReceiveBufferThrewAwayForThatSocketOnly) {
  auto udpSocket = [] {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    return fd;
  };
  int full = udpSocket(), quiet = udpSocket(), sender = udpSocket();
  int tiny = 1;  // the kernel rounds it up to its least buffer, a few datagrams
  setsockopt(full, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
  sockaddr_in to{};
  socklen_t size = sizeof to;
  getsockname(full, reinterpret_cast<sockaddr*>(&to), &size);
  ASSERT_EQ(udpSocketDrops(full), std::optional<uint64_t>(0));
  char payload[1000] = {};
  for (int i = 0; i < 200; ++i)
    ::sendto(sender, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // Loopback delivers within sendto, so the count is there at once.
  ASSERT_TRUE(udpSocketDrops(full).has_value());
  EXPECT_GT(*udpSocketDrops(full), 100u);
  EXPECT_EQ(udpSocketDrops(quiet), std::optional<uint64_t>(0));
  const int both[] = {full, quiet};
  EXPECT_EQ(udpSocketDrops(both), udpSocketDrops(full));
  EXPECT_EQ(udpSocketDrops(-1), std::nullopt);
  for (int fd : {full, quiet, sender}) ::close(fd);
}

}  // namespace
}  // namespace kop::net
