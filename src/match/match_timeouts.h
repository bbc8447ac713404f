#pragma once
// The two ways a host is sent out of a room it keeps to itself: alone in a public room during a match (the
// leave buttons count the time down), and away from the game (focus lost) for too long, after which the
// main menu says why.
#include <functional>
#include <nlohmann/json_fwd.hpp>

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class MatchScene;

class MatchTimeouts {
  friend struct test::MatchRigging;

 public:
  MatchTimeouts(const MatchScene& scene, float loneHostSeconds) : scene_(scene), loneHostSeconds_(loneHostSeconds) {}

  void focusChanged(bool hasFocus);
  // The avatar's check: alone in the room while the match runs, or not.
  void setLoneHost(bool alone) { loneHost_ = alone; }
  void restartLoneHostClock() { loneHostTimer_ = loneHostSeconds_; }
  void update(float dt);

  std::function<void()> leaveRoom;

  void describe(nlohmann::json& out) const;

 private:
  const MatchScene& scene_;
  const float loneHostSeconds_;
  float loneHostTimer_ = 0;
  bool loneHost_ = false;
  static constexpr float kUnfocusSeconds = 60;
  float unfocusTimer_ = 0;
  bool unfocused_ = false;
};

}  // namespace kop::match
