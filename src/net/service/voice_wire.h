#pragma once
// The voice relay's wire format: small binary messages, one per ENet packet. Control messages travel on
// the reliable channel, audio frames on the unreliable one. Decoding checks every length and never throws.
//
//   to the relay:   Join(token)   Leave   Frame(seq, opus bytes)
//   to the client:  Joined(self, members)   Refused(reason)   MemberJoined(member)   MemberLeft(actor)
//                   FrameFrom(actor, seq, opus bytes)
// A member is known by its actor number in the room (unique there) and shown by its nickname.
#include <cstdint>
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
constexpr uint8_t kFrameKind = 3;  // the first byte of a Frame, so a relay can spot one before decoding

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

using ToRelay = std::variant<Join, Leave, Frame>;
using ToClient = std::variant<Joined, Refused, MemberJoined, MemberLeft, FrameFrom>;

Bytes encode(const ToRelay& message);
Bytes encode(const ToClient& message);
// The relay's hot path: a frame from `actor`, encoded once for all its receivers.
void encodeFrameFrom(int32_t actor, uint16_t seq, std::span<const uint8_t> opus, Bytes& out);

std::optional<ToRelay> decodeToRelay(std::span<const uint8_t> bytes);
std::optional<ToClient> decodeToClient(std::span<const uint8_t> bytes);

}  // namespace kop::net::voice
