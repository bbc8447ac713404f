// Voice: the relay's work for 100 rooms of 10 talkers, and the client's Opus work per 20 ms frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>

#include "comms/opus_codec.h"
#include "net/service/voice_wire.h"
#include "platform/voice.h"
#include "voice_relay.h"

namespace {

using namespace kop;

struct NullSink : net::ServerSink {
  uint64_t sent = 0;
  void send(net::PeerId, net::wire::Channel, const net::SharedBytes&) override { ++sent; }
  void close(net::PeerId, net::DisconnectCause) override {}
};

// One iteration is one second of speech: every one of 1,000 talkers sends 50 frames of 60 bytes (20 kbit/s)
// and the relay hands each to the 9 others of its room, packed per listener into one datagram a 20 ms tick.
// The time per iteration is the share of one core the relay logic needs (the socket's work comes on top;
// see README).
void BM_RelayOneSecondOf100RoomsOf10Talkers(benchmark::State& state) {
  constexpr int kRooms = 100, kTalkers = 10;
  net::VoiceTokenSigner signer("bench-secret-bench-secret-bench-");
  NullSink sink;
  server::VoiceRelay relay(signer, sink);
  net::PeerId peer = 1;
  for (int r = 0; r < kRooms; ++r)
    for (int t = 1; t <= kTalkers; ++t) {
      relay.peerConnected(peer);
      auto token = signer.mint({net::voiceChannelOf("app", "eu", "R" + std::to_string(r)), "P", t, 0});
      relay.messageIn(peer++, net::voice::encode(net::voice::ToRelay{net::voice::Join{token}}), 0);
    }
  const net::PeerId peers = peer;
  auto frame = net::voice::encode(net::voice::ToRelay{net::voice::Frame{0, net::voice::Bytes(60, 0x42)}});
  double now = 0;
  for (auto _ : state) {
    for (int tick = 0; tick < 50; ++tick) {
      now += 0.02;
      relay.tick(now);  // the last tick's batches leave
      for (net::PeerId p = 1; p < peers; ++p) relay.messageIn(p, frame, now);
    }
  }
  state.counters["framesOut/s"] = benchmark::Counter(double(relay.counters().framesOut), benchmark::Counter::kIsRate);
  state.counters["datagrams/s"] = benchmark::Counter(double(sink.sent), benchmark::Counter::kIsRate);
  state.counters["drops"] = double(relay.counters().drops());
}
BENCHMARK(BM_RelayOneSecondOf100RoomsOf10Talkers)->Unit(benchmark::kMillisecond);

void BM_EncodeAndDecodeOneFrame(benchmark::State& state) {
  comms::VoiceEncoder encoder;
  comms::VoiceDecoder decoder;
  std::array<int16_t, platform::kVoiceFrameSamples> pcm{}, out{};
  long t = 0;
  for (auto _ : state) {
    for (auto& s : pcm) s = int16_t(6000 * std::sin(2 * std::numbers::pi * 220 * double(t++) / 16000));
    auto packet = encoder.encode(pcm);
    decoder.decode(packet, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_EncodeAndDecodeOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
