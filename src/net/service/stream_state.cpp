// Quantised keyframes and deltas of a state stream (see stream_state.h for the format's promises).
//
// Layout: one header byte (bit 7: keyframe; bits 0-6: sequence number), then
// - keyframe: varint count, one 4-bit kind per value (two per byte), then each value;
// - delta: varint mask of the changed values (bit i = value i), then each changed value as a difference.
// Numbers are zigzag varints; raw floats are 4 bytes little-endian.
#include "net/service/stream_state.h"

#include <array>
#include <cmath>
#include <cstring>

namespace kop::net::stream {
namespace {

enum class Kind : uint8_t { False, True, Int, QFloat, RawFloat, String, QVec3, RawVec3, Count };

bool isBool(Kind k) { return k == Kind::False || k == Kind::True; }
// Two kinds a delta can bridge: the same kind, or a bool that flipped.
bool sameShape(Kind a, Kind b) { return a == b || (isBool(a) && isBool(b)); }

// One value as it travels: its kind, its grid steps (quantised numbers) or its exact form.
struct Slot {
  Kind kind = Kind::False;
  std::array<int64_t, 3> q{};  // grid steps, or the int
  Value exact;                 // raw floats and vectors, strings
  bool operator==(const Slot& o) const { return kind == o.kind && q == o.q && exact == o.exact; }
};

bool quantisable(float v) { return std::isfinite(v) && std::abs(double(v)) < kMaxQuantised; }
int64_t steps(float v) { return int64_t(std::llround(double(v) / kGrid)); }
float fromSteps(int64_t q) { return float(double(q) * kGrid); }
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.f; }

Slot slotOf(const Value& v) {
  Slot s;
  switch (v.index()) {
    case 0:
      s.kind = std::get<bool>(v) ? Kind::True : Kind::False;
      break;
    case 1:
      s.kind = Kind::Int;
      s.q[0] = std::get<int32_t>(v);
      break;
    case 2: {
      float f = finiteOr0(std::get<float>(v));
      if (quantisable(f)) {
        s.kind = Kind::QFloat;
        s.q[0] = steps(f);
      } else {
        s.kind = Kind::RawFloat;
        s.exact = f;
      }
      break;
    }
    case 3:
      s.kind = Kind::String;
      s.exact = std::get<std::string>(v).substr(0, size_t(wire::kMaxValueStringBytes));
      break;
    default: {
      Vec3 x = std::get<Vec3>(v);
      x = Vec3(finiteOr0(x.x), finiteOr0(x.y), finiteOr0(x.z));
      if (quantisable(x.x) && quantisable(x.y) && quantisable(x.z)) {
        s.kind = Kind::QVec3;
        s.q = {steps(x.x), steps(x.y), steps(x.z)};
      } else {
        s.kind = Kind::RawVec3;
        s.exact = x;
      }
      break;
    }
  }
  return s;
}

Value valueOf(const Slot& s) {
  switch (s.kind) {
    case Kind::False:
      return false;
    case Kind::True:
      return true;
    case Kind::Int:
      return int32_t(s.q[0]);
    case Kind::QFloat:
      return fromSteps(s.q[0]);
    case Kind::QVec3:
      return Vec3(fromSteps(s.q[0]), fromSteps(s.q[1]), fromSteps(s.q[2]));
    default:
      return s.exact;
  }
}

// ---- bytes -----------------------------------------------------------------------------------------------

struct Writer {
  wire::Bytes& out;
  void byte(uint8_t b) { out.push_back(b); }
  void varint(uint64_t v) {
    while (v >= 0x80) {
      out.push_back(uint8_t(v) | 0x80);
      v >>= 7;
    }
    out.push_back(uint8_t(v));
  }
  void zigzag(int64_t v) { varint((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
  void f32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(bits >> (8 * i)));
  }
  void str(const std::string& s) {
    varint(s.size());
    out.insert(out.end(), s.begin(), s.end());
  }
};

// Every read is checked; the first failure sticks and the whole state is refused.
struct Reader {
  std::span<const uint8_t> in;
  size_t pos = 0;
  bool ok = true;
  uint8_t byte() {
    if (pos >= in.size()) return fail();
    return in[pos++];
  }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b = byte();
      if (!ok) return 0;
      v |= uint64_t(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    return fail();
  }
  int64_t zigzag() {
    uint64_t v = varint();
    return int64_t(v >> 1) ^ -int64_t(v & 1);
  }
  float f32() {
    if (in.size() - pos < 4 || pos > in.size()) return float(fail());
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(in[pos++]) << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) return float(fail());
    return f;
  }
  std::string str() {
    uint64_t n = varint();
    if (!ok || n > uint64_t(wire::kMaxValueStringBytes) || n > in.size() - pos) return fail(), std::string();
    std::string s(reinterpret_cast<const char*>(in.data() + pos), size_t(n));
    pos += size_t(n);
    return s;
  }
  uint8_t fail() {
    ok = false;
    return 0;
  }
};

constexpr uint8_t kKeyframeBit = 0x80;
constexpr uint8_t kSeqMask = 0x7f;

// A quantised number must stay inside the grid's range, or it did not come from an encoder.
bool inGrid(int64_t q) { return std::abs(double(q)) * kGrid <= kMaxQuantised; }

void putFull(Writer& w, const Slot& s) {
  switch (s.kind) {
    case Kind::False:
    case Kind::True:
      break;
    case Kind::Int:
    case Kind::QFloat:
      w.zigzag(s.q[0]);
      break;
    case Kind::QVec3:
      for (int64_t c : s.q) w.zigzag(c);
      break;
    case Kind::RawFloat:
      w.f32(std::get<float>(s.exact));
      break;
    case Kind::RawVec3: {
      Vec3 v = std::get<Vec3>(s.exact);
      w.f32(v.x);
      w.f32(v.y);
      w.f32(v.z);
      break;
    }
    case Kind::String:
      w.str(std::get<std::string>(s.exact));
      break;
    case Kind::Count:
      break;
  }
}

bool getFull(Reader& r, Slot& s) {
  switch (s.kind) {
    case Kind::False:
    case Kind::True:
      return true;
    case Kind::Int: {
      int64_t v = r.zigzag();
      if (v < INT32_MIN || v > INT32_MAX) return r.fail();
      s.q[0] = v;
      return r.ok;
    }
    case Kind::QFloat:
      s.q[0] = r.zigzag();
      return r.ok && inGrid(s.q[0]);
    case Kind::QVec3:
      for (int64_t& c : s.q) c = r.zigzag();
      return r.ok && inGrid(s.q[0]) && inGrid(s.q[1]) && inGrid(s.q[2]);
    case Kind::RawFloat:
      s.exact = r.f32();
      return r.ok;
    case Kind::RawVec3: {
      float x = r.f32(), y = r.f32(), z = r.f32();
      s.exact = Vec3(x, y, z);
      return r.ok;
    }
    case Kind::String:
      s.exact = r.str();
      return r.ok;
    case Kind::Count:
      break;
  }
  return false;
}

void putChange(Writer& w, const Slot& from, const Slot& to) {
  switch (to.kind) {
    case Kind::False:
    case Kind::True:
      w.byte(to.kind == Kind::True);
      break;
    case Kind::Int:
    case Kind::QFloat:
      w.zigzag(to.q[0] - from.q[0]);
      break;
    case Kind::QVec3:
      for (int i = 0; i < 3; ++i) w.zigzag(to.q[i] - from.q[i]);
      break;
    default:
      putFull(w, to);
      break;
  }
}

bool getChange(Reader& r, Slot& s) {
  switch (s.kind) {
    case Kind::False:
    case Kind::True: {
      uint8_t b = r.byte();
      if (!r.ok || b > 1) return r.fail();
      s.kind = b ? Kind::True : Kind::False;
      return true;
    }
    case Kind::Int: {
      int64_t v = s.q[0] + r.zigzag();
      if (!r.ok || v < INT32_MIN || v > INT32_MAX) return r.fail();
      s.q[0] = v;
      return true;
    }
    case Kind::QFloat:
      s.q[0] += r.zigzag();
      return r.ok && inGrid(s.q[0]);
    case Kind::QVec3:
      for (int64_t& c : s.q) c += r.zigzag();
      return r.ok && inGrid(s.q[0]) && inGrid(s.q[1]) && inGrid(s.q[2]);
    default:
      return getFull(r, s);
  }
}

// The encoder's and decoder's memory of the last state, kept as slots so differences are exact.
std::vector<Slot> slotsOf(const ValueList& values) {
  std::vector<Slot> out;
  out.reserve(values.size());
  for (const Value& v : values) out.push_back(slotOf(v));
  return out;
}

}  // namespace

