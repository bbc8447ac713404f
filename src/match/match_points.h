#pragma once
// Settling a match: every avatar's points recomputed from its statistics and the final winner, the shared
// end-of-match achievements, the MVP of the winning side, and the local player's payout (once). Every copy
// settles from the counters all of them hold, so the order in which achievement calls arrived does not
// matter; the coin boost is published in each player's properties so every copy doubles the right players.
#include <nlohmann/json_fwd.hpp>

#include "engine/handle.h"

namespace kop::match {

class MatchScene;
class MatchPhase;
class SidePick;

class MatchPoints {
 public:
  MatchPoints(const MatchScene& scene, MatchPhase& phase, const SidePick& sides)
      : scene_(scene), phase_(phase), sides_(sides) {}

  // Settles for `police` winning; the final settling (when the end screen shows) also pays the local player.
  // Idempotent once final. A walkover settles to nothing.
  void settle(bool final, bool walkover, bool police);
  void clearMvp();
  void publishBoost();  // this player's coin boost, in its player properties

  bool settled() const { return settled_; }
  const engine::ObjectHandle& mvp() const { return mvp_; }
  void describe(nlohmann::json& out) const;

 private:
  void awardEndAchievements(bool police);
  void pickMvp(bool police);
  const MatchScene& scene_;
  MatchPhase& phase_;
  const SidePick& sides_;
  engine::ObjectHandle mvp_;  // the MVP of the winning side; empty when there is none
  bool settled_ = false;      // points final; later end-of-match achievement calls are ignored
  int paid_ = 0;              // what the local player was paid (0 when nothing)
};

}  // namespace kop::match
