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

namespace kop::bots {
namespace {

bool pathTouchesMud(const NavGrid& g, Vec2 from, const std::vector<Vec2>& path) {
  Vec2 at = from;
  for (Vec2 p : path) {
    for (int i = 0; i <= 40; ++i)
      if (g.avoided(at + (p - at) * (static_cast<float>(i) / 40.f))) return true;
    at = p;
  }
  return false;
}

TEST(NavGridTest, MudIsWalkedRoundWhenThereIsAWayRoundAndCrossedWhenItIsTheOnlyWay) {
  // A mud patch across the middle of a 20 x 10 room, open above and below.
  NavGrid g({0, 0}, {20, 10}, {});
  g.avoid({{10, 5}, {2, 6}});
  EXPECT_TRUE(g.walkable({10, 5}));  // still a floor, only a costly one
  const Vec2 from{2, 5}, to{18, 5};
  auto round = g.path(from, to);
  ASSERT_FALSE(round.empty());
  EXPECT_EQ(round.back(), to);
  EXPECT_TRUE(pathStaysWalkable(g, from, round));
  EXPECT_FALSE(pathTouchesMud(g, from, round));

  // Walls close both ends of the patch: the only way is through the mud.
  NavGrid closed({0, 0}, {20, 10}, {{{10, 9}, {1, 2}}, {{10, 1}, {1, 2}}});
  closed.avoid({{10, 5}, {2, 10}});
  auto through = closed.path(from, to);
  ASSERT_FALSE(through.empty());
  EXPECT_EQ(through.back(), to);
  EXPECT_TRUE(pathStaysWalkable(closed, from, through));
  EXPECT_TRUE(pathTouchesMud(closed, from, through));
}

}  // namespace
}  // namespace kop::bots
