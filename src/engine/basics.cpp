// Small value helpers: colours, the frame clock's real time and the random source.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/clock.h"
#include "engine/color.h"
#include "engine/random.h"

namespace kop::engine {

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<Color> parseColor(std::string_view text) {
  if (!text.empty() && text[0] == '#') {
    const std::string_view h = text.substr(1);
    for (char c : h)
      if (hexDigit(c) < 0) return std::nullopt;
    // Every digit is checked above, so a pair is 0..255 and a short-form digit times 17 is too.
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(hexDigit(h[i]) * 16 + hexDigit(h[i + 1])); };
    auto nibble = [&](std::size_t i) { return static_cast<std::uint8_t>(hexDigit(h[i]) * 17); };
    if (h.size() == 3) return Color::rgba8(nibble(0), nibble(1), nibble(2));
    if (h.size() == 6) return Color::rgba8(byte(0), byte(2), byte(4));
    if (h.size() == 8) return Color::rgba8(byte(0), byte(2), byte(4), byte(6));
    return std::nullopt;
  }
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "red") return Color{1, 0, 0, 1};
  if (lower == "green") return Color{0, 1, 0, 1};
  if (lower == "blue") return Color{0, 0, 1, 1};
  if (lower == "white") return Color::white();
  if (lower == "black") return Color::black();
  if (lower == "yellow") return Color{1, 0.92f, 0.016f, 1};
  if (lower == "orange") return Color{1, 0.5f, 0, 1};
  if (lower == "grey" || lower == "gray") return Color{0.5f, 0.5f, 0.5f, 1};
  if (lower == "clear") return Color::clear();
  return std::nullopt;
}

double FrameClock::realtimeSinceStartup() const {
  if (realtime_) return realtime_();
  using namespace std::chrono;
  static_assert(steady_clock::is_steady);
  // Anchored at the first call of this clock object, so each world starts near zero.
  if (!realtimeOrigin_) realtimeOrigin_ = duration<double>(steady_clock::now().time_since_epoch()).count();
  return duration<double>(steady_clock::now().time_since_epoch()).count() - *realtimeOrigin_;
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<long long> d(minInclusive, static_cast<long long>(maxExclusive) - 1);
  return static_cast<int>(d(engine_));
}

float Random::range(float min, float max) {
  if (min > max) std::swap(min, max);
  if (min == max) return min;
  // uniform_real_distribution excludes its upper end; widen it by one step so `max` can come out.
  std::uniform_real_distribution<double> d(min, std::nextafter(static_cast<double>(max), HUGE_VAL));
  return std::clamp(static_cast<float>(d(engine_)), min, max);
}

}  // namespace kop::engine
