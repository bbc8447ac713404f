#pragma once
// The money-bag hold clock every client keeps: it runs down while a robber carries the bag and the robbers
// win when it reaches zero. A drop starts a grace time; a bag not picked up again within it costs the robbers
// a penalty (time back on the clock, never above its full length), once per drop.
//
// And the carrier's own reward: holding the bag for a while without a drop promotes the carrier once.
namespace kop::rules {

struct HoldClock {
  float duration = 90;       // the full clock
  float left = 90;           // what is left of it
  float dropGrace = 5;       // the grace time after a drop
  float dropLeft = 0;        // what is left of the grace time
  float penalty = 15;        // added to the clock when the grace time runs out
  bool counting = false;     // a robber carries the bag
  bool everPicked = false;   // the bag was picked up at least once this match
  bool penaltyDone = false;  // the penalty of the current drop has been added
  bool finished = false;     // the clock reached zero while counting
};

void startHolding(HoldClock& clock);  // a pickup
void stopHolding(HoldClock& clock);   // a drop (or a catch of the carrier, or a new bag)

struct HoldStep {
  bool robbersWin = false;    // the clock ran out in this step and the match had not ended
  bool penaltyAdded = false;  // the grace time ran out in this step
};

// One frame of `dt` seconds. `started`/`ended` are the match's; a win in this step counts as ended for the
// rest of it.
HoldStep advanceHold(HoldClock& clock, float dt, bool started, bool ended);

// The last seconds before the robbers win by holding, when every client beeps.
bool inFinalCountdown(const HoldClock& clock);
// The grace countdown shown after a drop: whole seconds, 5 .. 1; 0 when none shows.
int dropCountdownLabel(const HoldClock& clock);

struct CarryReward {
  float holdFor = 15;  // unbroken carry that earns the reward
  float left = 0;
  bool given = false;
};

void startCarry(CarryReward& reward);
void endCarry(CarryReward& reward);
// One frame of the carry; true once, in the frame the reward is earned. Nothing after the match's end.
bool advanceCarry(CarryReward& reward, float dt, bool carrying, bool matchEnded);

}  // namespace kop::rules
