// The touch decisions of a catch, a rescue and a grab, and the durations believed from the network.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rules/catch_rules.h"

namespace kop::rules {
namespace {

// The two flags are positional and stand for started and ended, judging by the rows that use them.
// kOver keeps the first flag true, so a rule that looked at that flag alone would treat a finished
// match like a running one; the kOver rows exist to tell them apart.
constexpr MatchPhase kRunning{true, false};
constexpr MatchPhase kLobby{false, false};
constexpr MatchPhase kOver{true, true};

// Names just the side and leaves the other facts at their defaults, so a case can switch on a
// single flag and be sure that flag decided the result.
AvatarFacts officer() { return {E_Team::POLICE}; }
AvatarFacts freeRobber() { return {E_Team::ROBBER}; }
// Sets both flags because the rules tell a robber who is merely caught from one who has reached
// the jail; the tests build the caught-only state by hand.
AvatarFacts jailedRobber() {
  AvatarFacts r{E_Team::ROBBER};
  r.caught = r.inPrison = true;
  return r;
}

// Rows fill this by position, and officer and robber share a type, so swapping them still compiles
// and silently tests the wrong pair.
struct CatchCase {
  const char* what;
  AvatarFacts officer, robber;
  MatchPhase phase;
  bool caught;
};

// The first row is the one allowed catch. Each later row differs from it in one argument, so a
// failing row points at the single condition that was lost.
TEST(CatchRules, WhoMayCatchWhom) {
  // Takes the facts by value and the flag as a pointer to member, so it returns a changed copy and
  // one helper serves falling, caught and invulnerable alike.
  auto with = [](AvatarFacts f, bool AvatarFacts::*flag) {
    f.*flag = true;
    return f;
  };
  const CatchCase cases[] = {
      {"a free robber during the match", officer(), freeRobber(), kRunning, true},
      {"before the start", officer(), freeRobber(), kLobby, false},
      {"after the end", officer(), freeRobber(), kOver, false},
      {"a falling officer", with(officer(), &AvatarFacts::falling), freeRobber(), kRunning, false},
      {"a falling robber", officer(), with(freeRobber(), &AvatarFacts::falling), kRunning, false},
      {"a robber caught already", officer(), with(freeRobber(), &AvatarFacts::caught), kRunning, false},
      {"a robber just released", officer(), with(freeRobber(), &AvatarFacts::invulnerable), kRunning, false},
      {"an officer touching an officer", officer(), officer(), kRunning, false},
      {"a robber touching a robber", freeRobber(), freeRobber(), kRunning, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayCatch(c.officer, c.robber, c.phase), c.caught) << c.what;
}

// Built like the catch table: one rescue that starts, then rows that each spoil one argument of
// it, be it the rescuer, the prisoner or the phase.
TEST(CatchRules, WhenARescueMayStart) {
  struct Case {
    const char* what;
    AvatarFacts rescuer, prisoner;
    MatchPhase phase;
    bool starts;
  };
  AvatarFacts caughtNotJailed = freeRobber();
  caughtNotJailed.caught = true;
  // Starts from a jailed robber, so the lock picking is the sole difference from the row that
  // passes.
  AvatarFacts picking = jailedRobber();
  picking.pickingLock = true;
  AvatarFacts releasedRescuer = freeRobber();
  releasedRescuer.invulnerable = true;
  const Case cases[] = {
      {"free robber at a jailed one", freeRobber(), jailedRobber(), kRunning, true},
      {"jailed robber at a jailed one", jailedRobber(), jailedRobber(), kRunning, false},
      {"rescuer just released", releasedRescuer, jailedRobber(), kRunning, false},
      {"prisoner still on the way to jail", freeRobber(), caughtNotJailed, kRunning, false},
      {"prisoner picking its lock", freeRobber(), picking, kRunning, false},
      {"prisoner free", freeRobber(), freeRobber(), kRunning, false},
      {"after the end", freeRobber(), jailedRobber(), kOver, false},
      {"an officer as rescuer", officer(), jailedRobber(), kRunning, false},
  };
  for (const auto& c : cases) EXPECT_EQ(mayStartRescue(c.rescuer, c.prisoner, c.phase), c.starts) << c.what;
}

// Zero already counts as over, and a value below it must too, since a countdown lowered by frame
// times can step past zero without hitting it.
TEST(CatchRules, ARescueCompletesOnlyWhenItsCountdownIsOverDuringTheMatch) {
  EXPECT_TRUE(rescueCompletes(0, kRunning));
  EXPECT_TRUE(rescueCompletes(-0.01f, kRunning));
  EXPECT_FALSE(rescueCompletes(0.01f, kRunning));
  EXPECT_FALSE(rescueCompletes(0, kOver));
}

// The first two calls differ just in the last argument, which blocks the grab while the robber is
// busy with a rescue. The others spoil the officer, the robber or the phase in turn.
TEST(CatchRules, AJailedRobberTripsOnlyAStandingOfficerWhileNotRescuing) {
  AvatarFacts falling = officer();
  falling.falling = true;
  AvatarFacts released = officer();
  released.invulnerable = true;
  AvatarFacts caughtNotJailed = freeRobber();
  caughtNotJailed.caught = true;
  EXPECT_TRUE(mayGrab(jailedRobber(), officer(), kRunning, false));
  EXPECT_FALSE(mayGrab(jailedRobber(), officer(), kRunning, true));
  EXPECT_FALSE(mayGrab(jailedRobber(), falling, kRunning, false));
  EXPECT_FALSE(mayGrab(jailedRobber(), released, kRunning, false));
  EXPECT_FALSE(mayGrab(caughtNotJailed, officer(), kRunning, false));
  EXPECT_FALSE(mayGrab(freeRobber(), officer(), kRunning, false));
  EXPECT_FALSE(mayGrab(jailedRobber(), officer(), kOver, false));
  EXPECT_FALSE(mayGrab(jailedRobber(), freeRobber(), kRunning, false));
}

// Truncating the seconds and adding one fits all the rows: 2.99 gives 2 + 1 = 3 and -0.01 gives 0
// + 1 = 1. Rounding up instead would show 0 for a countdown slightly past its end.
TEST(CatchRules, GrabCooldownCountsThreeTwoOne) {
  EXPECT_TRUE(grabReady(true, 0));
  EXPECT_FALSE(grabReady(true, 0.1f));
  EXPECT_FALSE(grabReady(false, 0));
  const struct {
    float left;
    int label;
  } cases[] = {{3.0f, 4}, {2.99f, 3}, {1.5f, 2}, {0.99f, 1}, {0.01f, 1}, {-0.01f, 1}};
  for (const auto& c : cases) EXPECT_EQ(grabCountdownLabel(c.left), c.label) << c.left;
}

// The two functions share the inputs but not the limits: 60 is still accepted as invulnerability
// and 61 falls back to kInvulnerableSeconds, while a fall keeps 61. NaN needs its own row because
// it compares false with everything, so a plain range check can let it through.
TEST(CatchRules, DurationsFromTheNetworkAreKeptSane) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float asked, invulnerable, fall;
  } cases[] = {
      {3, 3, 3},
      {0, 0, 0},
      {60, 60, 60},
      {61, kInvulnerableSeconds, 61},
      {-1, kInvulnerableSeconds, 0},
      {nan, kInvulnerableSeconds, 0},
      {inf, kInvulnerableSeconds, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invulnerabilitySeconds(c.asked), c.invulnerable) << c.asked;
    EXPECT_EQ(fallSeconds(c.asked), c.fall) << c.asked;
  }
}

}  // namespace
}  // namespace kop::rules
