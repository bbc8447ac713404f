#pragma once
// BotHost: bot players inside kopratu-server (`--bots N`). Each bot is a whole client of its own (context,
// BotPlayer) connected to the server's own room service through the in-process BotsBridge. The bots play in
// public rooms of `roomSize` places named "B0001", "B0002"...: the first bot of each creates the room and
// starts each match once everyone has a side, so the rooms play match after match (real game traffic for the
// soak and load figures). One place of each room stays open: a person may join, and when a person fills the
// room one bot steps out to keep a place free.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bots/bot_level.h"

namespace spdlog {
class logger;
}
namespace kop::account {
class EmbeddedCloudBackend;
}

namespace kop::server {

class BotsBridge;

struct BotHostDef {
  int bots = 0;
  int roomSize = 5;  // places per room; each room holds roomSize - 1 bots
  bots::BotLevel level = bots::BotLevel::Normal;
  std::uint64_t seed = 1;
  std::string home;          // the bots' preference folders live under it
  double lobbySeconds = 20;  // each lobby stays open this long before the room's first bot starts the match
};

class BotHost {
 public:
  BotHost(BotHostDef def, BotsBridge& bridge, std::shared_ptr<spdlog::logger> log);
  ~BotHost();
  BotHost(const BotHost&) = delete;
  BotHost& operator=(const BotHost&) = delete;

  // One frame of every bot: its brain, then its client.
  void frame(float dt);
  int inRooms() const;
  int size() const { return static_cast<int>(bots_.size()); }
  static std::string roomCode(int group);  // "B0001"...

 private:
  struct Bot;
  class RoomWatch;
  void connectAndJoin(Bot& b);
  BotHostDef def_;
  std::shared_ptr<spdlog::logger> log_;
  std::shared_ptr<account::EmbeddedCloudBackend> cloud_;
  std::vector<std::unique_ptr<Bot>> bots_;
  std::vector<std::unique_ptr<RoomWatch>> watches_;
  double now_ = 0;
};

}  // namespace kop::server
