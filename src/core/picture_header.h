#pragma once
// The kind and size of a PNG or JPEG picture read from its header alone, so a picture from a remote feed can
// be refused for its dimensions before anything decodes it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kop {

struct PictureHeader {
  enum class Kind { Png, Jpeg } kind;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Nothing when the bytes are not a PNG or baseline/progressive JPEG with a readable size.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

// The limits a downloaded picture must keep: each side 1..maxSide pixels.
inline bool pictureWithin(const PictureHeader& h, std::uint32_t maxSide) {
  return h.width > 0 && h.height > 0 && h.width <= maxSide && h.height <= maxSide;
}

}  // namespace kop
