#pragma once
// A player back in the room after a lost connection finds the match going on: its lobby asks the master
// client (`RequestMatchState`), which answers that player alone (`ResumeMatch`) with its copy of the match:
// the phase, the bag clock read at a server time, the caught count and every robber's jail state. The
// returning client takes it over, with the clock moved on by the time the answer took, and plays on.
//
// Its own avatar's place is the client's own to keep: the room makes the avatar again where it was first
// made, and its stream tells the others that place before any answer could come, so the place the avatar had
// when the link was lost is remembered on an object that outlives the scene, and taken back on return.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace kop::match {

class MatchScene;
class MatchPhase;
class MatchStart;
class MoneyBagClock;
class MatchEnd;
class SidePick;

class MatchResume {
 public:
  MatchResume(const MatchScene& scene, MatchPhase& phase, MatchStart& start, MoneyBagClock& clock, MatchEnd& end,
              const SidePick& sides)
      : scene_(scene), phase_(phase), start_(start), clock_(clock), end_(end), sides_(sides) {}

  void rememberOwnAvatar();               // the link is lost: where the own avatar stands
  void placeOwnAvatar();                  // back in the room, the avatar adopted: where it stood
  void request();                         // the returning client, once its avatar is back
  void answer();                          // master client: RequestMatchState from a player
  void resume(const std::string& state);  // ResumeMatch, from the master client only
  bool resumed() const { return resumed_; }

  void describe(nlohmann::json& out) const;

 private:
  nlohmann::json matchState() const;
  void applyRobbers(const nlohmann::json& avatars);
  const MatchScene& scene_;
  MatchPhase& phase_;
  MatchStart& start_;
  MoneyBagClock& clock_;
  MatchEnd& end_;
  const SidePick& sides_;
  bool requested_ = false;
  bool resumed_ = false;
};

}  // namespace kop::match
