#pragma once
// The bare relay's message: a send time and padding to the size of an uncompressed avatar state message of
// the room service's first protocol, so the baseline moves comparable bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kop::raw {

constexpr size_t kSize = 140;
constexpr uint32_t kMagic = 0x4b4f5052;  // "KOPR"

struct Message {
  int32_t stamp = 0;  // sender's clock, microseconds (31 bits)
};

inline void write(const Message& m, uint8_t* out) {
  std::memset(out, 0, kSize);
  std::memcpy(out, &kMagic, 4);
  std::memcpy(out + 4, &m.stamp, 4);
}

inline bool read(const uint8_t* in, size_t n, Message& m) {
  uint32_t magic = 0;
  if (n != kSize) return false;
  std::memcpy(&magic, in, 4);
  if (magic != kMagic) return false;
  std::memcpy(&m.stamp, in + 4, 4);
  return true;
}

}  // namespace kop::raw
