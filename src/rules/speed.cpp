/*
 * Ranks without a cap yield nullopt and leave the speed alone: a plain walk at 9 becomes 8 for
 * rank 0, but stays 9 for rank 2.
 */
#include "rules/speed.h"

namespace kop::rules {

std::optional<float> walkingSpeedCap(int rankLevel) {
  switch (rankLevel) {
    case 0:
      return 8.0f;
    case 1:
      return 8.5f;
    case 4:
      return 9.5f;
    default:
      return std::nullopt;
  }
}

float cappedSpeed(float speed, int rankLevel, bool plainWalk) {
  const auto cap = walkingSpeedCap(rankLevel);
  return plainWalk && cap && speed > *cap ? *cap : speed;
}

}  // namespace kop::rules
