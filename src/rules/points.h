#pragma once
// The points of a match: what each statistic is worth, the coin boost, the shared end-of-match awards and
// the MVP. Every client computes everyone's points from the counters it holds, so all copies agree.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "rules/side.h"

namespace kop::rules {

// What one achievement is worth, as the achievements catalog lists them.
struct PointsTable {
  // police
  int outstandingOfficer = 0;  // shared by the winning officers with the most catches
  int undercover = 0;
  int redHanded = 0;
  // robbers
  int moreKeshForMe = 0;
  int inmatesForLife = 0;  // shared by the winning robbers with the most releases
  int catchMeIfYouCan = 0;
  // both sides
  int sharpShooter = 0;       // per hit
  int slipHereSlipThere = 0;  // per hit
  int veryCoolPromotion = 0;  // per promotion, at most kMaxPromotionsPaid
  int teamVictory = 0;
  int kupang = 0;  // per kupang held
};

inline constexpr int kMaxPromotionsPaid = 4;

// One player's counters and awards of a match.
struct Tally {
  bool outstandingOfficer = false;
  int outstandingOfficerSharers = 0;
  bool undercover = false;
  bool redHanded = false;
  bool moreKeshForMe = false;
  bool inmatesForLife = false;
  int inmatesForLifeSharers = 0;
  bool catchMeIfYouCan = false;
  int sharpShooterHit = 0;
  int slipHereSlipThereHit = 0;
  int veryCoolPromotion = 0;
  int teamVictory = 0;  // the victory's points, once the team has won
  int kupang = 0;
};

// A shared award is split evenly (rounded down) between its sharers.
int sharedPoints(int points, int sharers);
// The side's awards and the common ones; doubled for a player who plays boosted.
int totalPoints(const Tally& tally, E_Team side, const PointsTable& table, bool boosted);
// What the local player is paid: nothing for no points; the MVP bonus comes on top and is never doubled.
int payout(int totalPoints, bool mvp, int mvpBonus);

// A winning robber never caught in the match earns "Catch me if you can".
bool earnsCatchMeIfYouCan(int timesCaught);
// The winners sharing the side's award (most catches for the police, most releases for the robbers): the
// positions of every winner with the highest count, in the given order. Empty for no winners.
std::vector<std::size_t> awardSharers(std::span<const int> counts);
// The MVP of the winners by points: the one with the strictly highest total; none on a tie at the top.
std::optional<std::size_t> pickMvp(std::span<const int> totals);

}  // namespace kop::rules
