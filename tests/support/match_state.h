#pragma once
// Reading and rigging a client's match controller in tests. Reads go through the controller's snapshot
// (the "GameManager" entry of a `dump`), as scripts and the acceptance checks see it. Rigging puts a match
// into a moment it would otherwise take minutes of play to reach (the clock about to run out, one copy's
// clock ahead of the others); it is a friend of the parts it rigs and changes nothing but their state.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "client/context.h"
#include "match/game_manager.h"
#include "support/recording_audio_output.h"

namespace kop::test {

// One field of the controller's snapshot; `T` as the snapshot stores it.
template <class T = bool>
T matchField(const match::GameManager* gm, const char* key) {
  nlohmann::json j;
  if (gm) gm->describe(j);
  return j.contains(key) ? j[key].get<T>() : T{};
}

// Filled places of a side, as the lobby's slots show them.
inline int filledSlots(const match::GameManager* gm, match::E_Team side) {
  nlohmann::json j;
  if (gm) gm->describe(j);
  int n = 0;
  for (const auto& s : j[side == match::E_Team::POLICE ? "policeAvatars" : "robberAvatars"])
    n += s["filled"].get<bool>();
  return n;
}

// Times the effect `clip` ("sounds/NAME") started playing on a client with a recording audio output.
inline int timesPlayed(client::ClientContext& c, const std::string& clip) {
  const auto* out = dynamic_cast<const kop::test::RecordingAudioOutput*>(&c.audioOutput());
  int n = 0;
  if (out)
    for (const auto& call : out->calls())
      if (call.op == kop::test::RecordingAudioOutput::Op::PlayEffect && call.clip == clip) ++n;
  return n;
}

struct MatchRigging {
  // The hold clock shows `left` seconds on this copy.
  static void setClock(match::GameManager& gm, float left) { gm.clock_.holdTimer_ = left; }
  // This copy's clock runs as if a robber carried the bag.
  static void runClock(match::GameManager& gm) { gm.clock_.startMoneybag_ = true; }
  static bool holdingFinished(const match::GameManager& gm) { return gm.clock_.finishHolding_; }
  static std::optional<bool> verdict(const match::GameManager& gm) { return gm.end_.confirmedWinner_; }
  static bool redirectReceived(const match::GameManager& gm) { return gm.end_.redirectReceived_; }
  // The match runs on this copy without the countdown.
  static void startPhase(match::GameManager& gm) { gm.phase_.start(); }
  static void setDebugMode(match::GameManager& gm, bool on) { gm.start_.timings_.debugMode = on; }
  static void setPlaces(match::GameManager& gm, int robber, int police) {
    gm.slots_.robberPlaces_ = robber;
    gm.slots_.policePlaces_ = police;
  }
  static void setLoneHostTimer(match::GameManager& gm, float seconds) { gm.timeouts_.loneHostTimer_ = seconds; }
};

}  // namespace kop::test
