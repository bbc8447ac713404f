#pragma once
// Where the match stands on this client: in the lobby, playing, or decided with a winner. Every part reads
// it; the start countdown starts it and the match end decides it.
#include <nlohmann/json.hpp>

namespace kop::match {

class MatchPhase {
 public:
  bool started() const { return started_; }
  bool ended() const { return ended_; }
  bool policeWinning() const { return policeWinning_; }

  void start() { started_ = true; }
  // Decides the match, or corrects the winner of a decided one.
  void end(bool policeWon) {
    ended_ = true;
    policeWinning_ = policeWon;
  }
  // The winner the points are settled for, without deciding the match.
  void setWinner(bool policeWon) { policeWinning_ = policeWon; }

  void describe(nlohmann::json& out) const {
    out["gameStart"] = started_;
    out["gameEnded"] = ended_;
    out["policeIsWinning"] = policeWinning_;
  }

 private:
  bool started_ = false;
  bool ended_ = false;
  bool policeWinning_ = false;
};

}  // namespace kop::match
