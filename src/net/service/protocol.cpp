// Encoding and checked decoding, derived from the message table in protocol.h.
#include "net/service/protocol.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <msgpack.hpp>

#include "net/service/varint.h"

namespace kop::net::wire {
namespace {

// msgpack writes into anything with write(const char*, size_t).
struct Sink {
  Bytes& out;
  void write(const char* data, size_t n) { out.insert(out.end(), data, data + n); }
};
using Packer = msgpack::packer<Sink>;

template <class T>
concept Record = requires {
  T::fields();
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// ---- encoding --------------------------------------------------------------------------------------------

void put(Packer& p, const std::string& s) {
  p.pack_str(uint32_t(s.size()));
  p.pack_str_body(s.data(), uint32_t(s.size()));
}
void put(Packer& p, bool v) { v ? p.pack_true() : p.pack_false(); }
void put(Packer& p, int32_t v) { p.pack_int32(v); }
// msgpack-cxx packs a float with an integral value as an integer, which would turn a float Value into an int
// on the far side. Floats are therefore always written as msgpack float32 / float64 by hand (big-endian).
// pack_str_body appends raw bytes, with no header of its own.
void put(Packer& p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  const char raw[5] = {char(0xca), char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
  p.pack_str_body(raw, 5);
}
void put(Packer& p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  char raw[9] = {char(0xcb)};
  for (int i = 0; i < 8; ++i) raw[1 + i] = char(bits >> (56 - 8 * i));
  p.pack_str_body(raw, 9);
}
void put(Packer& p, const Bytes& b) {
  p.pack_bin(uint32_t(b.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(b.data()), uint32_t(b.size()));
}
void put(Packer& p, const Vec3& v) {
  p.pack_array(3);
  put(p, v.x);
  put(p, v.y);
  put(p, v.z);
}
void put(Packer& p, const Value& v) {
  std::visit([&](const auto& x) { put(p, x); }, v);
}
void put(Packer& p, const Properties& props) {
  p.pack_map(uint32_t(props.size()));
  for (const auto& [k, v] : props) {
    put(p, k);
    put(p, v);
  }
}
template <class E>
requires std::is_enum_v<E>
void put(Packer& p, E e) { p.pack_int32(int32_t(e)); }
template <Record R>
void put(Packer& p, const R& r);
template <class T>
void put(Packer& p, const std::vector<T>& list) {
  p.pack_array(uint32_t(list.size()));
  for (const auto& x : list) put(p, x);
}
// A batch's states travel as one bin of packed records (see appendStreamState): a few bytes per state, where
// a msgpack record per state would take seven.
void put(Packer& p, const std::vector<StreamState>& states) {
  Bytes records;
  for (const StreamState& s : states) appendStreamState(s.viewId, s.state, s.offsetMs, records);
  put(p, records);
}
template <Record R>
void put(Packer& p, const R& r) {
  constexpr auto fs = R::fields();
  p.pack_array(uint32_t(std::tuple_size_v<decltype(fs)>));
  std::apply([&](const auto&... f) { (put(p, r.*(f.member)), ...); }, fs);
}

// ---- checked decoding ------------------------------------------------------------------------------------

using msgpack::object;
namespace type = msgpack::type;

// Where a value sits: "Kind.field". Formatted only when a check fails, so good messages cost nothing.
struct Where {
  const char* owner;
  const char* name;
};
// Collects the first failure as "Kind.field: problem".
struct Check {
  std::string error;
  bool fail(Where where, const std::string& what) {
    if (error.empty()) error = std::string(where.owner) + "." + where.name + ": " + what;
    return false;
  }
};

bool getInt(const object& o, int64_t& v) {
  if (o.type == type::POSITIVE_INTEGER) {
    if (o.via.u64 > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    v = int64_t(o.via.u64);
    return true;
  }
  if (o.type == type::NEGATIVE_INTEGER) {
    v = o.via.i64;
    return true;
  }
  return false;
}
bool getFloat(const object& o, double& v) {
  if (o.type != type::FLOAT32 && o.type != type::FLOAT64) return false;
  v = o.via.f64;
  return std::isfinite(v);
}
bool inLength(size_t n, int64_t min, int64_t max) { return int64_t(n) >= min && int64_t(n) <= max; }

bool get(const object& o, std::string& s, int64_t min, int64_t max, Where where, Check& c) {
  if (o.type != type::STR) return c.fail(where, "expected a string");
  if (!inLength(o.via.str.size, min, max))
    return c.fail(where, "string length " + std::to_string(o.via.str.size) + " outside " + std::to_string(min) + ".." +
                             std::to_string(max));
  s.assign(o.via.str.ptr, o.via.str.size);
  return true;
}
bool get(const object& o, bool& v, int64_t, int64_t, Where where, Check& c) {
  if (o.type != type::BOOLEAN) return c.fail(where, "expected a bool");
  v = o.via.boolean;
  return true;
}
bool get(const object& o, int32_t& v, int64_t min, int64_t max, Where where, Check& c) {
  int64_t x = 0;
  if (!getInt(o, x)) return c.fail(where, "expected an integer");
  if (x < min || x > max)
    return c.fail(where, std::to_string(x) + " outside " + std::to_string(min) + ".." + std::to_string(max));
  v = int32_t(x);
  return true;
}
template <class E>
requires std::is_enum_v<E>
bool get(const object& o, E& v, int64_t min, int64_t max, Where where, Check& c) {
  int32_t x = 0;
  if (!get(o, x, min, max, where, c)) return false;
  v = E(x);
  return true;
}
bool get(const object& o, double& v, int64_t, int64_t, Where where, Check& c) {
  if (!getFloat(o, v)) return c.fail(where, "expected a finite float");
  return true;
}
bool get(const object& o, Bytes& b, int64_t min, int64_t max, Where where, Check& c) {
  if (o.type != type::BIN) return c.fail(where, "expected bytes");
  if (!inLength(o.via.bin.size, min, max))
    return c.fail(
        where, std::to_string(o.via.bin.size) + " bytes outside " + std::to_string(min) + ".." + std::to_string(max));
  b.assign(o.via.bin.ptr, o.via.bin.ptr + o.via.bin.size);
  return true;
}
bool getVec3(const object& o, Vec3& v) {
  if (o.type != type::ARRAY || o.via.array.size != 3) return false;
  double x, y, z;
  if (!getFloat(o.via.array.ptr[0], x) || !getFloat(o.via.array.ptr[1], y) || !getFloat(o.via.array.ptr[2], z))
    return false;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::abs(x) > kMax || std::abs(y) > kMax || std::abs(z) > kMax) return false;
  v = Vec3(float(x), float(y), float(z));
  return true;
}
bool get(const object& o, Vec3& v, int64_t, int64_t, Where where, Check& c) {
  if (!getVec3(o, v)) return c.fail(where, "expected three finite floats");
  return true;
}
bool get(const object& o, Value& v, int64_t, int64_t, Where where, Check& c) {
  switch (o.type) {
    case type::BOOLEAN:
      v = o.via.boolean;
      return true;
    case type::POSITIVE_INTEGER:
    case type::NEGATIVE_INTEGER: {
      int32_t x = 0;
      if (!get(o, x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), where, c)) return false;
      v = x;
      return true;
    }
    case type::FLOAT32:
    case type::FLOAT64: {
      double x = 0;
      if (!getFloat(o, x) || std::abs(x) > std::numeric_limits<float>::max())
        return c.fail(where, "value is not a finite float");
      v = float(x);
      return true;
    }
    case type::STR: {
      std::string s;
      if (!get(o, s, 0, kMaxValueStringBytes, where, c)) return false;
      v = std::move(s);
      return true;
    }
    case type::ARRAY: {
      Vec3 x;
      if (!getVec3(o, x)) return c.fail(where, "value array is not three finite floats");
      v = x;
      return true;
    }
    default:
      return c.fail(where, "value of unsupported type");
  }
}
bool get(const object& o, Properties& props, int64_t min, int64_t max, Where where, Check& c) {
  if (o.type != type::MAP) return c.fail(where, "expected a map");
  if (!inLength(o.via.map.size, min, max))
    return c.fail(
        where, std::to_string(o.via.map.size) + " entries outside " + std::to_string(min) + ".." + std::to_string(max));
  props.clear();
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    std::string key;
    Value value;
    if (!get(o.via.map.ptr[i].key, key, 1, kMaxKeyLength, where, c)) return false;
    if (!get(o.via.map.ptr[i].val, value, 0, 0, where, c)) return false;
    if (!props.emplace(std::move(key), std::move(value)).second) return c.fail(where, "duplicate key");
  }
  return true;
}
template <Record R>
bool get(const object& o, R& r, int64_t, int64_t, Where where, Check& c);
template <class T>
bool get(const object& o, std::vector<T>& list, int64_t min, int64_t max, Where where, Check& c) {
  if (o.type != type::ARRAY) return c.fail(where, "expected a list");
  if (!inLength(o.via.array.size, min, max))
    return c.fail(where, std::to_string(o.via.array.size) + " entries outside " + std::to_string(min) + ".." +
                             std::to_string(max));
  list.clear();
  list.resize(o.via.array.size);
  for (uint32_t i = 0; i < o.via.array.size; ++i) {
    // Elements of string lists are keys; values and records carry their own limits.
    if constexpr (std::is_same_v<T, std::string>) {
      if (!get(o.via.array.ptr[i], list[i], 1, kMaxKeyLength, where, c)) return false;
    } else {
      if (!get(o.via.array.ptr[i], list[i], 0, 0, where, c)) return false;
    }
  }
  return true;
}
// The packed records of a batch, every field range-checked as the record's table says.
bool get(const object& o, std::vector<StreamState>& list, int64_t min, int64_t max, Where where, Check& c) {
  if (o.type != type::BIN) return c.fail(where, "expected bytes");
  std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(o.via.bin.ptr), o.via.bin.size);
  size_t pos = 0;
  auto varint = [&](int64_t lo, int64_t hi, const char* what, int64_t& v) {
    uint64_t x = 0;
    if (!readVarint(in, pos, x, 5)) return c.fail(where, std::string("unreadable ") + what);
    if (int64_t(x) < lo || int64_t(x) > hi)
      return c.fail(where, std::string(what) + " " + std::to_string(x) + " outside " + std::to_string(lo) + ".." +
                               std::to_string(hi));
    v = int64_t(x);
    return true;
  };
  list.clear();
  while (pos < in.size()) {
    if (int64_t(list.size()) >= max) return c.fail(where, "more than " + std::to_string(max) + " entries");
    constexpr auto fs = StreamState::fields();
    constexpr auto id = std::get<0>(fs);
    constexpr auto state = std::get<1>(fs);
    constexpr auto offset = std::get<2>(fs);
    int64_t viewId = 0, offsetMs = 0, length = 0;
    if (!varint(id.min, id.max, id.name, viewId) || !varint(offset.min, offset.max, offset.name, offsetMs) ||
        !varint(state.min, state.max, "state length", length))
      return false;
    if (size_t(length) > in.size() - pos) return c.fail(where, "state runs past the batch");
    StreamState& s = list.emplace_back();
    s.viewId = int32_t(viewId);
    s.offsetMs = int32_t(offsetMs);
    s.state.assign(in.begin() + ptrdiff_t(pos), in.begin() + ptrdiff_t(pos + size_t(length)));
    pos += size_t(length);
  }
  if (int64_t(list.size()) < min)
    return c.fail(where,
                  std::to_string(list.size()) + " entries outside " + std::to_string(min) + ".." + std::to_string(max));
  return true;
}
// The fields of a record or message, read from consecutive array items.
template <class R>
bool getFields(const object* items, R& r, const char* owner, Check& c) {
  constexpr auto fs = R::fields();
  return std::apply(
      [&](const auto&... f) {
        size_t i = 0;
        bool ok = (... && [&] { return get(items[i++], r.*(f.member), f.min, f.max, Where{owner, f.name}, c); }());
        (void)i;
        return ok;
      },
      fs);
}
template <Record R>
bool get(const object& o, R& r, int64_t, int64_t, Where where, Check& c) {
  constexpr size_t n = std::tuple_size_v<decltype(R::fields())>;
  if (o.type != type::ARRAY || o.via.array.size != n) return c.fail(where, "malformed record");
  return getFields(o.via.array.ptr, r, where.name, c);
}

// Limits handed to the msgpack parser so a forged length can never make it allocate much. They sit above the
// table's own limits, so that an entry too many is reported by the table, with the field's name.
msgpack::unpack_limit parserLimits() {
  return msgpack::unpack_limit(/*array*/ size_t(kMaxRoomListEntries), /*map*/ size_t(4 * kMaxProperties),
                               /*str*/ size_t(64 * kMaxValueStringBytes), /*bin*/ size_t(4 * kMaxStateBytes), /*ext*/ 0,
                               /*depth*/ 6);
}

template <class T>
Decoded decodeAs(const object* fields, size_t count) {
  Decoded d{T{}, {}};
  constexpr size_t n = std::tuple_size_v<decltype(T::fields())>;
  if (count != n) {
    d.error = std::string(T::kName) + ": " + std::to_string(count) + " fields, expected " + std::to_string(n);
    return d;
  }
  Check c;
  T& msg = std::get<T>(d.message);
  if (!getFields(fields, msg, T::kName, c)) d.error = c.error;
  return d;
}

using DecodeFn = Decoded (*)(const object*, size_t);
template <size_t... I>
constexpr std::array<DecodeFn, kKindCount> decoders(std::index_sequence<I...>) {
  return {&decodeAs<std::variant_alternative_t<I, Message>>...};
}
constexpr auto kDecoders = decoders(std::make_index_sequence<kKindCount>{});

template <size_t... I>
constexpr std::array<Dir, kKindCount> directions(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Message>::kDir...};
}
constexpr auto kDirections = directions(std::make_index_sequence<kKindCount>{});

template <size_t... I>
constexpr std::array<const char*, kKindCount> names(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, Message>::kName...};
}
constexpr auto kNames = names(std::make_index_sequence<kKindCount>{});

