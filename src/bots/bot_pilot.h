#pragma once
// BotPilot: drives one client's avatar from a BotBrain through that client's own input, as a player at the
// keyboard would: the movement axes, the dash and pass keys, and the grab button on the screen. The pilot
// looks at the scene once per reaction time of its level; between looks it walks the path it planned, off by
// the aim error drawn at the last look.
#include <cstdint>
#include <vector>

#include "bots/bot_brain.h"
#include "bots/bot_level.h"
#include "bots/bot_senses.h"

namespace kop::client {
class ClientContext;
}

namespace kop::bots {

class BotPilot {
 public:
  BotPilot(client::ClientContext& ctx, BotLevel level, std::uint64_t seed);

  // Before the client's frame: look (when it is time), steer, and write the input.
  void frame();
  // Lets go of every key (the bot stops driving).
  void releaseInput();

  BotBrain& brain() { return brain_; }
  BotSenses& senses() { return senses_; }
  BotLevel level() const { return level_; }
  const BotIntent& intent() const { return intent_; }
  int looks() const { return looks_; }

 private:
  void think(const BotView& view);
  void steer(Vec2 at);
  void plan(Vec2 from, Vec2 goal);

  client::ClientContext& ctx_;
  BotLevel level_;
  BotSenses senses_;
  BotBrain brain_;
  BotIntent intent_;
  double nextLook_ = 0;
  float aimOffset_ = 0;  // radians
  std::vector<Vec2> path_;
  Vec2 plannedGoal_;
  double plannedAt_ = -1e9;
  Vec2 stuckFrom_;
  double stuckSince_ = 0;
  double sidestepUntil_ = 0;
  Vec2 sidestep_;
  int looks_ = 0;
  bool driving_ = false;
};

}  // namespace kop::bots
