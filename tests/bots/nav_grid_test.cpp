// The walkable grid: paths go around walls, straight where they can, never through a corner.
#include <gtest/gtest.h>

#include "bots/nav_grid.h"

namespace kop::bots {
namespace {

// A 20 x 10 room with a wall from the floor up to y = 7 in the middle: the way from left to right goes over it.
NavGrid roomWithWall() { return NavGrid({0, 0}, {20, 10}, {{{10, 3.5f}, {1, 7}}}); }

bool pathStaysWalkable(const NavGrid& g, Vec2 from, const std::vector<Vec2>& path) {
  Vec2 at = from;
  for (Vec2 p : path) {
    if (!g.clearLine(at, p)) return false;
    at = p;
  }
  return true;
}

TEST(NavGridTest, StraightLineWhenNothingIsInTheWay) {
  auto g = roomWithWall();
  auto p = g.path({2, 8.5f}, {18, 8.5f});
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p.front(), (Vec2{18, 8.5f}));
}

TEST(NavGridTest, GoesAroundTheWallWithFewCornersAndEndsAtTheGoal) {
  auto g = roomWithWall();
  const Vec2 from{2, 2}, to{18, 2};
  auto p = g.path(from, to);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.back(), to);
  EXPECT_TRUE(pathStaysWalkable(g, from, p));
  // Pulled straight: a handful of turns, not the staircase of cells.
  EXPECT_LE(p.size(), 4u);
  bool passesOver = false;
  for (Vec2 q : p) passesOver = passesOver || q.y > 7;
  EXPECT_TRUE(passesOver);
}

TEST(NavGridTest, NoWayThroughAClosedBoxAndNoSqueezingPastCorners) {
  // A closed box around (5, 5), and two walls that touch only at a corner.
  NavGrid g({0, 0}, {20, 10}, {{{5, 7}, {4, 0.5f}}, {{5, 3}, {4, 0.5f}}, {{3, 5}, {0.5f, 4}}, {{7, 5}, {0.5f, 4}}},
            0.35f);
  EXPECT_TRUE(g.path({15, 5}, {5, 5}).empty());
  EXPECT_FALSE(g.walkable({7, 5}));
  EXPECT_TRUE(g.walkable({5, 5}));
  EXPECT_TRUE(g.walkable({15, 5}));
}

TEST(NavGridTest, AGoalInAWallsMarginEndsAtTheNearestWalkablePointAndBlockAddsAnObstacle) {
  auto g = roomWithWall();
  auto p = g.path({2, 8.5f}, {9.6f, 5});  // within the wall's margin
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(g.walkable(p.back()));
  EXPECT_LT((p.back() - Vec2{9.6f, 5}).length(), 1.f);

  g.block({{10, 8.5f}, {1, 3}});  // a hazard closes the way over the wall
  EXPECT_TRUE(g.path({2, 2}, {18, 2}).empty());
}

}  // namespace
}  // namespace kop::bots
