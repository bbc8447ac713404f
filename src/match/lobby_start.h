#pragma once
// Starting the match from the lobby: the side counts refreshed until the local avatar exists, the automatic
// start of a public room once every place is filled, the host's start and cancel, the start countdown and
// the placement on the spawn points, the host alone (start only in debug mode) and the host reminder.
#include <nlohmann/json_fwd.hpp>

#include "engine/signal.h"

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class MatchScene;
class MatchPhase;
class LobbySlots;
class RoomInfo;
struct MapPoints;

struct StartTimings {
  bool debugMode = false;        // lets a host alone in the room press start
  float startCountdown = 3;      // length of the start countdown
  float frequentDur = 1;         // period of the side-count refresh
  float autoStartDuration = 10;  // automatic start of a public room once every place is filled
};

class MatchStart {
  friend struct test::MatchRigging;

 public:
  MatchStart(const MatchScene& scene, MatchPhase& phase, LobbySlots& slots, RoomInfo& room, const MapPoints& points,
             StartTimings timings);

  void enter();  // the lobby opens on entering the scene
  void update(float dt);
  // The local avatar exists: its own checks take over the side counts.
  void stopSideCountRefresh() { checkingUpdate_ = false; }
  // After each slot refresh: arms or disarms the automatic start (master client of a public room).
  void slotsRefreshed(bool placeFree);

  void setAutoStart(bool on);  // the master client's SetAutoTimerON / SetAutoTimerOFF
  void requestStart();         // the start button: the master asks everyone to start or cancel
  void startOrCancel();        // everyone: HostStartOrCancelRPC
  void remindHost();           // the start button's reminder, every 3 s while every place is filled
  void placeAvatars();         // master client: every avatar to a spawn point of its side
  // Back in a match that runs: the lobby gives way to the match screen, without a countdown, a placement or
  // the start's once-only work (the spawners run on the master client already).
  void resumePlaying();

  bool hostStarted() const { return hostStart_; }
  engine::Signal<> onMatchStart;  // the start countdown ended (every client), after the placement

  void describe(nlohmann::json& out) const;

 private:
  void runCountdown(float dt);
  void startNow();
  void showMatchScreen();
  void reminderStep();
  const MatchScene& scene_;
  MatchPhase& phase_;
  LobbySlots& slots_;
  RoomInfo& room_;
  const MapPoints& points_;
  StartTimings timings_;
  bool checkingUpdate_ = false;
  float frequentTimer_ = 0;
  bool hostStart_ = false;
  float startTimer_ = 0;
  bool autoStartEnable_ = false;
  float autoStartTimer_ = 0;
  bool onStartWarning_ = false;
};

}  // namespace kop::match
