#pragma once
// The voice relay's wire format: small binary messages, one per ENet packet. Control messages travel on
// the reliable channel, audio frames on the unreliable one. Decoding checks every length and never throws.
//
//   to the relay:   Join(token)   Leave   Frame(seq, opus bytes)
//   to the client:  Joined(self, members)   Refused(reason)   MemberJoined(member)   MemberLeft(actor)
//                   FrameBatch(version, [actor, seq, opus bytes]...)   FrameFrom(actor, seq, opus bytes)
// A member is known by its actor number in the room (unique there) and shown by its nickname.
//
// The relay packs every frame a receiver gets within one relay tick into a FrameBatch, so a listener of
// nine talkers costs one datagram per tick instead of nine. The batch carries a format version of its own:
// a client refuses a version it does not know rather than misreading it. FrameFrom, one frame a datagram,
// is what relays before batches sent; clients still read it.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kop::net::voice {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxFrameBytes = 1200;  // wire ceiling of one frame; the relay's own limit is lower
constexpr size_t kMaxTokenBytes = 512;
constexpr size_t kMaxMembers = 64;
constexpr size_t kMaxNameBytes = 64;  // a nickname, a room code
constexpr uint8_t kFrameKind = 3;     // the first byte of a Frame, so a relay can spot one before decoding
constexpr uint8_t kFrameBatchVersion = 1;
constexpr size_t kMaxBatchFrames = 255;
constexpr size_t kFrameBatchHeaderBytes = 3;    // kind, version, frame count
constexpr size_t kBatchedFrameHeaderBytes = 8;  // actor, sequence number, length

struct Member {
  int32_t actor = 0;
  std::string nickname;
  bool operator==(const Member&) const = default;
};

struct Join {
  std::string token;
};
struct Leave {};
struct Frame {
  uint16_t seq = 0;
  Bytes opus;
};
struct Joined {
  int32_t self = 0;
  std::string channel;          // the room code
  std::vector<Member> members;  // the others already there
};
struct Refused {
  std::string reason;
};
struct MemberJoined {
  Member member;
};
struct MemberLeft {
  int32_t actor = 0;
};
struct FrameFrom {
  int32_t actor = 0;
  uint16_t seq = 0;
  Bytes opus;
};

struct FrameBatch {
  std::vector<FrameFrom> frames;
};

using ToRelay = std::variant<Join, Leave, Frame>;
using ToClient = std::variant<Joined, Refused, MemberJoined, MemberLeft, FrameFrom, FrameBatch>;

// One frame of a batch as it lies in the received bytes: no copy until a jitter buffer keeps it.
struct FrameView {
  int32_t actor = 0;
  uint16_t seq = 0;
  std::span<const uint8_t> opus;
};

// A FrameBatch built in place, frame by frame, in a buffer kept from one tick to the next: the relay's hot
// path appends without allocating once the buffer has grown to its working size.
void beginFrameBatch(Bytes& out);  // clears `out` and writes the header
inline size_t framesInBatch(const Bytes& batch) { return batch.size() >= kFrameBatchHeaderBytes ? batch[2] : 0; }
inline size_t batchedFrameBytes(size_t opusBytes) { return kBatchedFrameHeaderBytes + opusBytes; }
// False (nothing written) when the batch already holds kMaxBatchFrames. `opus` is 1 to kMaxFrameBytes long.
inline bool appendToFrameBatch(Bytes& batch, int32_t actor, uint16_t seq, std::span<const uint8_t> opus) {
  if (framesInBatch(batch) >= kMaxBatchFrames) return false;
  const size_t at = batch.size();
  batch.resize(at + batchedFrameBytes(opus.size()));
  uint8_t* p = batch.data() + at;
  const auto a = uint32_t(actor);
  const auto n = uint16_t(opus.size());
  const uint8_t header[kBatchedFrameHeaderBytes] = {uint8_t(a),   uint8_t(a >> 8),   uint8_t(a >> 16), uint8_t(a >> 24),
                                                    uint8_t(seq), uint8_t(seq >> 8), uint8_t(n),       uint8_t(n >> 8)};
  std::memcpy(p, header, sizeof header);
  std::memcpy(p + sizeof header, opus.data(), opus.size());
  ++batch[2];
  return true;
}

Bytes encode(const ToRelay& message);
Bytes encode(const ToClient& message);
// The relay's hot path: a frame from `actor`, encoded once for all its receivers.
void encodeFrameFrom(int32_t actor, uint16_t seq, std::span<const uint8_t> opus, Bytes& out);

std::optional<ToRelay> decodeToRelay(std::span<const uint8_t> bytes);
std::optional<ToClient> decodeToClient(std::span<const uint8_t> bytes);
// A Frame to the relay read in place (actor 0: the relay knows the sender); nullopt when it is not one.
std::optional<FrameView> viewFrame(std::span<const uint8_t> bytes);
// The frames of a FrameBatch, pointing into `bytes`; nullopt for anything else, a version this client
// does not know, or a batch that is not whole and exact.
std::optional<std::vector<FrameView>> decodeFrameBatch(std::span<const uint8_t> bytes);

}  // namespace kop::net::voice
