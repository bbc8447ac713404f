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

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "support/map_cluster.h"
#include "support/match_state.h"

namespace kop::avatar::test {

// A component's snapshot fields, as `dump` shows them: tests read private state through them.
template <class C>
nlohmann::json fieldsOf(const C& component) {
  nlohmann::json out;
  component.describe(out);
  return out;
}

inline Vec3 vecField(const PlayerControllerNet& avatar, const char* key) {
  const auto v = fieldsOf(avatar)[key];
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}
inline E_State stateField(const PlayerControllerNet& avatar) {
  const auto name = fieldsOf(avatar)["playerState"].get<std::string>();
  for (E_State s : {E_State::NORMAL, E_State::STUNNED, E_State::FALL, E_State::DASH, E_State::SLIDE})
    if (name == stateName(s)) return s;
  return E_State::NORMAL;
}

// A child of the avatar by its template name (avatar_templates.h), e.g. "CanvasReleasedBar".
inline engine::GameObject* childOf(const PlayerControllerNet& avatar, std::string_view name) {
  return avatar.gameObject().find(name);
}

class AvatarCluster : public kop::test::MapCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  AvatarCluster() : MapCluster({"avatar", {}, kFrame}) {}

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

  // Takes a side on `c` and returns its new avatar, started (one frame run).
  PlayerControllerNet* spawn(client::ClientContext& c, E_Team team) {
    auto* m = gm(c);
    if (!m) return nullptr;
    team == E_Team::POLICE ? m->SpawnPolice() : m->SpawnRobber();
    auto* obj = m->localPlayer().get();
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
    return everyClientHolds(avatar->view()->viewId()) ? avatar : nullptr;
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
    return until(
        [&] {
          for (auto& c : clients) {
            auto* o = c->net().inRoom() ? avatarOf(*c, owner) : nullptr;
            if (c->net().inRoom() && (!o || (o->position() - at).length() > 0.05f)) return false;
          }
          return true;
        },
        5);
  }
};

}  // namespace kop::avatar::test
