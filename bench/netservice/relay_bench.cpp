// The room service's hot path: one owner's state-stream packet relayed to the other nine players of a full
// room. Target: at most 2 µs per relayed packet (decode and check, stamp, encode once, hand to nine peers).
#include <benchmark/benchmark.h>

#include "net/service/room_service.h"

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
  // The avatar's stream: position, four scales, velocity, one more scale.
  wire::Bytes packet =
      wire::encode(wire::Stream{1001,
                                {Vec3(12.5f, -3.25f, 0), Vec3(-1, 1, 1), Vec3(-0.01f, 0.01f, 1), Vec3(-0.01f, 0.01f, 1),
                                 Vec3(4.5f, 0.1f, 0), Vec3(0.01f, 0.01f, 0.01f), Vec3(-1, 1, 1)}});
  size_t before = sink.sent;
  for (auto _ : state) {
    now += 1e-6;
    service.messageIn(1, packet, wire::Channel::Unreliable, now);
  }
  size_t relayed = sink.sent - before;
  if (relayed != size_t(state.iterations()) * 9) state.SkipWithError("packets were not relayed to nine peers");
  state.counters["receivers"] = double(relayed) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RelayStreamToNine);

}  // namespace