Value quantised(const Value& v) { return valueOf(slotOf(v)); }

std::optional<wire::Bytes> StateEncoder::encode(const ValueList& values, double now) {
  size_t n = std::min(values.size(), size_t(wire::kMaxValues));
  std::vector<Slot> next;
  next.reserve(n);
  for (size_t i = 0; i < n; ++i) next.push_back(slotOf(values[i]));
  std::vector<Slot> last = slotsOf(sent_);
  bool keyframe = !started_ || now - lastKeyframe_ >= keyframeInterval_ || last.size() != next.size();
  uint64_t mask = 0;
  for (size_t i = 0; i < next.size() && !keyframe; ++i) {
    if (!sameShape(last[i].kind, next[i].kind)) keyframe = true;
    if (!(last[i] == next[i])) mask |= uint64_t(1) << i;
  }
  if (!keyframe && mask == 0) return std::nullopt;

  seq_ = uint8_t((seq_ + 1) & kSeqMask);
  wire::Bytes out;
  out.reserve(keyframe ? 8 + 8 * n : 12);
  Writer w{out};
  if (keyframe) {
    w.byte(kKeyframeBit | seq_);
    w.varint(n);
    for (size_t i = 0; i < n; i += 2)
      w.byte(uint8_t(uint8_t(next[i].kind) | (i + 1 < n ? uint8_t(next[i + 1].kind) << 4 : 0)));
    for (const Slot& s : next) putFull(w, s);
    started_ = true;
    lastKeyframe_ = now;
  } else {
    w.byte(seq_);
    w.varint(mask);
    for (size_t i = 0; i < next.size(); ++i)
      if (mask & (uint64_t(1) << i)) putChange(w, last[i], next[i]);
  }
  sent_.clear();
  for (const Slot& s : next) sent_.push_back(valueOf(s));
  return out;
}

