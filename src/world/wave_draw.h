#pragma once
// One wave's choice of spawn points, shared by the coin and prop spawners: each step draws a point, draws
// once more when that one was used in this wave, and puts nothing out for the step when the second draw
// hits a used point too. So a wave may hold fewer objects than it asked for, never two on one point.
#include <functional>
#include <vector>

namespace kop::world {

// `draw(n)` returns an index in [0, n). Returns the chosen indices in step order.
std::vector<int> drawWavePoints(int points, int steps, const std::function<int(int)>& draw);

}  // namespace kop::world
