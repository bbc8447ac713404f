#pragma once
// A cluster whose clients play on the map scene "Map01" without a menu: each client loads the map when it
// joins a room, and the helpers reach the scene's match controller and the avatars' copies.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/net_view.h"
#include "match/game_manager.h"
#include "support/client_cluster.h"
#include "support/match_state.h"

namespace kop::test {

class MapCluster : public ClientCluster {
 public:
  using ClientCluster::ClientCluster;

  static match::GameManager* gm(client::ClientContext& c) { return c.controllers().get<match::GameManager>(); }

  // Connected to the room server and outside any room (the menu's connection keeper connects by itself;
  // without one the fixture connects).
  bool onMaster(client::ClientContext& c) {
    auto ready = [&] {
      auto st = c.net().state();
      return st == net::ClientState::OnMaster || st == net::ClientState::InLobby;
    };
    if (!until(ready, 1) && c.net().state() == net::ClientState::Disconnected) {
      const auto& s = c.settings();
      c.net().connect(s.appIds.empty() ? std::string("kopratu") : s.appIds.front(), s.defaultRegion, s.version);
    }
    return until(ready);
  }

  // True once every client in the room holds a copy of the networked object `viewId`.
  bool everyClientHolds(int viewId) {
    return until([&] {
      for (auto& other : clients)
        if (other->net().inRoom() && !other->view(viewId)) return false;
      return true;
    });
  }
  // The master's start button and the countdown; true once every client in the room plays.
  bool startMatch(client::ClientContext& master) {
    if (auto* m = gm(master)) m->HostStartOrCancel();
    return until([&] {
      for (auto& c : clients)
        if (c->net().inRoom() && (!gm(*c) || !kop::test::matchField(gm(*c), "gameStart"))) return false;
      return true;
    });
  }

  // The avatar of the player `owner` as client `on` sees it, and one of its parts.
  static engine::GameObject* avatarOf(client::ClientContext& on, client::ClientContext& owner) {
    auto* own = gm(owner) ? gm(owner)->localPlayer().get() : nullptr;
    if (!own) return nullptr;
    auto* v = on.view(own->getComponent<client::NetView>()->viewId());
    return v ? &v->gameObject() : nullptr;
  }
  template <class T>
  static T* part(client::ClientContext& on, client::ClientContext& owner) {
    auto* o = avatarOf(on, owner);
    return o ? o->getComponent<T>() : nullptr;
  }

 protected:
  void started(client::ClientContext& c) override { mapLoaders_.push_back(std::make_unique<MapOnJoin>(c, "Map01")); }

 private:
  std::vector<std::unique_ptr<MapOnJoin>> mapLoaders_;
};

}  // namespace kop::test
