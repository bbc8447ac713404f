/*
 * Picks distinct spawn point indices for one wave, with one redraw per step.
 */
#include "world/wave_draw.h"

#include <algorithm>

namespace kop::world {

std::vector<int> drawWavePoints(int points, int steps, const std::function<int(int)>& draw) {
  std::vector<int> used;
  if (points <= 0) return used;
  auto isUsed = [&](int i) { return std::find(used.begin(), used.end(), i) != used.end(); };
  for (int step = 0; step < steps; ++step) {
    int index = draw(points);
    // Draws of 2, 2, 5, 5, 2 over three steps give 2, then 5, then nothing.
    if (isUsed(index)) {
      index = draw(points);
      if (isUsed(index)) continue;
    }
    used.push_back(index);
  }
  return used;
}

}  // namespace kop::world
