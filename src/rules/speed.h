#pragma once
// The walking speed a rank allows: ranks 0, 1 and 4 hold a plain walk at 8, 8.5 and 9.5; ranks 2 and 3 (whose
// promotions lengthen and quicken the dash instead) hold nothing. A dash, a fall or mud are not a plain walk.
#include <optional>

namespace kop::rules {

std::optional<float> walkingSpeedCap(int rankLevel);
// The speed after the cap: only a plain walk (not dashing or falling, not in mud) above the cap comes down.
float cappedSpeed(float speed, int rankLevel, bool plainWalk);

}  // namespace kop::rules
