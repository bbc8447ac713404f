// The room service's hot path: one owner's state-stream packet relayed to the other nine players of a full
// room. Target: at most 2 µs per relayed packet (decode and check, add to nine receivers' batches, send the
// batches at the tick).
#include <benchmark/benchmark.h>

#include "net/service/room_service.h"
#include "net/service/stream_state.h"

namespace {

using namespace kop;
using namespace kop::net;

// Stands in for the transport: counts what it would put on the wire.
struct CountingSink final : ServerSink {
  size_t sent = 0, bytes = 0;
  void send(PeerId, wire::Channel, const SharedBytes& b) override {
    ++sent;
    bytes += b->size();
  }
  void sendCopy(PeerId, wire::Channel, std::span<const uint8_t> b) override {
    ++sent;
    bytes += b.size();
  }
  void close(PeerId, DisconnectCause) override {}
};

void BM_RelayStreamToNine(benchmark::State& state) {
  ServiceSettings settings;
  settings.maxMessagesPerSecond = 1'000'000'000;  // the benchmark sends far faster than any client
  CountingSink sink;
  RoomService service(settings, sink);
  double now = 0;
  auto in = [&](PeerId peer, const auto& message) {
    wire::Bytes b = wire::encode(message);
    service.messageIn(peer, b,
                      wire::Message(message).index() == wire::kindOf<wire::Stream>() ? wire::Channel::Unreliable
                                                                                     : wire::Channel::Reliable,
                      now);
  };
  for (PeerId p = 1; p <= 10; ++p) {
    service.peerConnected(p, now);
    in(p, wire::Hello{wire::kProtocolVersion, "app", "eu", "1.0", "PLAYER" + std::to_string(p)});
    if (p == 1) {
      in(p, wire::CreateRoom{"BENCH", 10, true, true, {{"mapScene", std::string("BankStreet")}}, {}});
    } else {
      in(p, wire::JoinRoom{"BENCH"});
    }
  }
  in(PeerId(1), wire::CreateObject{1001, "CharRobber", Vec3(), Vec3(), {}});
  // The avatar's stream in its compact form: a keyframe of position, four scales, velocity, one more scale.
  stream::StateEncoder encoder;
  wire::Bytes compact =
      *encoder.encode({Vec3(12.5f, -3.25f, 0), Vec3(-1, 1, 1), Vec3(-0.01f, 0.01f, 1), Vec3(-0.01f, 0.01f, 1),
                       Vec3(4.5f, 0.1f, 0), Vec3(0.01f, 0.01f, 0.01f), Vec3(-1, 1, 1)},
                      0);
  wire::Bytes packet = wire::encode(wire::Stream{1001, compact});
  // States per server tick: 1 is the worst case (every state its own batch), 9 a full room in step.
  const int perTick = int(state.range(0));
  size_t before = sink.sent;
  uint64_t statesBefore = service.counters().statesOut;
  for (auto _ : state) {
    for (int i = 0; i < perTick; ++i) service.messageIn(1, packet, wire::Channel::Unreliable, now);
    now += 1;
    service.flushStreams(now);
  }
  uint64_t relayed = service.counters().statesOut - statesBefore;
  if (relayed != uint64_t(state.iterations()) * 9 * uint64_t(perTick))
    state.SkipWithError("states were not relayed to nine peers");
  state.counters["batches/iteration"] = double(sink.sent - before) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * perTick);
}
BENCHMARK(BM_RelayStreamToNine)->Arg(1)->Arg(9);

}  // namespace
