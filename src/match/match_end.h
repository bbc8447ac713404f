#pragma once
// The end of a match: every robber caught, a walkover (one side left empty), the clock running out; both
// victories with the shared achievements; the master client's verdict; the end screen and its countdown;
// the reload into the lobby.
//
// Every client decides the end from its own copy of the state, so copies can briefly disagree (a catch and
// the clock running out in the same moment, achievement calls still in flight). Two things make them agree
// in the end: the master client's verdict (`ConfirmMatchEnd`, sent before `RedirectToLobby` on the same
// ordered path) overrides a different local winner, and the points are settled when the end screen shows.
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class MatchScene;
class MatchPhase;
class MatchPoints;
class MoneyBagClock;
class SidePick;

// Seconds the end screen counts down before the reload.
inline constexpr float kRedirectCountdown = 10;

class MatchEnd {
  friend struct test::MatchRigging;

 public:
  MatchEnd(const MatchScene& scene, MatchPhase& phase, MatchPoints& points, MoneyBagClock& clock, const SidePick& sides)
      : scene_(scene), phase_(phase), points_(points), clock_(clock), sides_(sides) {}

  void clockRanOut();
  void checkCaughtCount();   // CheckCaughtCount: the police win once every robber is caught
  void checkWinCondition();  // a walkover once one side is empty
  void playerLeft();         // counts the sides again 1 s later
  void victory(bool police);
  // The master client's verdict; copies that differ adopt it. Dropped when another client sends it.
  void confirm(bool policeWon, bool byWalkover);
  void redirectToLobby();  // RedirectToLobby: the end screen 2 s later, then the countdown
  void takeOver();         // a new master client finishes what the one that left had to send
  // Leaving between the victory and the end screen still pays the local player.
  void settleBeforeLeaving();
  void update(float dt);  // the master's recount and the end screen's countdown

  void describe(nlohmann::json& out) const;
  // The caught count as the master client has it, for a player back from a lost connection.
  int caughtCount() const { return caughtCount_; }
  void resumeCount(int caught) { caughtCount_ = caught; }

 private:
  void endMatch(bool police);
  void masterCatchUp(float dt);
  void updateRedirect(float dt);
  void sendVerdict(bool police, bool byWalkover);
  bool winner() const;  // the master client's verdict, else this copy's own
  const MatchScene& scene_;
  MatchPhase& phase_;
  MatchPoints& points_;
  MoneyBagClock& clock_;
  const SidePick& sides_;
  int caughtCount_ = 0;
  bool walkover_ = false;                // the match ended by walkover: no points
  bool victoryRun_ = false;              // the victory step has run on this client
  std::optional<bool> confirmedWinner_;  // the master client's verdict: police won or not
  bool redirectReceived_ = false;        // the master client's RedirectToLobby has arrived
  bool enableRedirect_ = false, onRedirecting_ = false;
  float redirectTimer_ = 0;
  bool countdownSoundDone_ = false;
  float allCaughtSeconds_ = 0;  // how long the master's copy has seen every robber caught without an end
  int checkSerial_ = 0;
};

}  // namespace kop::match
