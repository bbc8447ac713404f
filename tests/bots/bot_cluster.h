#pragma once
// Clients on the in-process hub on a virtual clock, any of them driven by a seeded bot: a bot's brain runs
// before each frame of its own client, as the keyboard would be read. Helpers read the match's ending.
#include <map>
#include <memory>
#include <string>

#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "bots/bot_player.h"
#include "support/map_cluster.h"
#include "support/match_state.h"

namespace kop::bots::test {

enum class Ending { None, PoliceCatchAll, RobbersHold, Walkover };

inline const char* endingName(Ending e) {
  switch (e) {
    case Ending::PoliceCatchAll:
      return "police caught every robber";
    case Ending::RobbersHold:
      return "robbers held the bag";
    case Ending::Walkover:
      return "walkover";
    case Ending::None:
      break;
  }
  return "none";
}

class BotCluster : public kop::test::MapCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;
  BotCluster() : MapCluster({"bots", {}, kFrame}) {
    betweenFrames = [this] {
      for (auto& [ctx, bot] : bots_) bot->frame();
    };
  }
  ~BotCluster() override { bots_.clear(); }

  bool create(client::ClientContext& c, int maxPlayers) {
    if (!onMaster(c)) return false;
    net::RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.isVisible = false;
    o.properties = {{"mapScene", std::string("Map01")}};
    return c.net().createRoom("ROOM1", o) && inMap(c);
  }
  bool join(client::ClientContext& c) { return onMaster(c) && c.net().joinRoom("ROOM1") && inMap(c); }
  bool inMap(client::ClientContext& c) {
    return until([&] {
      return c.net().inRoom() && c.sceneName() == "Map01" && !c.net().isIncomingPaused() && gm(c) != nullptr &&
             !c.world().scenes().loadPending();
    });
  }

  // A client whose player is a bot of `level` on `side`.
  client::ClientContext& addBot(const std::string& name, BotLevel level, rules::E_Team side, std::uint64_t seed) {
    auto& c = add(botNickname(name));
    BotPlayerDef def;
    def.level = level;
    def.side = side;
    def.seed = seed;
    bots_[&c] = std::make_unique<BotPlayer>(c, def);
    return c;
  }
  BotPlayer* bot(client::ClientContext& c) {
    auto it = bots_.find(&c);
    return it == bots_.end() ? nullptr : it->second.get();
  }
  void dropBot(client::ClientContext& c) { bots_.erase(&c); }

  // True once every client in the room has an avatar on a side.
  bool everyonePlaced() {
    return until(
        [&] {
          for (auto& c : clients)
            if (c->net().inRoom() && (!gm(*c) || !gm(*c)->localPlayer().alive())) return false;
          for (auto& c : clients)
            if (c->net().inRoom() &&
                static_cast<int>(c->world().findComponents<avatar::PlayerControllerNet>().size()) !=
                    c->net().currentRoom()->playerCount)
              return false;
          return true;
        },
        10);
  }

  // How the match ended on `c`, as its controller's snapshot tells.
  static Ending ending(client::ClientContext& c) {
    auto* m = gm(c);
    if (!m || !kop::test::matchField(m, "gameEnded")) return Ending::None;
    if (kop::test::matchField(m, "walkover")) return Ending::Walkover;
    return kop::test::matchField(m, "policeIsWinning") ? Ending::PoliceCatchAll : Ending::RobbersHold;
  }

 private:
  std::map<client::ClientContext*, std::unique_ptr<BotPlayer>> bots_;
};

}  // namespace kop::bots::test
