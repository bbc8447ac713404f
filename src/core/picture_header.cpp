/*
 * Recognises a picture by its leading bytes and pulls out width and height without decoding
 * pixels. PNG has them at fixed offsets, while JPEG needs a walk over its segments.
 */
#include "core/picture_header.h"

namespace kop {
namespace {

// The caller must have checked that the bytes exist. The unsigned cast keeps bytes from 0x80 up
// from sign-extending over the higher ones.
std::uint32_t bigEndian(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
  return v;
}

std::optional<PictureHeader> png(std::string_view b) {
  // Signature, then the IHDR chunk first: length 13, "IHDR", width, height.
  if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  return PictureHeader{PictureHeader::Kind::Png, bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
}

std::optional<PictureHeader> jpeg(std::string_view b) {
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
    return std::nullopt;
  // Walk the segments to the first start-of-frame marker, which holds the size.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
    const unsigned marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const std::uint32_t length = bigEndian(b, at + 2, 2);
    // C4, C8 and CC lie inside the range but do not start a frame.
    const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // Height and width occupy offsets 5 to 8 from the marker, hence nine bytes.
      if (at + 9 > b.size() || length < 7) return std::nullopt;
      // JPEG stores height before width.
      return PictureHeader{PictureHeader::Kind::Jpeg, bigEndian(b, at + 7, 2), bigEndian(b, at + 5, 2)};
    }
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 leads
    // to 20.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> readPictureHeader(std::string_view bytes) {
  if (auto p = png(bytes)) return p;
  return jpeg(bytes);
}

}  // namespace kop