Decoded failed(std::string why) { return Decoded{Hello{}, std::move(why)}; }

}  // namespace

template <class T>
void encode(const T& message, Bytes& out) {
  Sink sink{out};
  Packer p(sink);
  constexpr auto fs = T::fields();
  p.pack_array(uint32_t(1 + std::tuple_size_v<decltype(fs)>));
  p.pack_uint8(kindOf<T>());
  std::apply([&](const auto&... f) { (put(p, message.*(f.member)), ...); }, fs);
}

void encode(const Message& message, Bytes& out) {
  std::visit([&](const auto& m) { encode(m, out); }, message);
}

// One instantiation per kind, so callers can encode a concrete message without building the variant.
template <size_t... I>
static auto instantiateAll(std::index_sequence<I...>) {
  return std::tuple{static_cast<void (*)(const std::variant_alternative_t<I, Message>&, Bytes&)>(
      &encode<std::variant_alternative_t<I, Message>>)...};
}
[[maybe_unused]] static const auto kEncoders = instantiateAll(std::make_index_sequence<kKindCount>{});

const char* kindName(size_t kind) { return kind < kKindCount ? kNames[kind] : "?"; }

Channel channelOf(const Message& message) {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kChannel; }, message);
}

Decoded decode(std::span<const uint8_t> bytes, Dir dir) {
  if (bytes.empty()) return failed("empty message");
  if (bytes.size() > kMaxClientMessageBytes) return failed("message of " + std::to_string(bytes.size()) + " bytes");
  try {
    // One parsing zone per thread, emptied after each message: its first chunk stays, so decoding a message
    // in the steady state allocates nothing for the parse itself. Decoded fields own copies of their data.
    thread_local msgpack::zone zone;
    struct Emptied {
      msgpack::zone& z;
      ~Emptied() { z.clear(); }
    } emptied{zone};
    size_t offset = 0;
    const object root = msgpack::unpack(zone, reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset,
                                        nullptr, nullptr, parserLimits());
    if (offset != bytes.size()) return failed("trailing bytes after the message");
    if (root.type != type::ARRAY || root.via.array.size == 0) return failed("not a message array");
    int64_t kind = -1;
    if (!getInt(root.via.array.ptr[0], kind) || kind < 0 || kind >= int64_t(kKindCount))
      return failed("unknown message kind");
    if (kDirections[size_t(kind)] != dir)
      return failed(std::string(kNames[size_t(kind)]) + ": sent in the wrong direction");
    return kDecoders[size_t(kind)](root.via.array.ptr + 1, root.via.array.size - 1);
  } catch (const std::exception& e) {
    return failed(std::string("unreadable message: ") + e.what());
  }
}

void appendStreamState(int32_t viewId, std::span<const uint8_t> state, int32_t offsetMs, Bytes& out) {
  assert(viewId > 0 && offsetMs >= 0 && !state.empty());
  appendVarint(uint64_t(viewId), out);
  appendVarint(uint64_t(offsetMs), out);
  appendVarint(state.size(), out);
  out.insert(out.end(), state.begin(), state.end());
}

void streamBatchHeader(double serverTime, size_t recordBytes, Bytes& out) {
  Sink sink{out};
  Packer p(sink);
  p.pack_array(3);
  p.pack_uint8(kindOf<StreamBatch>());
  put(p, serverTime);
  p.pack_bin(uint32_t(recordBytes));
}

size_t encodedSize(const Properties& props) {
  Bytes out;
  Sink sink{out};
  Packer p(sink);
  put(p, props);
  return out.size();
}

}  // namespace kop::net::wire
