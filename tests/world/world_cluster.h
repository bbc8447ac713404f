#pragma once
// Client contexts on one in-process room hub, stepped together on a virtual clock, on a map scene of the
// test's choice: the map's living objects (coins, props, hazards, pets, the blackboard) as every client holds
// them.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "support/map_cluster.h"
#include "support/match_state.h"

namespace kop::world::test {

template <class C>
nlohmann::json fieldsOf(const C& component) {
  nlohmann::json out;
  component.describe(out);
  return out;
}

class WorldCluster : public kop::test::MapCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit WorldCluster(std::string map = "Map01") : MapCluster({"world", {}, kFrame}), map_(std::move(map)) {}

  bool inMap(client::ClientContext& c) {
    return until([&] {
      return c.net().inRoom() && c.sceneName() == map_ && !c.net().isIncomingPaused() && gm(c) != nullptr &&
             !c.world().scenes().loadPending();
    });
  }
  // A private room (no automatic start) on the cluster's map.
  bool create(client::ClientContext& c, int maxPlayers = 4) {
    if (!onMaster(c)) return false;
    net::RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.isVisible = false;
    o.properties = {{"mapScene", map_}};
    return c.net().createRoom("ROOM1", o) && inMap(c);
  }
  bool join(client::ClientContext& c) { return onMaster(c) && c.net().joinRoom("ROOM1") && inMap(c); }

  avatar::PlayerControllerNet* take(client::ClientContext& c, bool police) {
    auto* m = gm(c);
    if (!m) return nullptr;
    police ? m->SpawnPolice() : m->SpawnRobber();
    auto* obj = m->localPlayer().get();
    if (!obj) return nullptr;
    everyClientHolds(obj->getComponent<client::NetView>()->viewId());
    return obj->getComponent<avatar::PlayerControllerNet>();
  }
  bool start(client::ClientContext& master) {
    const bool started = startMatch(master);
    run(0.5);
    return started;
  }
  // The owner's avatar moved to `at`, at rest.
  static void put(client::ClientContext& owner, Vec3 at) {
    auto* own = avatarOf(owner, owner);
    if (!own) return;
    own->setPosition(at);
    if (auto* p = own->getComponent<avatar::PlayerControllerNet>(); p && p->body()) p->body()->setVelocity({});
  }
  // The officer steps onto the robber on the officer's client, which decides the catch.
  bool catchRobber(client::ClientContext& officer, client::ClientContext& robber) {
    auto* me = avatarOf(officer, officer);
    auto* target = avatarOf(officer, robber);
    if (!me || !target) return false;
    me->setPosition(target->position());
    return until([&] {
      auto* r = part<avatar::RobberNet>(officer, robber);
      return r && r->isCaught;
    });
  }
  // The first map object of a Tiled type on client `c`.
  static engine::GameObject* mapObject(client::ClientContext& c, const char* type) {
    auto all = c.world().findAllByTag(type, true);
    return all.empty() ? nullptr : all.front();
  }

 protected:
  void started(client::ClientContext& c) override {
    loaders_.push_back(std::make_unique<kop::test::MapOnJoin>(c, map_));
  }

 private:
  std::string map_;
  std::vector<std::unique_ptr<kop::test::MapOnJoin>> loaders_;
};

}  // namespace kop::world::test
