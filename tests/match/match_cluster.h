#pragma once
// Client contexts on one in-process room hub, stepped together on a virtual clock, with the helpers a match
// needs: a room on the first map, sides, the host's start, an avatar's copy on another client, a catch.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avatar/money_bag.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "platform/audio.h"
#include "support/map_cluster.h"
#include "support/recording_audio_output.h"

namespace kop::match::test {

class MatchCluster : public kop::test::MapCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit MatchCluster(net::LocalHubDef def = {}) : MapCluster({"match", std::move(def), kFrame}) {}

  bool inMap(client::ClientContext& c) {
    return until([&] {
      return c.net().inRoom() && c.sceneName() == "Map01" && !c.net().isIncomingPaused() && gm(c) != nullptr &&
             !c.world().scenes().loadPending();
    });
  }
  // A private room (no automatic start, no lone-host time-out) unless `visible`.
  bool create(client::ClientContext& c, int maxPlayers = 4, bool visible = false) {
    if (!onMaster(c)) return false;
    net::RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.isVisible = visible;
    o.properties = {{"mapScene", std::string("Map01")}};
    return c.net().createRoom(room_, o) && inMap(c);
  }
  bool join(client::ClientContext& c) { return onMaster(c) && c.net().joinRoom(room_) && inMap(c); }

  // Takes a side and waits until every client holds a copy of the new avatar.
  avatar::PlayerControllerNet* take(client::ClientContext& c, bool police) {
    auto* m = gm(c);
    if (!m) return nullptr;
    police ? m->SpawnPolice() : m->SpawnRobber();
    auto* obj = m->localPlayerGO.get();
    if (!obj) return nullptr;
    everyClientHolds(obj->getComponent<client::NetView>()->viewId());
    return obj->getComponent<avatar::PlayerControllerNet>();
  }
  // The master's start button, then the countdown; true once every client plays.
  bool start(client::ClientContext& master) {
    const bool started = startMatch(master);
    run(0.5);  // the placement reaches every owner
    return started;
  }

  // The officer steps onto the robber (on the officer's client, which decides the catch).
  bool catchRobber(client::ClientContext& officer, client::ClientContext& robber) {
    auto* me = avatarOf(officer, officer);
    auto* target = avatarOf(officer, robber);
    if (!me || !target) return false;
    me->setPosition(target->position());
    return until(
        [&] {
          auto* r = part<avatar::RobberNet>(officer, robber);
          return r && r->isCaught;
        },
        2);
  }

  // The robber steps onto a money bag (on its own client); true once every client runs the clock.
  bool pickUpBag(client::ClientContext& robber) {
    auto bags = robber.world().findComponents<avatar::MoneyBag>();
    auto* me = avatarOf(robber, robber);
    if (bags.empty() || !me) return false;
    me->setPosition(bags.front()->gameObject().position());
    const bool running = until(
        [&] {
          for (auto& c : clients)
            if (c->net().inRoom() && (!gm(*c) || !gm(*c)->startMoneybag)) return false;
          return true;
        },
        3);
    run(0.5);  // the copies of the robber arrive where it stands
    return running;
  }
  // The robber walks away from every bag and officer (to a free corner of its spawn area).
  static void stepAside(client::ClientContext& robber, Vec3 to) {
    if (auto* me = avatarOf(robber, robber)) me->setPosition(to);
  }
  // Times the effect `clip` started playing on client `c`.
  static int played(client::ClientContext& c, const std::string& clip) {
    const auto* out = dynamic_cast<const kop::test::RecordingAudioOutput*>(&c.audioOutput());
    int n = 0;
    if (out)
      for (const auto& call : out->calls())
        if (call.op == kop::test::RecordingAudioOutput::Op::PlayEffect && call.clip == clip) ++n;
    return n;
  }

 private:
  std::string room_ = "ROOM1";
};

}  // namespace kop::match::test
