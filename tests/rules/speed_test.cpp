// The walking speed cap by rank.
#include <gtest/gtest.h>

#include "rules/speed.h"

namespace kop::rules {
namespace {

TEST(Speed, ARankHoldsOnlyAPlainWalkAboveItsCap) {
  const struct {
    int rank;
    float speed;
    bool plainWalk;
    float want;
  } cases[] = {
      {0, 12, true, 8},      {0, 8, true, 8},   {0, 7, true, 7},   {0, 12, false, 12},
      {1, 9, true, 8.5f},    {2, 12, true, 12}, {3, 12, true, 12}, {4, 12, true, 9.5f},
      {4, 9.5f, true, 9.5f}, {5, 12, true, 12},  // beyond the last rank: no cap
      {-1, 12, true, 12},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(cappedSpeed(c.speed, c.rank, c.plainWalk), c.want)
        << "rank " << c.rank << " speed " << c.speed << " plain " << c.plainWalk;
}

}  // namespace
}  // namespace kop::rules
