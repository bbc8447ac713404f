#pragma once
// NavGrid: where a bot may walk on its client's map, as a grid of half-unit cells marked blocked where a wall
// (or anything a later feature marks, such as a hazard) lies. Paths are A* over eight neighbours that never
// squeeze past a blocked corner, then pulled straight: the bot heads for the farthest waypoint it can walk to
// in a straight line, which is how it cuts corners instead of walking the staircase of cells.
#include <cstdint>
#include <vector>

#include "core/vec.h"

namespace kop::bots {

struct NavRect {
  Vec2 centre;
  Vec2 size;
};

class NavGrid {
 public:
  static constexpr float kCell = 0.5f;
  // Covers [origin, origin + extent]; walls grow by `clearance` (half the avatar's body and a margin).
  NavGrid(Vec2 origin, Vec2 extent, const std::vector<NavRect>& walls, float clearance = 0.35f);
  NavGrid() = default;

  bool empty() const { return width_ == 0; }
  bool walkable(Vec2 p) const;
  // A straight walk from a to b stays on walkable cells.
  bool clearLine(Vec2 a, Vec2 b) const;
  // Waypoints from `from` to `to` (ending at `to`, or at the walkable cell nearest to it); empty when no way.
  // A bot standing on a blocked cell (pushed into a wall's margin) starts from the nearest walkable one.
  std::vector<Vec2> path(Vec2 from, Vec2 to) const;
  // The nearest walkable point to `p` within `radius`, or `p` itself when none.
  Vec2 nearestWalkable(Vec2 p, float radius = 3.f) const;
  // Marks the cells a rectangle covers (grown by the clearance) as blocked: a feature's rule keeps bots out.
  void block(const NavRect& r);
  // Marks the cells a rectangle covers as costly (a slowing floor): paths go round it when there is a way
  // round, and through it when it is the only way.
  void avoid(const NavRect& r);
  bool avoided(Vec2 p) const;

  Vec2 origin() const { return origin_; }
  Vec2 extent() const { return {static_cast<float>(width_) * kCell, static_cast<float>(height_) * kCell}; }

 private:
  int cellX(float x) const;
  int cellY(float y) const;
  bool inside(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < width_ && cy < height_; }
  bool open(int cx, int cy) const { return inside(cx, cy) && !blocked_[index(cx, cy)]; }
  int index(int cx, int cy) const { return cy * width_ + cx; }
  Vec2 centreOf(int cx, int cy) const;
  bool nearestOpenCell(Vec2 p, int& cx, int& cy) const;
  bool costly(int cx, int cy) const { return inside(cx, cy) && avoided_[index(cx, cy)]; }
  // A straight walk that is clear and never enters a costly cell, unless it starts or ends on one.
  bool cheapLine(Vec2 a, Vec2 b) const;
  template <typename Mark>
  void forCells(const NavRect& r, float grow, Mark mark);

  Vec2 origin_;
  int width_ = 0, height_ = 0;
  float clearance_ = 0;
  std::vector<std::uint8_t> blocked_;
  std::vector<std::uint8_t> avoided_;
};

}  // namespace kop::bots
