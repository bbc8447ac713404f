/*
 * Turns a player's counters into points and compares the winners' figures for shared awards and
 * the MVP. Nothing is stored here, and the winners come back as positions in the caller's span, so
 * its order must match the caller's player list.
 */
#include "rules/points.h"

#include <algorithm>

namespace kop::rules {

// 100 points among 3 give 33 each and the remainder is lost; zero sharers get the full amount
// instead of a division by zero.
int sharedPoints(int points, int sharers) { return sharers > 0 ? points / sharers : points; }

int totalPoints(const Tally& t, E_Team side, const PointsTable& table, bool boosted) {
  int total = 0;
  // Awards flagged for the other side are ignored.
  if (side == E_Team::POLICE) {
    if (t.outstandingOfficer) total += sharedPoints(table.outstandingOfficer, t.outstandingOfficerSharers);
    if (t.undercover) total += table.undercover;
    if (t.redHanded) total += table.redHanded;
  } else {
    if (t.moreKeshForMe) total += table.moreKeshForMe;
    if (t.inmatesForLife) total += sharedPoints(table.inmatesForLife, t.inmatesForLifeSharers);
    if (t.catchMeIfYouCan) total += table.catchMeIfYouCan;
  }
  if (t.sharpShooterHit > 0) total += table.sharpShooter * t.sharpShooterHit;
  if (t.slipHereSlipThereHit > 0) total += table.slipHereSlipThere * t.slipHereSlipThereHit;
  if (t.veryCoolPromotion > 0) total += table.veryCoolPromotion * std::min(t.veryCoolPromotion, kMaxPromotionsPaid);
  // Adds the tally's own value, not the table's.
  if (t.teamVictory > 0) total += t.teamVictory;
  if (t.kupang > 0) total += table.kupang * t.kupang;
  return boosted ? total * 2 : total;
}

int payout(int totalPoints, bool mvp, int mvpBonus) {
  // An MVP without points gets no bonus either.
  if (totalPoints <= 0) return 0;
  return totalPoints + (mvp ? mvpBonus : 0);
}

bool earnsCatchMeIfYouCan(int timesCaught) { return timesCaught < 1; }

std::vector<std::size_t> awardSharers(std::span<const int> counts) {
  std::vector<std::size_t> out;
  if (counts.empty()) return out;
  // Counts of 2, 5, 5 give positions 1 and 2; if all are zero, everyone shares.
  const int top = *std::max_element(counts.begin(), counts.end());
  for (std::size_t i = 0; i < counts.size(); ++i)
    if (counts[i] == top) out.push_back(i);
  return out;
}

std::optional<std::size_t> pickMvp(std::span<const int> totals) {
  if (totals.empty()) return std::nullopt;
  const auto best = std::max_element(totals.begin(), totals.end());
  if (std::count(totals.begin(), totals.end(), *best) > 1) return std::nullopt;
  return static_cast<std::size_t>(best - totals.begin());
}

}  // namespace kop::rules
