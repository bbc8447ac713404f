// Quantised keyframes and deltas of a state stream (see stream_state.h for the format's promises).
//
// Layout: one header byte (bit 7: keyframe; bits 0-6: sequence number), then
// - keyframe: varint count, one 4-bit kind per value (two per byte), then each value;
// - delta: varint mask of the changed values (bit i = value i), then each changed value as a difference.
// Numbers are zigzag varints; raw floats are 4 bytes little-endian.
#include "net/service/stream_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "net/service/varint.h"

namespace kop::net::stream {
namespace {

// The wire's kinds of value. A quantised kind also names its grid and its number of components.
enum class Kind : uint8_t {
  False,
  True,
  Int,
  QFloat,
  RawFloat,
  String,
  QVec3,
  RawVec3,
  CoarseFloat,
  CoarseVec3,
  QVec2,
  CoarseVec2,
  Count
};

Kind kindOf(const Slot& s) { return Kind(s.kind); }
bool isBool(Kind k) { return k == Kind::False || k == Kind::True; }
// Two kinds a delta can bridge: the same kind, or a bool that flipped.
bool sameShape(Kind a, Kind b) { return a == b || (isBool(a) && isBool(b)); }
bool isCoarse(Kind k) { return k == Kind::CoarseFloat || k == Kind::CoarseVec3 || k == Kind::CoarseVec2; }
double gridOf(Kind k) { return isCoarse(k) ? kCoarseGrid : kFineGrid; }
// Grid components of a quantised kind; 0 for the others.
int componentsOf(Kind k) {
  switch (k) {
    case Kind::QFloat:
    case Kind::CoarseFloat:
      return 1;
    case Kind::QVec2:
    case Kind::CoarseVec2:
      return 2;
    case Kind::QVec3:
    case Kind::CoarseVec3:
      return 3;
    default:
      return 0;
  }
}

bool quantisable(float v) { return std::isfinite(v) && std::abs(double(v)) < kMaxQuantised; }
int64_t steps(float v, double grid) { return int64_t(std::llround(double(v) / grid)); }
float fromSteps(int64_t q, double grid) { return float(double(q) * grid); }
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.f; }
// z = 0 on the fine grid: the vector travels as two components.
bool flat(const Vec3& v) { return steps(v.z, kFineGrid) == 0; }

Slot quantisedSlot(Kind k, const Vec3& v) {
  Slot s;
  s.kind = uint8_t(k);
  const double grid = gridOf(k);
  s.q = {steps(v.x, grid), steps(v.y, grid), steps(v.z, grid)};
  for (int i = componentsOf(k); i < 3; ++i) s.q[size_t(i)] = 0;
  return s;
}

Slot exactSlot(Kind k, Value v) {
  Slot s;
  s.kind = uint8_t(k);
  s.exact = std::move(v);
  return s;
}

// A number's kind at a keyframe: its grid by its size, raw past the grid's range.
Slot freshSlot(const Value& v) {
  switch (v.index()) {
    case 0:
      return exactSlot(std::get<bool>(v) ? Kind::True : Kind::False, {});
    case 1: {
      Slot s;
      s.kind = uint8_t(Kind::Int);
      s.q[0] = std::get<int32_t>(v);
      return s;
    }
    case 2: {
      float f = finiteOr0(std::get<float>(v));
      if (!quantisable(f)) return exactSlot(Kind::RawFloat, f);
      return quantisedSlot(std::abs(f) < kCoarseFrom ? Kind::QFloat : Kind::CoarseFloat, Vec3(f, 0, 0));
    }
    case 3:
      return exactSlot(Kind::String, std::get<std::string>(v).substr(0, size_t(wire::kMaxValueStringBytes)));
    default: {
      Vec3 x = std::get<Vec3>(v);
      x = Vec3(finiteOr0(x.x), finiteOr0(x.y), finiteOr0(x.z));
      if (!quantisable(x.x) || !quantisable(x.y) || !quantisable(x.z)) return exactSlot(Kind::RawVec3, x);
      const bool small = std::max({std::abs(x.x), std::abs(x.y), std::abs(x.z)}) < kCoarseFrom;
      if (flat(x)) return quantisedSlot(small ? Kind::QVec2 : Kind::CoarseVec2, x);
      return quantisedSlot(small ? Kind::QVec3 : Kind::CoarseVec3, x);
    }
  }
}

// A number between keyframes stays on its keyframe's grid while it fits there, so a delta can carry it. One
// that no longer fits (off the plane, past the range, or grown out of the fine grid: a speed that starts from
// rest) takes a fresh kind, and the different shape makes the state a keyframe.
Slot slotOn(const Value& v, const Slot& base) {
  const Kind k = kindOf(base);
  const int n = componentsOf(k);
  auto fits = [&](float c) { return quantisable(c) && (isCoarse(k) || std::abs(c) < kCoarseFrom); };
  if (const float* f = std::get_if<float>(&v); f && n == 1 && fits(*f)) return quantisedSlot(k, Vec3(*f, 0, 0));
  if (const Vec3* x = std::get_if<Vec3>(&v);
      x && n >= 2 && fits(x->x) && fits(x->y) && fits(x->z) && (n == 3 || flat(*x)))
    return quantisedSlot(k, *x);
  return freshSlot(v);
}

Value valueOf(const Slot& s) {
  const Kind k = kindOf(s);
  const double grid = gridOf(k);
  switch (componentsOf(k)) {
    case 1:
      return fromSteps(s.q[0], grid);
    case 2:
      return Vec3(fromSteps(s.q[0], grid), fromSteps(s.q[1], grid), 0);
    case 3:
      return Vec3(fromSteps(s.q[0], grid), fromSteps(s.q[1], grid), fromSteps(s.q[2], grid));
    default:
      break;
  }
  switch (k) {
    case Kind::False:
      return false;
    case Kind::True:
      return true;
    case Kind::Int:
      return int32_t(s.q[0]);
    default:
      return s.exact;
  }
}

// ---- bytes -----------------------------------------------------------------------------------------------

struct Writer {
  wire::Bytes& out;
  void byte(uint8_t b) { out.push_back(b); }
  void varint(uint64_t v) { appendVarint(v, out); }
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
    if (!ok || !readVarint(in, pos, v)) return fail();
    return v;
  }
  int64_t zigzag() {
    uint64_t v = varint();
    return int64_t(v >> 1) ^ -int64_t(v & 1);
  }
  // A difference in a delta: no legal one comes near 2^33 (ints span 2^32, grids far less), so a larger one
  // is refused before it could overflow the value it is added to.
  int64_t difference() {
    int64_t d = zigzag();
    if (d > kMaxDifference || d < -kMaxDifference) return fail();
    return d;
  }
  static constexpr int64_t kMaxDifference = int64_t(1) << 33;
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
bool inGrid(const Slot& s) {
  const double grid = gridOf(kindOf(s));
  for (int i = 0; i < componentsOf(kindOf(s)); ++i)
    if (std::abs(double(s.q[size_t(i)])) * grid > kMaxQuantised) return false;
  return true;
}

void putFull(Writer& w, const Slot& s) {
  const Kind k = kindOf(s);
  for (int i = 0; i < componentsOf(k); ++i) w.zigzag(s.q[size_t(i)]);
  switch (k) {
    case Kind::Int:
      w.zigzag(s.q[0]);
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
    default:
      break;
  }
}

bool getFull(Reader& r, Slot& s) {
  const Kind k = kindOf(s);
  if (int n = componentsOf(k); n > 0) {
    for (int i = 0; i < n; ++i) s.q[size_t(i)] = r.zigzag();
    return r.ok && inGrid(s);
  }
  switch (k) {
    case Kind::False:
    case Kind::True:
      return true;
    case Kind::Int: {
      int64_t v = r.zigzag();
      if (v < INT32_MIN || v > INT32_MAX) return r.fail();
      s.q[0] = v;
      return r.ok;
    }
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
    default:
      return false;
  }
}

void putChange(Writer& w, const Slot& from, const Slot& to) {
  const Kind k = kindOf(to);
  if (int n = componentsOf(k); n > 0) {
    for (int i = 0; i < n; ++i) w.zigzag(to.q[size_t(i)] - from.q[size_t(i)]);
    return;
  }
  switch (k) {
    case Kind::False:
    case Kind::True:
      w.byte(k == Kind::True);
      break;
    case Kind::Int:
      w.zigzag(to.q[0] - from.q[0]);
      break;
    default:
      putFull(w, to);
      break;
  }
}

bool getChange(Reader& r, Slot& s) {
  const Kind k = kindOf(s);
  if (int n = componentsOf(k); n > 0) {
    for (int i = 0; i < n; ++i) s.q[size_t(i)] += r.difference();
    return r.ok && inGrid(s);
  }
  switch (k) {
    case Kind::False:
    case Kind::True: {
      uint8_t b = r.byte();
      if (!r.ok || b > 1) return r.fail();
      s.kind = uint8_t(b ? Kind::True : Kind::False);
      return true;
    }
    case Kind::Int: {
      int64_t v = s.q[0] + r.difference();
      if (!r.ok || v < INT32_MIN || v > INT32_MAX) return r.fail();
      s.q[0] = v;
      return true;
    }
    default:
      return getFull(r, s);
  }
}

ValueList valuesOf(const std::vector<Slot>& slots) {
  ValueList out;
  out.reserve(slots.size());
  for (const Slot& s : slots) out.push_back(valueOf(s));
  return out;
}

}  // namespace

