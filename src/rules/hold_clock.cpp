/*
 * Two frame-driven timers over structs the caller owns. Pickups and drops only set flags and arm
 * timers; the advance functions, called once per frame, do the counting and report each event
 * through their return value.
 */
#include "rules/hold_clock.h"

#include <algorithm>

namespace kop::rules {

void startHolding(HoldClock& clock) {
  clock.counting = true;
  clock.everPicked = true;
}

void stopHolding(HoldClock& clock) {
  clock.counting = false;
  clock.dropLeft = clock.dropGrace;
  clock.penaltyDone = false;
}

HoldStep advanceHold(HoldClock& clock, float dt, bool started, bool ended) {
  HoldStep step;
  // The zero test comes before the subtraction, so a clock going from 0.01 to -0.01 wins on the
  // next counting frame.
  if (clock.left <= 0 && !clock.finished && clock.counting) {
    clock.left = 0;
    clock.finished = true;
    if (!ended) {
      step.robbersWin = true;
      // Changes only the local copy, so the grace part below is skipped after a win.
      ended = true;
    }
  } else if (clock.left > 0 && !clock.finished && clock.counting && !ended) {
    clock.left -= dt;
  }

  if (!started || ended || !clock.everPicked) return step;
  if (clock.dropLeft <= 0 && !clock.counting) {
    clock.dropLeft = 0;
    if (clock.penaltyDone) return step;
    // With 80 left, a 15 second penalty gives 90, not 95.
    clock.left = std::min(clock.left + clock.penalty, clock.duration);
    clock.penaltyDone = true;
    step.penaltyAdded = true;
  } else {
    clock.dropLeft -= dt;
    if (clock.counting) clock.dropLeft = 0;  // picked up within the grace time
  }
  return step;
}

bool inFinalCountdown(const HoldClock& clock) { return clock.left <= 6 && clock.left > 1; }

int dropCountdownLabel(const HoldClock& clock) { return clock.dropLeft > 0 ? static_cast<int>(clock.dropLeft) + 1 : 0; }

void startCarry(CarryReward& reward) { reward.left = reward.holdFor; }
// Only this clears `given`; startCarry alone cannot earn the reward twice.
void endCarry(CarryReward& reward) { reward.given = false; }

bool advanceCarry(CarryReward& reward, float dt, bool carrying, bool matchEnded) {
  if (!carrying || matchEnded) return false;
  if (reward.left > 0) {
    reward.left -= dt;
    return false;
  }
  reward.left = 0;
  if (reward.given) return false;
  reward.given = true;
  return true;
}

}  // namespace kop::rules
