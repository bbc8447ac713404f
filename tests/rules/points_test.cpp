// The points table, the boost, the payout, the shared awards and the MVP pick.
#include <gtest/gtest.h>

#include "rules/points.h"

namespace kop::rules {
namespace {

// Distinct powers of two, so a sum tells which entries went into it.
PointsTable table() {
  PointsTable t;
  t.outstandingOfficer = 1000;
  t.undercover = 2;
  t.redHanded = 4;
  t.moreKeshForMe = 8;
  // 3000 halves evenly to 1500 but leaves a remainder when split by seven (7 * 428 = 2996), which
  // lets the sharing test see the rounding.
  t.inmatesForLife = 3000;
  t.catchMeIfYouCan = 16;
  t.sharpShooter = 32;
  t.slipHereSlipThere = 64;
  t.veryCoolPromotion = 128;
  t.teamVictory = 256;
  t.kupang = 512;
  return t;
}

// One tally holds the awards of both sides at once, so the side passed in must choose: 1000 + 2 +
// 4 = 1006 for the police and 8 + 3000 + 16 = 3024 for the robbers. The common awards come to 992
// for either side, and 1984 when boosted.
TEST(Points, EachSideCountsItsOwnAwardsAndBothCountTheCommonOnes) {
  Tally everything;
  everything.outstandingOfficer = everything.undercover = everything.redHanded = true;
  everything.moreKeshForMe = everything.inmatesForLife = everything.catchMeIfYouCan = true;
  // One sharer each keeps these two awards whole, so the split does not blur the sums.
  everything.outstandingOfficerSharers = everything.inmatesForLifeSharers = 1;
  Tally common;
  common.sharpShooterHit = 1;
  common.slipHereSlipThereHit = 1;
  common.veryCoolPromotion = 1;
  // Set to the award's points and not to a count of 1. The expected sum contains 256 once, so this
  // must not be multiplied by the table's entry.
  common.teamVictory = 256;
  common.kupang = 1;
  const struct {
    const char* what;
    Tally tally;
    E_Team side;
    bool boosted;
    int total;
  } cases[] = {
      {"nothing", {}, E_Team::POLICE, false, 0},
      {"police awards only", everything, E_Team::POLICE, false, 1000 + 2 + 4},
      {"robber awards only", everything, E_Team::ROBBER, false, 8 + 3000 + 16},
      {"common awards", common, E_Team::ROBBER, false, 32 + 64 + 128 + 256 + 512},
      {"boost doubles", common, E_Team::POLICE, true, 2 * (32 + 64 + 128 + 256 + 512)},
  };
  for (const auto& c : cases) EXPECT_EQ(totalPoints(c.tally, c.side, table(), c.boosted), c.total) << c.what;
}

// Hits and kupang have no cap at these counts: 3 * 32 = 96 and 5 * 512 = 2560. The nine promotions
// are paid as four, 4 * 128 = 512, for a total of 3168.
TEST(Points, CountsMultiplyAndPromotionsArePaidUpToFour) {
  Tally t;
  t.sharpShooterHit = 3;
  t.kupang = 5;
  t.veryCoolPromotion = 9;
  EXPECT_EQ(totalPoints(t, E_Team::ROBBER, table(), false), 3 * 32 + 5 * 512 + 4 * 128);
}

// Zero sharers must pay the full 3000, as one sharer does, and not divide by zero. Seven sharers
// get 428 each, and the remaining 4 points go to nobody.
TEST(Points, SharedAwardsAreSplitRoundedDown) {
  const struct { int sharers, points; } cases[] = {{0, 3000}, {1, 3000}, {2, 1500}, {7, 428}};
  for (const auto& c : cases) {
    Tally t;
    t.inmatesForLife = true;
    t.inmatesForLifeSharers = c.sharers;
    EXPECT_EQ(totalPoints(t, E_Team::ROBBER, table(), false), c.points) << c.sharers;
  }
}

// A total of 0 or less pays 0 even to the MVP, so the bonus of 50 can't lift -5 to 45.
TEST(Points, PayoutAddsTheMvpBonusOnlyToAPositiveTotal) {
  EXPECT_EQ(payout(0, true, 50), 0);
  EXPECT_EQ(payout(-5, true, 50), 0);
  EXPECT_EQ(payout(10, false, 50), 10);
  EXPECT_EQ(payout(10, true, 50), 60);
}

TEST(Points, CatchMeIfYouCanIsForTheNeverCaught) {
  EXPECT_TRUE(earnsCatchMeIfYouCan(0));
  EXPECT_FALSE(earnsCatchMeIfYouCan(1));
}

// The result lists positions, not counts, in rising order, since the vectors are compared element
// by element. I{0} therefore means that the first winner gets the award, while I{} means that
// nobody does.
TEST(Points, EveryWinnerWithTheTopCountSharesTheAward) {
  using V = std::vector<int>;
  using I = std::vector<std::size_t>;
  EXPECT_EQ(awardSharers(V{}), I{});
  EXPECT_EQ(awardSharers(V{0}), I{0});
  EXPECT_EQ(awardSharers(V{1, 3, 2}), I{1});
  EXPECT_EQ(awardSharers(V{3, 1, 3}), (I{0, 2}));
  EXPECT_EQ(awardSharers(V{0, 0, 0}), (I{0, 1, 2}));  // nobody caught anyone: all share
}

// No MVP is named for an empty list or a tie at the top. In 9, 9, 10 the early tie has to be
// forgotten once the 10 is reached.
TEST(Points, TheMvpHasTheStrictlyHighestTotal) {
  using V = std::vector<int>;
  EXPECT_EQ(pickMvp(V{}), std::nullopt);
  EXPECT_EQ(pickMvp(V{0}), 0u);
  EXPECT_EQ(pickMvp(V{5, 9, 7}), 1u);
  EXPECT_EQ(pickMvp(V{9, 2, 9}), std::nullopt);
  EXPECT_EQ(pickMvp(V{9, 9, 10}), 2u);  // a tie below the top does not matter
}

}  // namespace
}  // namespace kop::rules
