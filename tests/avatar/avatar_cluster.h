#pragma once
// Client contexts on one in-process room hub, stepped together on a virtual clock, with helpers to take a
// side and to find an avatar's copy on another client.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avatar/player_controller_net.h"
#include "support/client_cluster.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace kop::avatar::test {

class AvatarCluster : public kop::test::ClientCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  AvatarCluster() : ClientCluster({"avatar", {}, kFrame}) {}

  bool create(client::ClientContext& c, int maxPlayers = 10, const std::string& room = "ROOM1") {
    if (!onMaster(c)) return false;
    net::RoomOptions o;
    o.maxPlayers = maxPlayers;
    o.properties = {{"mapScene", std::string("Map01")}};
    return c.net().createRoom(room, o) && inMap(c);
  }
  bool join(client::ClientContext& c, const std::string& room = "ROOM1") {
    return onMaster(c) && c.net().joinRoom(room) && inMap(c);
  }
  bool inMap(client::ClientContext& c) {
    return until([&] {
      return c.net().inRoom() && c.sceneName() == "Map01" && !c.net().isIncomingPaused() && gm(c) != nullptr;
    });
  }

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

  static match::GameManager* gm(client::ClientContext& c) { return c.controllers().get<match::GameManager>(); }

  // Takes a side on `c` and returns its new avatar, started (one frame run).
  PlayerControllerNet* spawn(client::ClientContext& c, E_Team team) {
    auto* m = gm(c);
    if (!m) return nullptr;
    team == E_Team::POLICE ? m->SpawnPolice() : m->SpawnRobber();
    auto* obj = m->localPlayerGO.get();
    if (!obj) return nullptr;
    frame();
    return obj->getComponent<PlayerControllerNet>();
  }

  // The copy of `avatar` on client `on`, once it has arrived there.
  PlayerControllerNet* copyOn(client::ClientContext& on, const PlayerControllerNet& avatar) {
    const int id = avatar.view()->viewId();
    PlayerControllerNet* found = nullptr;
    until([&] {
      auto* v = on.view(id);
      found = v ? v->gameObject().getComponent<PlayerControllerNet>() : nullptr;
      return found != nullptr;
    });
    return found;
  }

  // --- a match ---------------------------------------------------------------------------------------------

  // Takes a side on `c` and waits until every client in the room holds a copy of the new avatar.
  PlayerControllerNet* take(client::ClientContext& c, E_Team team) {
    auto* avatar = spawn(c, team);
    if (!avatar) return nullptr;
    const int id = avatar->view()->viewId();
    const bool everywhere = until([&] {
      for (auto& other : clients)
        if (other->net().inRoom() && !other->view(id)) return false;
      return true;
    });
    return everywhere ? avatar : nullptr;
  }
  // The master's start button and the countdown; true once every client in the room plays.
  bool startMatch(client::ClientContext& master) {
    if (auto* m = gm(master)) m->HostStartOrCancel();
    return until([&] {
      for (auto& c : clients)
        if (c->net().inRoom() && (!gm(*c) || !gm(*c)->gameStart)) return false;
      return true;
    });
  }
  // The avatar of the player `owner` as client `on` sees it, and one of its parts.
  static engine::GameObject* avatarOf(client::ClientContext& on, client::ClientContext& owner) {
    auto* own = gm(owner) ? gm(owner)->localPlayerGO.get() : nullptr;
    if (!own) return nullptr;
    auto* v = on.view(own->getComponent<client::NetView>()->viewId());
    return v ? &v->gameObject() : nullptr;
  }
  template <class T>
  static T* part(client::ClientContext& on, client::ClientContext& owner) {
    auto* o = avatarOf(on, owner);
    return o ? o->getComponent<T>() : nullptr;
  }
  // True when `check` holds for the avatar of `owner` on every client in the room.
  template <class T>
  bool everywhere(client::ClientContext& owner, const std::function<bool(T&)>& check) {
    for (auto& c : clients) {
      if (!c->net().inRoom()) continue;
      auto* t = part<T>(*c, owner);
      if (!t || !check(*t)) return false;
    }
    return true;
  }
  // Puts the owner's avatar at `at`, at rest, and waits until every copy stands there too.
  bool place(client::ClientContext& owner, Vec3 at) {
    auto* own = avatarOf(owner, owner);
    if (!own) return false;
    own->setPosition(at);
    if (auto* p = own->getComponent<PlayerControllerNet>(); p && p->body()) p->body()->setVelocity({});
    return until([&] {
      for (auto& c : clients) {
        auto* o = c->net().inRoom() ? avatarOf(*c, owner) : nullptr;
        if (c->net().inRoom() && (!o || (o->position() - at).length() > 0.05f)) return false;
      }
      return true;
    }, 5);
  }


 private:
  // The menu's connection keeper loads the room's map on joining; where none is running, this does it.
  void started(client::ClientContext& c) override {
    mapLoaders_.push_back(std::make_unique<kop::test::MapOnJoin>(c, "Map01"));
  }
  std::vector<std::unique_ptr<kop::test::MapOnJoin>> mapLoaders_;
};

}  // namespace kop::avatar::test
