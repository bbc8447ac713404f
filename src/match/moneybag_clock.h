#pragma once
// The money bag: the master client puts bags out on the map's "MoneyBagSpawn" points; while a robber
// carries one the shared hold clock runs down (beeping over its last seconds) and the robbers win when it
// runs out. A dropped bag gives the robbers a grace time to pick it up again; after that the clock takes a
// penalty (capped at its full length) and a new bag goes out.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/vec.h"
#include "engine/signal.h"

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class MatchScene;
class MatchPhase;
class LobbySlots;

// "mm:ss" of the money-bag clock; empty when both are 0 (the caller writes the robber-win text).
std::string matchClockLabel(float holdTimer);

class MoneyBagClock {
  friend struct test::MatchRigging;

 public:
  MoneyBagClock(const MatchScene& scene, const MatchPhase& phase, LobbySlots& slots)
      : scene_(scene), phase_(phase), slots_(slots) {}

  void hookIn();      // reads the bag spawn points and sets the clock to its full length
  void spawnBag();    // master client; nothing while a robber carries the bag or a bag is still in play
  void startCount();  // StartMoneybagCount: a robber picked the bag up
  void stopCount();   // StopMoneybagCount: the bag was dropped
  void resetTaken();  // ResetMoneybagTaken
  void bagTaken();    // the pickup's feed line was written
  void finishHolding() { finishHolding_ = true; }  // the robbers' win is decided elsewhere
  bool taken() const { return moneyBagTaken_; }
  void update(float dt);

  engine::Signal<> onRanOut;  // the clock ran out before the match was decided

  void describe(nlohmann::json& out) const;
  // The clock as the master client has it, for a player back from a lost connection, and taking that over
  // `elapsed` seconds after it was read (a running clock or grace time has gone on meanwhile).
  nlohmann::json state() const;
  void resume(const nlohmann::json& state, float elapsed);

 private:
  void runHoldClock(float dt);
  void runGraceTime(float dt);
  void writeClock();
  void applyPenalty();
  const MatchScene& scene_;
  const MatchPhase& phase_;
  LobbySlots& slots_;
  std::vector<Vec3> spawnPoints_;
  static constexpr float kHoldDuration = 90;
  static constexpr float kDropDuration = 5;
  static constexpr float kPenalty = 15;
  float holdTimer_ = kHoldDuration;
  bool startMoneybag_ = false, finishHolding_ = false, moneyBagTaken_ = false, firstTimePickup_ = false;
  float dropTimer_ = 0;
  bool addPenalty_ = false;
  bool countdownHoldDone_ = false;
};

}  // namespace kop::match
