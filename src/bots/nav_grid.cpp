/*
 * Finds walking routes over a map cut into square cells. The constructor and block() mark cells
 * near walls as closed, and avoid() marks slowing floors that may be crossed at a higher cost.
 * path() snaps both ends to open cells, tries a straight line, then runs an A* search and pulls
 * the result straight. The line checks sample the same cell marks as the search, so marks have to
 * be in place before a path is asked for.
 */
#include "bots/nav_grid.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <queue>

namespace kop::bots {
namespace {

constexpr float kDiagonal = 1.41421356f;
// Two costly cells in a row weigh 16, so a way round of up to 15 plain straight steps is
// preferred.
constexpr float kCostlyStep = 8.f;  // a step on a slowing floor weighs this many steps beside it

}  // namespace

NavGrid::NavGrid(Vec2 origin, Vec2 extent, const std::vector<NavRect>& walls, float clearance)
    : origin_(origin), clearance_(clearance) {
  assert(extent.x > 0 && extent.y > 0);
  // Rounded up, so a last strip narrower than a cell still gets cells of its own.
  width_ = static_cast<int>(std::ceil(extent.x / kCell));
  height_ = static_cast<int>(std::ceil(extent.y / kCell));
  blocked_.assign(static_cast<size_t>(width_ * height_), 0);
  avoided_.assign(static_cast<size_t>(width_ * height_), 0);
  for (const auto& w : walls) block(w);
}

// Floor and not a plain cast: half a cell left of the origin is cell -1, where a cast would give
// 0.
int NavGrid::cellX(float x) const { return static_cast<int>(std::floor((x - origin_.x) / kCell)); }
int NavGrid::cellY(float y) const { return static_cast<int>(std::floor((y - origin_.y) / kCell)); }

Vec2 NavGrid::centreOf(int cx, int cy) const {
  return {origin_.x + (static_cast<float>(cx) + 0.5f) * kCell, origin_.y + (static_cast<float>(cy) + 0.5f) * kCell};
}

// Calls mark with the index of each covered cell. The ranges are clamped to the grid, so a
// rectangle wholly outside it gives an empty loop. The centre test is still needed, because the
// cells at the ends of a range may be touched only at their edge.
template <typename Mark>
void NavGrid::forCells(const NavRect& r, float grow, Mark mark) {
  const float hx = r.size.x / 2 + grow, hy = r.size.y / 2 + grow;
  // A cell is covered when its centre lies within the grown rectangle.
  const int x0 = std::max(0, cellX(r.centre.x - hx)), x1 = std::min(width_ - 1, cellX(r.centre.x + hx));
  const int y0 = std::max(0, cellY(r.centre.y - hy)), y1 = std::min(height_ - 1, cellY(r.centre.y + hy));
  for (int cy = y0; cy <= y1; ++cy)
    for (int cx = x0; cx <= x1; ++cx) {
      const Vec2 c = centreOf(cx, cy);
      if (std::fabs(c.x - r.centre.x) <= hx && std::fabs(c.y - r.centre.y) <= hy) mark(index(cx, cy));
    }
}

// Growing the wall by the clearance lets the search treat the avatar as a point.
void NavGrid::block(const NavRect& r) {
  forCells(r, clearance_, [this](int i) { blocked_[static_cast<size_t>(i)] = 1; });
}

// Grown by the clearance too: the avatar's body slows as soon as its edge touches the floor.
void NavGrid::avoid(const NavRect& r) {
  forCells(r, clearance_, [this](int i) { avoided_[static_cast<size_t>(i)] = 1; });
}

bool NavGrid::avoided(Vec2 p) const { return costly(cellX(p.x), cellY(p.y)); }

// A clear line that also keeps off slowing floor. If either end lies on such floor, a clear line
// is enough, since no line from or to that point could pass the stricter test.
bool NavGrid::cheapLine(Vec2 a, Vec2 b) const {
  if (!clearLine(a, b)) return false;
  if (avoided(a) || avoided(b)) return true;
  const Vec2 d = b - a;
  const int steps = std::max(1, static_cast<int>(std::ceil(d.length() / (kCell * 0.5f))));
  for (int i = 0; i <= steps; ++i)
    if (avoided(a + d * (static_cast<float>(i) / static_cast<float>(steps)))) return false;
  return true;
}

bool NavGrid::walkable(Vec2 p) const { return open(cellX(p.x), cellY(p.y)); }

bool NavGrid::clearLine(Vec2 a, Vec2 b) const {
  const Vec2 d = b - a;
  const float len = d.length();
  // Samples lie at most half a cell apart: a line three cells long is checked at 7 points. The
  // minimum of 1 avoids dividing zero by zero when both ends are the same.
  const int steps = std::max(1, static_cast<int>(std::ceil(len / (kCell * 0.5f))));
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    if (!walkable(a + d * t)) return false;
  }
  return true;
}

