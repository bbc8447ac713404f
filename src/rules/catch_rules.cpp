/*
 * Stateless decisions over facts and timers the caller passes in. The avatar checks test the sides
 * first, then each avatar's condition, and last that the match is running. The two duration
 * functions bound lengths another client asked for before they are used.
 */
#include "rules/catch_rules.h"

#include <algorithm>
#include <cmath>

namespace kop::rules {

bool mayCatch(const AvatarFacts& officer, const AvatarFacts& robber, MatchPhase phase) {
  if (officer.side != E_Team::POLICE || robber.side != E_Team::ROBBER) return false;
  if (officer.falling || robber.falling || robber.caught || robber.invulnerable) return false;
  return phase.running();
}

bool mayStartRescue(const AvatarFacts& rescuer, const AvatarFacts& prisoner, MatchPhase phase) {
  if (rescuer.side != E_Team::ROBBER || prisoner.side != E_Team::ROBBER) return false;
  if (rescuer.invulnerable || rescuer.caught) return false;
  // Both flags are needed: a robber still on the way to jail is caught but not yet inPrison.
  if (!prisoner.inPrison || !prisoner.caught || prisoner.pickingLock) return false;
  return phase.running();
}

bool rescueCompletes(float releaseTimer, MatchPhase phase) { return releaseTimer <= 0 && phase.running(); }

bool mayGrab(const AvatarFacts& prisoner, const AvatarFacts& officer, MatchPhase phase, bool rescuing) {
  if (prisoner.side != E_Team::ROBBER || officer.side != E_Team::POLICE) return false;
  if (!prisoner.caught || !prisoner.inPrison) return false;
  if (officer.falling || officer.invulnerable) return false;
  return phase.running() && !rescuing;
}

bool grabReady(bool canGrab, float grabTimer) { return canGrab && grabTimer <= 0; }

// The frame that crosses zero still reads 1; the next one clears the label.
int grabCountdownLabel(float grabTimer) { return std::max(1, static_cast<int>(grabTimer + 1)); }

// The negated comparison also fails for NaN, so NaN, -1 and 61 all get 3 seconds, while 0 and 60
// pass unchanged.
float invulnerabilitySeconds(float requested) {
  if (!(requested >= 0) || requested > kMaxInvulnerableSeconds) return kInvulnerableSeconds;
  return requested;
}

// Infinity would pass the sign test alone, hence isfinite.
float fallSeconds(float requested) { return std::isfinite(requested) && requested >= 0 ? requested : 0.f; }

}  // namespace kop::rules
