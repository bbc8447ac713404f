#pragma once
// Who may catch whom, when a rescue may start and when it completes, when a jailed robber may trip an
// officer, and how long the invulnerability after a release lasts. Each client decides the touches it sees
// from what it knows of both avatars; these are the decisions, without the touches.
#include "rules/side.h"

namespace kop::rules {

inline constexpr float kInvulnerableSeconds = 3.0f;      // after a release by a rescue or a lockpick
inline constexpr float kMaxInvulnerableSeconds = 60.0f;  // longer requests from the network are not believed
inline constexpr float kGrabCooldownSeconds = 3.0f;

struct MatchPhase {
  bool started = false;
  bool ended = false;
  bool running() const { return started && !ended; }
};

// One avatar as the deciding client knows it.
struct AvatarFacts {
  E_Team side = E_Team::ROBBER;
  bool falling = false;       // its own fall, or a fall call this client received for it
  bool caught = false;        // robbers: caught (on the way to jail or in it)
  bool inPrison = false;      // robbers: placed in the jail
  bool invulnerable = false;  // just released
  bool pickingLock = false;   // robbers: a lockpick is being used
};

// An officer touching a robber catches it: both standing, the robber free and not just released, the match on.
bool mayCatch(const AvatarFacts& officer, const AvatarFacts& robber, MatchPhase phase);

// A free robber touching a jailed one starts a rescue, unless the rescuer is just released itself or the
// prisoner is picking its lock.
bool mayStartRescue(const AvatarFacts& rescuer, const AvatarFacts& prisoner, MatchPhase phase);

// A running rescue frees the prisoner when its countdown is over, and only while the match is on.
bool rescueCompletes(float releaseTimer, MatchPhase phase);

// A jailed robber may trip an officer within reach: a standing officer not just released, no rescue of its
// own going on, the match on; the grab button is ready when its cooldown is over.
bool mayGrab(const AvatarFacts& prisoner, const AvatarFacts& officer, MatchPhase phase, bool rescuing);
bool grabReady(bool canGrab, float grabTimer);
// The cooldown label: whole seconds left, counting 3, 2, 1.
int grabCountdownLabel(float grabTimer);

// The invulnerability a release call asks for, as this client grants it.
float invulnerabilitySeconds(float requested);
// A fall's length from another client: negative or non-finite ones would never end.
float fallSeconds(float requested);

}  // namespace kop::rules