Value quantised(const Value& v) { return valueOf(freshSlot(v)); }

std::optional<wire::Bytes> StateEncoder::encode(const ValueList& values, double now) {
  const size_t n = std::min(values.size(), size_t(wire::kMaxValues));
  bool keyframe = !started_ || now - lastKeyframe_ >= keyframeInterval_ || sent_.size() != n;
  std::vector<Slot> next;
  next.reserve(n);
  uint64_t mask = 0;
  for (size_t i = 0; i < n && !keyframe; ++i) {
    next.push_back(slotOn(values[i], sent_[i]));
    if (!sameShape(kindOf(sent_[i]), kindOf(next[i]))) keyframe = true;
    if (!(sent_[i] == next[i])) mask |= uint64_t(1) << i;
  }
  if (keyframe) {
    next.clear();
    for (size_t i = 0; i < n; ++i) next.push_back(freshSlot(values[i]));
  } else if (mask == 0) {
    return std::nullopt;
  }

  seq_ = uint8_t((seq_ + 1) & kSeqMask);
  wire::Bytes out;
  out.reserve(keyframe ? 8 + 8 * n : 12);
  Writer w{out};
  if (keyframe) {
    w.byte(kKeyframeBit | seq_);
    w.varint(n);
    for (size_t i = 0; i < n; i += 2) w.byte(uint8_t(next[i].kind | (i + 1 < n ? uint8_t(next[i + 1].kind << 4) : 0)));
    for (const Slot& s : next) putFull(w, s);
    started_ = true;
    lastKeyframe_ = now;
  } else {
    w.byte(seq_);
    w.varint(mask);
    for (size_t i = 0; i < next.size(); ++i)
      if (mask & (uint64_t(1) << i)) putChange(w, sent_[i], next[i]);
  }
  sent_ = std::move(next);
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
      slots[i].kind = a;
      if (i + 1 < n) slots[i + 1].kind = b;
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
    slots = slots_;
    if (slots.size() < 64 && (mask >> slots.size()) != 0) return Result::Malformed;
    for (size_t i = 0; i < slots.size(); ++i)
      if ((mask & (uint64_t(1) << i)) && !getChange(r, slots[i])) return Result::Malformed;
  }
  if (r.pos != bytes.size()) return Result::Malformed;
  state_ = valuesOf(slots);
  slots_ = std::move(slots);
  hasBase_ = true;
  seq_ = seq;
  return Result::Applied;
}

}  // namespace kop::net::stream
