/*
 * Converts a slider level to decibels, then to linear gain, then to an integer mixer volume, with
 * negated comparisons sending NaN to silence.
 */
#include "gfx/audio_levels.h"

#include <algorithm>
#include <cmath>

namespace kop::gfx {

float levelToDecibels(float level) {
  if (!(level > kSilentLevel)) return kSilentDecibels;  // also catches NaN
  return 20.0f * std::log10(level);
}

float decibelsToGain(float decibels) {
  if (!(decibels > kSilentDecibels)) return 0.0f;
  return std::min(1.0f, std::pow(10.0f, decibels / 20.0f));
}

int gainToMixVolume(float gain) {
  if (!(gain > 0.0f)) return 0;
  // A gain of 0.5 gives 64.
  return std::clamp(static_cast<int>(std::lround(gain * 128.0f)), 0, 128);
}

}  // namespace kop::gfx
