// The voice wire on arbitrary bytes, from both ends. The first byte picks what reads the rest:
//   0: the client, one datagram from the relay (decodeFrameBatch, decodeToClient);
//   1: the relay, a run of messages from three connections ([sender byte][length byte][message]...):
//      two already in one channel, one connected only; genuine join tokens for any claims come from a
//      message whose first byte is 0xFF ([0xFF][actor byte][nickname...]).
// Whatever decodes must encode back to the same bytes; a frame the relay reads in place must be the frame
// the full decoder reads; and everything the relay sends, whatever it was fed, must decode on a client.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "net/service/voice_token.h"
#include "net/service/voice_wire.h"
#include "voice_relay.h"

using namespace kop;
namespace voice = net::voice;

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void asClient(std::span<const uint8_t> bytes) {
  const auto batch = voice::decodeFrameBatch(bytes);
  const auto message = voice::decodeToClient(bytes);
  // The in-place reader and the full decoder agree on what a batch is.
  require(batch.has_value() == (message && std::holds_alternative<voice::FrameBatch>(*message)));
  if (batch) {
    const auto& frames = std::get<voice::FrameBatch>(*message).frames;
    require(frames.size() == batch->size());
    for (size_t i = 0; i < frames.size(); ++i)
      require(frames[i].actor == (*batch)[i].actor && frames[i].seq == (*batch)[i].seq &&
              frames[i].opus.size() == (*batch)[i].opus.size());
  }
  if (!message) return;
  const auto again = voice::encode(*message);
  require(voice::Bytes(bytes.begin(), bytes.end()) == again);
}

// Everything the relay sends must be something a client reads.
struct CheckingSink final : net::ServerSink {
  void send(net::PeerId, net::wire::Channel, const net::SharedBytes& bytes) override {
    require(voice::decodeToClient(*bytes).has_value());
  }
  void close(net::PeerId, net::DisconnectCause) override {}
};

void checkToRelay(std::span<const uint8_t> bytes) {
  const auto message = voice::decodeToRelay(bytes);
  const auto view = voice::viewFrame(bytes);
  require(view.has_value() == (message && std::holds_alternative<voice::Frame>(*message)));
  if (view) {
    const auto& frame = std::get<voice::Frame>(*message);
    require(frame.seq == view->seq && voice::Bytes(view->opus.begin(), view->opus.end()) == frame.opus);
  }
  if (message) require(voice::encode(*message) == voice::Bytes(bytes.begin(), bytes.end()));
}

void asRelay(std::span<const uint8_t> input) {
  double now = 1000;
  net::VoiceTokenSigner tokens("fuzz-secret-0123456789abcdef-fuzz", 90, [&] { return now; });
  CheckingSink sink;
  server::VoiceRelay relay(tokens, sink);
  const std::string channel = net::voiceChannelOf("app", "eu", "R1");
  for (net::PeerId peer = 1; peer <= 3; ++peer) relay.peerConnected(peer);
  for (net::PeerId peer = 1; peer <= 2; ++peer)
    relay.messageIn(peer, voice::encode(voice::ToRelay{voice::Join{tokens.mint({channel, "P", int32_t(peer), 0})}}),
                    now);
  require(relay.memberCount() == 2);

  size_t at = 0;
  while (at + 2 <= input.size()) {
    const net::PeerId sender = net::PeerId(input[at] % 4);  // 0: a peer that left (connections come and go)
    const size_t length = std::min<size_t>(input[at + 1], input.size() - at - 2);
    auto message = input.subspan(at + 2, length);
    at += 2 + length;
    if (sender == 0) {
      relay.peerGone(1);
      relay.peerConnected(1);
      continue;
    }
    if (!message.empty() && message[0] == 0xFF) {
      // A genuine token for whatever claims the input makes: the room service may mint any nickname.
      const int32_t actor = message.size() > 1 ? int32_t(message[1]) - 8 : 0;
      const std::string nickname(message.begin() + std::min<size_t>(2, message.size()), message.end());
      const std::string room = actor % 2 ? channel : net::voiceChannelOf("app", "eu", "R2");
      const auto join = voice::encode(voice::ToRelay{voice::Join{tokens.mint({room, nickname, actor, 0})}});
      relay.messageIn(sender, join, now);
    } else {
      checkToRelay(message);
      relay.messageIn(sender, message, now);
    }
    now += 0.007;
    relay.tick(now);
    require(relay.memberCount() <= 3);
  }
  relay.sendWaiting();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1)
    asRelay(rest);
  else
    asClient(rest);
  return 0;
}