// Gives the point's own cell if it is open, else searches up to 8 rings around it. On false, cx
// and cy are left as they were.
bool NavGrid::nearestOpenCell(Vec2 p, int& cx, int& cy) const {
  const int x = cellX(p.x), y = cellY(p.y);
  if (open(x, y)) {
    cx = x, cy = y;
    return true;
  }
  // Ring by ring; the nearest open centre wins, and a ring's corners may lie farther than the next ring's sides.
  float best = std::numeric_limits<float>::infinity();
  for (int r = 1; r <= 8; ++r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) != r || !open(x + dx, y + dy)) continue;
        const float d = (centreOf(x + dx, y + dy) - p).length();
        if (d < best) best = d, cx = x + dx, cy = y + dy;
      }
    // Stops once no farther ring can win: a centre in ring r + 1 is at least r + 0.5 cells from p.
    // A ring 1 corner 2.1 cells away can lose to a ring 2 side 1.6 away, so there the search goes
    // on.
    if (best <= static_cast<float>(r) * kCell) return true;
  }
  if (best < std::numeric_limits<float>::infinity()) return true;
  return false;
}

// Returns p itself when no open cell is found or the nearest lies beyond the radius, so the result
// is not always walkable.
Vec2 NavGrid::nearestWalkable(Vec2 p, float radius) const {
  int cx = 0, cy = 0;
  if (!nearestOpenCell(p, cx, cy)) return p;
  const Vec2 c = walkable(p) ? p : centreOf(cx, cy);
  return (c - p).length() <= radius ? c : p;
}

// Returns the waypoints without the starting point. A goal in a closed cell is replaced by the
// nearest open centre, which is why BotPilot::plan may add the real goal behind it. No route gives
// an empty list.
std::vector<Vec2> NavGrid::path(Vec2 from, Vec2 to) const {
  int sx = 0, sy = 0, gx = 0, gy = 0;
  if (empty() || !nearestOpenCell(from, sx, sy) || !nearestOpenCell(to, gx, gy)) return {};
  const Vec2 goal = walkable(to) ? to : centreOf(gx, gy);
  if (cheapLine(from, goal)) return {goal};

  const int n = width_ * height_;
  std::vector<float> cost(static_cast<size_t>(n), std::numeric_limits<float>::infinity());
  std::vector<int> came(static_cast<size_t>(n), -1);
  // The step count on an empty grid: 5 across and 2 up make 5 + 0.41 * 2, about 5.83. Costly floor
  // only adds to that, so the estimate does not exceed the real cost and the search can stop at
  // the target.
  auto heuristic = [&](int cx, int cy) {
    const float dx = static_cast<float>(std::abs(cx - gx)), dy = static_cast<float>(std::abs(cy - gy));
    return std::max(dx, dy) + (kDiagonal - 1) * std::min(dx, dy);
  };
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open_;
  const int start = index(sx, sy), target = index(gx, gy);
  cost[static_cast<size_t>(start)] = 0;
  open_.push({heuristic(sx, sy), start});
  while (!open_.empty()) {
    const auto [f, at] = open_.top();
    open_.pop();
    if (at == target) break;
    const int cx = at % width_, cy = at / width_;
    const float here = cost[static_cast<size_t>(at)];
    // A cheaper way to a cell pushes a second entry and leaves the old one queued; its higher
    // value gives it away here. The small margin absorbs float rounding.
    if (f - heuristic(cx, cy) > here + 1e-4f) continue;  // a stale entry
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx == 0 && dy == 0) || !open(cx + dx, cy + dy)) continue;
        if (dx != 0 && dy != 0 && (!open(cx + dx, cy) || !open(cx, cy + dy))) continue;  // no squeezing past corners
        const int next = index(cx + dx, cy + dy);
        const float step = dx != 0 && dy != 0 ? kDiagonal : 1.f;
        // The cell entered sets the weight: a diagonal step onto slowing floor costs about 11.3, a
        // straight step off it 1.
        const float c = here + (costly(cx + dx, cy + dy) ? step * kCostlyStep : step);
        if (c >= cost[static_cast<size_t>(next)]) continue;
        cost[static_cast<size_t>(next)] = c;
        came[static_cast<size_t>(next)] = at;
        open_.push({c + heuristic(cx + dx, cy + dy), next});
      }
  }
  // The start has no predecessor either, so it must not be taken for an unreached target.
  if (came[static_cast<size_t>(target)] < 0 && target != start) return {};

  std::vector<Vec2> cells;
  for (int at = target; at != start; at = came[static_cast<size_t>(at)])
    cells.push_back(centreOf(at % width_, at / width_));
  std::reverse(cells.begin(), cells.end());
  // The last cell's centre gives way to the exact goal, so the walk ends there and not up to half
  // a cell beside it.
  if (!cells.empty()) cells.back() = goal;
  // Pull the path straight: from each kept point, skip to the farthest point still in a clear line.
  std::vector<Vec2> out;
  Vec2 at = from;
  size_t i = 0;
  while (i < cells.size()) {
    // The next cell is accepted without a line test, so the loop moves on even when no longer line
    // is free. Using cheapLine keeps the shortcut from cutting across floor the search went round.
    size_t far = i;
    while (far + 1 < cells.size() && cheapLine(at, cells[far + 1])) ++far;
    out.push_back(cells[far]);
    at = cells[far];
    i = far + 1;
  }
  return out;
}

}  // namespace kop::bots