StateDecoder::Result StateDecoder::apply(std::span<const uint8_t> bytes) {
  Reader r{bytes};
  uint8_t header = r.byte();
  if (!r.ok) return Result::Malformed;
  uint8_t seq = header & kSeqMask;
  std::vector<Slot> slots;
  if (header & kKeyframeBit) {
    uint64_t n = r.varint();
    if (!r.ok || n > uint64_t(wire::kMaxValues)) return Result::Malformed;
    slots.resize(size_t(n));
    for (size_t i = 0; i < n; i += 2) {
      uint8_t kinds = r.byte();
      if (!r.ok) return Result::Malformed;
      uint8_t a = kinds & 0x0f, b = kinds >> 4;
      if (a >= uint8_t(Kind::Count) || b >= uint8_t(Kind::Count) || (i + 1 >= n && b != 0)) return Result::Malformed;
      slots[i].kind = Kind(a);
      if (i + 1 < n) slots[i + 1].kind = Kind(b);
    }
    for (Slot& s : slots)
      if (!getFull(r, s)) return Result::Malformed;
  } else {
    uint64_t mask = r.varint();
    if (!r.ok || mask == 0) return Result::Malformed;
    if (!hasBase_ || seq != ((seq_ + 1) & kSeqMask)) {
      hasBase_ = false;  // a state was lost: only a keyframe can set things right
      return Result::WaitingForKeyframe;
    }
    slots = slotsOf(state_);
    if (slots.size() < 64 && (mask >> slots.size()) != 0) return Result::Malformed;
    for (size_t i = 0; i < slots.size(); ++i)
      if ((mask & (uint64_t(1) << i)) && !getChange(r, slots[i])) return Result::Malformed;
  }
  if (r.pos != bytes.size()) return Result::Malformed;
  state_.clear();
  for (const Slot& s : slots) state_.push_back(valueOf(s));
  hasBase_ = true;
  seq_ = seq;
  return Result::Applied;
}

}  // namespace kop::net::stream
