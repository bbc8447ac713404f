#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace kop::engine {

// RGBA colour, each channel 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color rgba8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) {
    return {red / 255.f, green / 255.f, blue / 255.f, alpha / 255.f};
  }
};

// Parses "#RRGGBB", "#RRGGBBAA", "#RGB" and the common names ("red", "white", "black", "green", "blue",
// "yellow", "orange", "grey"/"gray", "clear"). Returns nothing for anything else.
std::optional<Color> parseColor(std::string_view text);

inline Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace kop::engine
