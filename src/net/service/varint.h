#pragma once
// Unsigned LEB128 varints (7 bits a byte, low first), as the compact stream states and a batch's packed
// records carry their numbers.
#include <cstdint>
#include <span>
#include <vector>

namespace kop::net {

inline void appendVarint(uint64_t v, std::vector<uint8_t>& out) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v) | 0x80);
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// Reads the varint at `pos` and moves past it; false when it runs past the end of `in` or over `maxBytes`
// bytes (10 hold any 64-bit value).
inline bool readVarint(std::span<const uint8_t> in, size_t& pos, uint64_t& v, int maxBytes = 10) {
  v = 0;
  for (int i = 0; i < maxBytes; ++i) {
    if (pos >= in.size()) return false;
    const uint8_t b = in[pos++];
    v |= uint64_t(b & 0x7f) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return false;
}

}  // namespace kop::net
