// The room service's wire decoder on arbitrary bytes. The first byte picks the direction. Whatever decodes
// must encode again, and that encoding must decode to a message that encodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/service/protocol.h"

using namespace kop::net::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Dir dir = data[0] & 1 ? Dir::ToClient : Dir::ToServer;
  const auto first = decode(std::span<const uint8_t>(data + 1, size - 1), dir);
  if (!first.ok()) return 0;
  Bytes again;
  encode(first.message, again);
  const auto second = decode(again, dir);
  if (!second.ok()) std::abort();  // an accepted message re-encodes into one the decoder refuses
  Bytes third;
  encode(second.message, third);
  if (third != again) std::abort();  // the round trip changed the message
  return 0;
}
