/*
 * Turns voice messages into bytes and back. A message starts with a kind byte; numbers are
 * little-endian, strings carry a 16-bit length, and the sound of a single frame runs to the end of
 * the message. Encoders append through Writer; decoders pull through Reader, which checks each
 * read against the bytes left, and give nothing at the first failure. viewFrame and
 * decodeFrameBatch return views into the caller's buffer, which must outlive them, while
 * decodeToRelay and decodeToClient copy what they return.
 */
#include "net/service/voice_wire.h"

namespace kop::net::voice {
namespace {

// Kind bytes; the two directions never share one, so a message sent the wrong way fails to decode.
enum Kind : uint8_t {
  kJoin = 1,
  kLeave = 2,
  kFrame = kFrameKind,
  kJoined = 10,
  kRefused = 11,
  kMemberJoined = 12,
  kMemberLeft = 13,
  kFrameFrom = 14,
  kFrameBatch = 15,
};

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void i32(int32_t v) {
    // Shifting the unsigned form gives the same bytes for negative numbers on every machine: -2
    // travels as fe ff ff ff.
    auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) u8(uint8_t(u >> (8 * i)));
  }
  void str(const std::string& s) {
    u16(uint16_t(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void rest(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }

 private:
  Bytes& out_;
};

// A cursor over borrowed bytes. After a failed read the position may already have moved (str has
// consumed its length by then), so callers give up instead of trying another read.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  bool u8(uint8_t& v) {
    if (pos_ + 1 > in_.size()) return false;
    v = in_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (pos_ + 2 > in_.size()) return false;
    v = uint16_t(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool i32(int32_t& v) {
    if (pos_ + 4 > in_.size()) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(in_[pos_ + size_t(i)]) << (8 * i);
    pos_ += 4;
    v = int32_t(u);
    return true;
  }
  bool str(std::string& s, size_t max) {
    uint16_t n = 0;
    // The length is tested against both the caller's limit and the bytes left before anything is
    // copied.
    if (!u16(n) || n > max || pos_ + n > in_.size()) return false;
    s.assign(reinterpret_cast<const char*>(in_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  // Shares the input's memory instead of copying it.
  bool view(std::span<const uint8_t>& b, size_t n) {
    if (pos_ + n > in_.size()) return false;
    b = in_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  // Takes all that is left, so a decoder ending with it needs no done() check; min refuses an
  // empty remainder.
  bool rest(Bytes& b, size_t min, size_t max) {
    size_t n = in_.size() - pos_;
    if (n < min || n > max) return false;
    b.assign(in_.begin() + long(pos_), in_.end());
    pos_ = in_.size();
    return true;
  }
  // Decoders of messages with a fixed end ask this last, so that trailing bytes make the message
  // invalid.
  bool done() const { return pos_ == in_.size(); }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace

Bytes encode(const ToRelay& message) {
  Bytes out;
  Writer w(out);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Join>) {
          w.u8(kJoin);
          w.str(m.token);
        } else if constexpr (std::is_same_v<T, Leave>) {
          w.u8(kLeave);
        } else {
          // No length is written for the sound: the receiver takes the rest of the message.
          w.u8(kFrame);
          w.u16(m.seq);
          w.rest(m.opus);
        }
      },
      message);
  return out;
}

// Appends without clearing, so a caller that reuses out must empty it first.
void encodeFrameFrom(int32_t actor, uint16_t seq, std::span<const uint8_t> opus, Bytes& out) {
  Writer w(out);
  w.u8(kFrameFrom);
  w.i32(actor);
  w.u16(seq);
  w.rest(opus);
}

void beginFrameBatch(Bytes& out) {
  // Clearing keeps the vector's capacity, so a buffer reused for batch after batch need not
  // allocate each time.
  out.clear();
  Writer w(out);
  w.u8(kFrameBatch);
  w.u8(kFrameBatchVersion);
  w.u8(0);  // frame count, kept up to date by appendToFrameBatch
}

Bytes encode(const ToClient& message) {
  Bytes out;
  Writer w(out);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Joined>) {
          w.u8(kJoined);
          w.i32(m.self);
          w.str(m.channel);
          w.u16(uint16_t(m.members.size()));
          for (const Member& member : m.members) {
            w.i32(member.actor);
            w.str(member.nickname);
          }
        } else if constexpr (std::is_same_v<T, Refused>) {
          w.u8(kRefused);
          w.str(m.reason);
        } else if constexpr (std::is_same_v<T, MemberJoined>) {
          w.u8(kMemberJoined);
          w.i32(m.member.actor);
          w.str(m.member.nickname);
        } else if constexpr (std::is_same_v<T, MemberLeft>) {
          w.u8(kMemberLeft);
          w.i32(m.actor);
        } else if constexpr (std::is_same_v<T, FrameFrom>) {
          // Writes through a second Writer on the same out; this is fine because a Writer holds no
          // position of its own.
          encodeFrameFrom(m.actor, m.seq, m.opus, out);
        } else {
          beginFrameBatch(out);
          for (const FrameFrom& f : m.frames) appendToFrameBatch(out, f.actor, f.seq, f.opus);
        }
      },
      message);
  return out;
}

std::optional<ToRelay> decodeToRelay(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  uint8_t kind = 0;
  if (!r.u8(kind)) return std::nullopt;
  switch (kind) {
    case kJoin: {
      Join m;
      if (!r.str(m.token, kMaxTokenBytes) || !r.done()) return std::nullopt;
      return m;
    }
    case kLeave:
      if (!r.done()) return std::nullopt;
      return Leave{};
    case kFrame: {
      Frame m;
      if (!r.u16(m.seq) || !r.rest(m.opus, 1, kMaxFrameBytes)) return std::nullopt;
      return m;
    }
    default:
      return std::nullopt;
  }
}

std::optional<ToClient> decodeToClient(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  uint8_t kind = 0;
  if (!r.u8(kind)) return std::nullopt;
  switch (kind) {
    case kJoined: {
      Joined m;
      uint16_t count = 0;
      // The count is bounded before the resize below, so a short message cannot ask for a huge
      // list.
      if (!r.i32(m.self) || !r.str(m.channel, kMaxNameBytes) || !r.u16(count) || count > kMaxMembers)
        return std::nullopt;
      m.members.resize(count);
      for (Member& member : m.members)
        if (!r.i32(member.actor) || !r.str(member.nickname, kMaxNameBytes)) return std::nullopt;
      if (!r.done()) return std::nullopt;
      return m;
    }
    case kRefused: {
      Refused m;
      if (!r.str(m.reason, 256) || !r.done()) return std::nullopt;
      return m;
    }
    case kMemberJoined: {
      MemberJoined m;
      if (!r.i32(m.member.actor) || !r.str(m.member.nickname, kMaxNameBytes) || !r.done()) return std::nullopt;
      return m;
    }
    case kMemberLeft: {
      MemberLeft m;
      if (!r.i32(m.actor) || !r.done()) return std::nullopt;
      return m;
    }
    case kFrameFrom: {
      FrameFrom m;
      if (!r.i32(m.actor) || !r.u16(m.seq) || !r.rest(m.opus, 1, kMaxFrameBytes)) return std::nullopt;
      return m;
    }
    case kFrameBatch: {
      // Gets the whole message, not what r has left, because decodeFrameBatch reads the kind byte
      // again itself.
      auto views = decodeFrameBatch(bytes);
      if (!views) return std::nullopt;
      FrameBatch m;
      m.frames.reserve(views->size());
      // The views point into bytes, so the sound is copied to let the message outlive the buffer.
      for (const FrameView& v : *views) m.frames.push_back({v.actor, v.seq, Bytes(v.opus.begin(), v.opus.end())});
      return m;
    }
    default:
      return std::nullopt;
  }
}

std::optional<FrameView> viewFrame(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  uint8_t kind = 0;
  FrameView f;
  if (!r.u8(kind) || kind != kFrame || !r.u16(f.seq)) return std::nullopt;
  // The kind byte and the 16-bit sequence number take 3 bytes. Both were read by now, so the
  // subtraction cannot wrap: 63 bytes leave 60 of sound, and exactly 3 leave none and are refused.
  const size_t n = bytes.size() - 3;
  if (n < 1 || n > kMaxFrameBytes || !r.view(f.opus, n)) return std::nullopt;
  return f;
}

std::optional<std::vector<FrameView>> decodeFrameBatch(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  uint8_t kind = 0, version = 0, count = 0;
  if (!r.u8(kind) || kind != kFrameBatch || !r.u8(version) || version != kFrameBatchVersion || !r.u8(count))
    return std::nullopt;
  // The count is a single byte, so at most 255 entries are allocated before the records are
  // checked.
  std::vector<FrameView> frames(count);
  for (FrameView& f : frames) {
    uint16_t length = 0;
    // Each record has 8 bytes ahead of its sound: actor 4, sequence 2, length 2. The length is
    // needed because another record may follow. Two frames of 40 and 60 bytes make 3 + 48 + 68 =
    // 119 bytes.
    if (!r.i32(f.actor) || !r.u16(f.seq) || !r.u16(length) || length == 0 || length > kMaxFrameBytes ||
        !r.view(f.opus, length))
      return std::nullopt;
  }
  // A count lower than the records present leaves bytes unread and refuses the whole batch; a bare
  // header with count 0 gives an empty list.
  if (!r.done()) return std::nullopt;
  return frames;
}

}  // namespace kop::net::voice
