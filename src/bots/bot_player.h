#pragma once
// BotPlayer: one bot as a whole player of its client. In the room's lobby it takes a side through the match
// controller's side buttons (the side it was given, else whichever has a free place); as the room's host it
// may press start once everyone has taken a side; in the match its pilot plays. It never reaches into
// another client: what others see of it comes through the room service as for any player.
#include <cstdint>
#include <optional>

#include "bots/bot_level.h"
#include "bots/bot_pilot.h"
#include "rules/side.h"

namespace kop::client {
class ClientContext;
}

namespace kop::bots {

// Marks a bot's nickname so nobody takes it for a person: "[BOT] " before the name.
inline constexpr const char* kBotTag = "[BOT] ";
std::string botNickname(const std::string& name);
bool isBotNickname(const std::string& nickname);

struct BotPlayerDef {
  BotLevel level = BotLevel::Normal;
  std::optional<rules::E_Team> side;  // empty: a side with a free place
  std::uint64_t seed = 1;
  // As the host: press start once this many players have taken a side (0: never press start).
  int hostStartsAt = 0;
  // As the host: the least time the lobby stays open before start is pressed, so people can join.
  double lobbySeconds = 0;
  // Practice: the people in the room pick their sides first (or are given one by the lobby's countdown),
  // so the bots never take the side a person came to play.
  bool afterPeople = false;
};

class BotPlayer {
 public:
  BotPlayer(client::ClientContext& ctx, BotPlayerDef def);

  // Before each frame of the bot's client.
  void frame();

  BotPilot& pilot() { return pilot_; }
  client::ClientContext& context() { return ctx_; }
  const BotPlayerDef& def() const { return def_; }

 private:
  void takeSide();
  void startAsHost();
  client::ClientContext& ctx_;
  BotPlayerDef def_;
  BotPilot pilot_;
  double sideAt_ = -1;      // when to press a side button (a short think, as a person would)
  double startAt_ = -1;     // the next start press
  double lobbySince_ = -1;  // when this lobby opened (the map scene loaded)
  int sideTries_ = 0;
};

}  // namespace kop::bots
