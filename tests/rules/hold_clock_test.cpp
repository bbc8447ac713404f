// The shared hold clock, the drop grace time with its penalty, and the carrier's reward, stepped frame by
// frame as the match steps them.
#include <gtest/gtest.h>

#include "rules/hold_clock.h"

namespace kop::rules {
namespace {

constexpr float kFrame = 0.1f;

// Steps the clock for `seconds`; counts the wins and penalties seen.
struct Seen {
  int wins = 0, penalties = 0;
};
Seen step(HoldClock& clock, float seconds, bool started = true, bool ended = false) {
  Seen run;
  for (float t = 0; t < seconds - 1e-4f; t += kFrame) {
    const HoldStep s = advanceHold(clock, kFrame, started, ended);
    run.wins += s.robbersWin;
    run.penalties += s.penaltyAdded;
    ended = ended || s.robbersWin;
  }
  return run;
}

TEST(HoldClock, RunsOnlyWhileCarriedAndTheRobbersWinOnceAtZero) {
  HoldClock clock;
  clock.left = clock.duration = 2;
  EXPECT_EQ(step(clock, 1).wins, 0);
  EXPECT_FLOAT_EQ(clock.left, 2);  // never picked up: nothing runs

  startHolding(clock);
  const Seen run = step(clock, 3);
  EXPECT_EQ(run.wins, 1);
  EXPECT_TRUE(clock.finished);
  EXPECT_EQ(clock.left, 0);
  EXPECT_EQ(step(clock, 1).wins, 0);
}

TEST(HoldClock, NoWinWhenTheMatchHasEndedAlready) {
  HoldClock running;
  running.left = 0.05f;
  startHolding(running);
  EXPECT_EQ(step(running, 1, true, /*ended=*/true).wins, 0);
  EXPECT_FLOAT_EQ(running.left, 0.05f);  // the clock stands once the match is over

  HoldClock atZero;
  atZero.left = 0;
  startHolding(atZero);
  EXPECT_EQ(step(atZero, 1, true, /*ended=*/true).wins, 0);
  EXPECT_TRUE(atZero.finished);
}

TEST(HoldClock, ADropCostsThePenaltyOnceWhenTheGraceTimeRunsOut) {
  HoldClock clock;
  startHolding(clock);
  step(clock, 30);
  const float held = clock.left;
  stopHolding(clock);
  const Seen grace = step(clock, 4.8f);
  EXPECT_EQ(grace.penalties, 0);
  EXPECT_FLOAT_EQ(clock.left, held);  // the clock stands during the grace time
  EXPECT_GT(dropCountdownLabel(clock), 0);

  const Seen after = step(clock, 5);
  EXPECT_EQ(after.penalties, 1);
  EXPECT_NEAR(clock.left, held + clock.penalty, 1e-3f);
  EXPECT_EQ(dropCountdownLabel(clock), 0);

  stopHolding(clock);  // the next drop may cost again
  EXPECT_EQ(step(clock, 6).penalties, 1);
}

TEST(HoldClock, APickupWithinTheGraceTimeCostsNothing) {
  HoldClock clock;
  startHolding(clock);
  step(clock, 10);
  stopHolding(clock);
  step(clock, 2);
  startHolding(clock);
  EXPECT_EQ(step(clock, 10).penalties, 0);
  EXPECT_EQ(clock.dropLeft, 0);
}

TEST(HoldClock, ThePenaltyNeverPutsTheClockAboveItsFullLength) {
  HoldClock clock;
  startHolding(clock);
  step(clock, 3);
  stopHolding(clock);
  EXPECT_EQ(step(clock, 6).penalties, 1);
  EXPECT_FLOAT_EQ(clock.left, clock.duration);
}

TEST(HoldClock, NoGraceOrPenaltyOutsideARunningMatch) {
  HoldClock lobby;
  startHolding(lobby);
  stopHolding(lobby);
  EXPECT_EQ(step(lobby, 10, /*started=*/false).penalties, 0);
  HoldClock over;
  startHolding(over);
  stopHolding(over);
  EXPECT_EQ(step(over, 10, true, /*ended=*/true).penalties, 0);
}

TEST(HoldClock, TheBeepsBelongToTheLastSecondsButOne) {
  const struct {
    float left;
    bool beeps;
  } cases[] = {{6.5f, false}, {6.0f, true}, {3.0f, true}, {1.01f, true}, {1.0f, false}, {0.0f, false}};
  for (const auto& c : cases) {
    HoldClock clock;
    clock.left = c.left;
    EXPECT_EQ(inFinalCountdown(clock), c.beeps) << c.left;
  }
}

TEST(CarryReward, AnUnbrokenCarryIsRewardedOnceAndADropStartsOver) {
  CarryReward reward;
  reward.holdFor = 1;
  startCarry(reward);
  int given = 0;
  for (int i = 0; i < 30; ++i) given += advanceCarry(reward, kFrame, true, false);
  EXPECT_EQ(given, 1);

  endCarry(reward);
  startCarry(reward);
  given = 0;
  for (int i = 0; i < 5; ++i) given += advanceCarry(reward, kFrame, true, false);
  EXPECT_EQ(given, 0);  // half the time: not yet
  for (int i = 0; i < 30; ++i) given += advanceCarry(reward, kFrame, true, /*matchEnded=*/true);
  EXPECT_EQ(given, 0);  // nothing after the end
  for (int i = 0; i < 30; ++i) given += advanceCarry(reward, kFrame, false, false);
  EXPECT_EQ(given, 0);  // nor without the bag
}

}  // namespace
}  // namespace kop::rules
