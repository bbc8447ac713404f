#pragma once
// BotCrew: the bots one person's client hosts for its room. Each bot is a whole client of its own (its own
// context, its own connection to the same room server, its own BotPlayer), joined to the room by its code
// and stepped in this client's frames, so every other client sees ordinary players whose names carry the
// "[BOT] " tag.
//
// - Fill with bots (the host's slot option): bots take every free place but one, which stays open for a
//   friend; when a person takes it and the room is full, one bot leaves to keep a place open.
// - Practice (the main menu): a private room on the chosen map, every place but the person's filled with
//   bots of the chosen level; the crew presses start as soon as everyone has a side.
// - A room with bots carries the room property "botMatch": its matches pay nothing into any profile, and the
//   end screen says so. The bots leave with the person who hosts them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot_level.h"
#include "engine/component.h"
#include "platform/network.h"

namespace kop::client {
class ClientContext;
}

namespace kop::bots {

class BotPlayer;

// The room property of rooms with bots.
inline constexpr const char* kBotMatchProperty = "botMatch";
// The local preference of the bots' level ("easy", "normal", "hard").
inline constexpr const char* kBotLevelPreference = "BotLevel";

class BotCrew final : public engine::Component, public net::NetworkListener {
 public:
  using NetworkFactory = std::function<std::unique_ptr<net::Network>()>;
  explicit BotCrew(client::ClientContext& owner);
  ~BotCrew() override;

  std::string_view typeName() const override { return "BotCrew"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  // Each bot's connection; empty: a room client to the server of this client's region.
  void setNetworkFactory(NetworkFactory f) { makeNetwork_ = std::move(f); }

  // Adds bots to this client's room: every free place, or every free place but one unless `all`. Only the
  // room's host fills, before the match. Returns how many bots were sent.
  int fill(BotLevel level, bool all);
  // Creates a private practice room on `mapScene` for `players` places (bots fill it once it is made).
  bool practice(BotLevel level, const std::string& mapScene, int players);
  void dismiss();

  BotLevel level() const;
  void setLevel(BotLevel level);
  int size() const { return static_cast<int>(bots_.size()); }
  std::vector<client::ClientContext*> contexts() const;

  // NetworkListener.
  void onJoinedRoom() override;
  void onLeftRoom() override;
  void onPlayerEntered(const net::PlayerView& player) override;

 private:
  struct Bot;
  std::unique_ptr<Bot> makeBot(BotLevel level);
  void leaveOne();
  void startWhenPlaced();
  void showLevel();  // the main menu's level button names the level

  client::ClientContext& owner_;
  NetworkFactory makeNetwork_;
  std::vector<std::unique_ptr<Bot>> bots_;
  std::vector<std::unique_ptr<Bot>> leaving_;  // stepped a little longer so their leave reaches the server
  std::string room_;
  int made_ = 0;
  bool practicePending_ = false;  // the practice room is being made
  bool practiceRoom_ = false;     // this room is a practice room: start when everyone has a side
  BotLevel practiceLevel_ = BotLevel::Normal;
  double nextStartPress_ = 0;
  bool registered_ = false;
};

// Adds the crew to a client once (a persistent object that survives scene loads). Called by the content.
void addBotCrew(client::ClientContext& ctx);

}  // namespace kop::bots
