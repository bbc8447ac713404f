#pragma once
// Client contexts on one in-process room hub (whose service settings a test may set, e.g. a concurrent-user
// limit per application id), stepped together on a virtual clock, with helpers for the menu and the lobby.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/context.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/game_manager.h"
#include "net/connection_manager.h"
#include "net/menu_manager.h"
#include "net/notifications.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "support/client_cluster.h"
#include "support/match_state.h"

namespace kop::lobby::test {

class LobbyCluster : public kop::test::ClientCluster {
 public:
  static constexpr double kFrame = 1.0 / 30.0;

  explicit LobbyCluster(net::LocalHubDef def = {}) : ClientCluster({"lobby", std::move(def), kFrame}) {}

  static match::GameManager* gm(client::ClientContext& c) { return c.controllers().get<match::GameManager>(); }
  static net::MenuManager* menu(client::ClientContext& c) { return c.controllers().get<net::MenuManager>(); }
  static net::ConnectionManager* keeper(client::ClientContext& c) {
    return c.controllers().get<net::ConnectionManager>();
  }
  static engine::UiNode* ui(client::ClientContext& c, const std::string& path) { return c.world().ui().find(path); }
  static engine::UiNode* menuNode(client::ClientContext& c, const std::string& relative) {
    return ui(c, std::string(net::kMainMenuPath) + "/" + relative);
  }
  static std::vector<net::Notice>& notices(client::ClientContext& c) { return net::notifications(c).history; }
  static bool noticed(client::ClientContext& c, const std::string& text) {
    for (const auto& n : notices(c))
      if (n.text == text) return true;
    return false;
  }

  bool inLobby(client::ClientContext& c) {
    return until([&] { return c.net().inLobby() && menu(c); });
  }
  bool inMap(client::ClientContext& c) {
    return until(
        [&] { return c.net().inRoom() && gm(c) && !c.world().scenes().loadPending() && !c.net().isIncomingPaused(); });
  }

  // Creates a room through the main menu (size, privacy) and waits for its map scene; returns the code.
  std::string create(client::ClientContext& c, int size, bool isPrivate = false) {
    if (!inLobby(c)) return {};
    auto* m = menu(c);
    while (m->curPlayer < size) m->SetPlayerAmount(true);
    while (m->curPlayer > size) m->SetPlayerAmount(false);
    menuNode(c, "HostPage/RoomNameInput")->setInputText(c.nickname() + " ROOM");
    menuNode(c, "HostPage/TogglePrivate")->setIsOnWithoutNotify(isPrivate);
    m->CreateRoom();
    return inMap(c) ? c.net().currentRoom()->name : std::string();
  }
  bool join(client::ClientContext& c, const std::string& code) {
    if (!inLobby(c)) return false;
    menuNode(c, "FindRoomPage/CodeInput")->setInputText(code);
    menu(c)->JoinCustomRoom();
    return inMap(c);
  }
  // Takes a side and waits until the avatar exists.
  bool take(client::ClientContext& c, bool police) {
    auto* m = gm(c);
    if (!m) return false;
    police ? m->SpawnPolice() : m->SpawnRobber();
    return until([&] { return m->localPlayer().alive(); }, 2);
  }
};

}  // namespace kop::lobby::test
