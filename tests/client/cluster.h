#pragma once
// Several client contexts on one in-process room hub, stepped together on a virtual clock.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/context.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "support/client_cluster.h"

namespace kop::client::test {

class Cluster : public kop::test::ClientCluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit Cluster(std::string name = "cluster") : ClientCluster({"client-" + name, {}, kFrame}) {}

  // Creates the room and waits until its map scene has loaded.
  bool create(ClientContext& c, const std::string& room = "ROOM1", const std::string& map = "Map01") {
    if (!until([&] { return c.net().inLobby(); })) return false;
    net::RoomOptions o;
    o.maxPlayers = 10;
    o.properties = {{"mapScene", map}};
    return c.net().createRoom(room, o) && inScene(c, map);
  }
  bool join(ClientContext& c, const std::string& room = "ROOM1", const std::string& map = "Map01") {
    if (!until([&] { return c.net().inLobby(); })) return false;
    return c.net().joinRoom(room) && inScene(c, map);
  }
  bool inScene(ClientContext& c, const std::string& map) {
    return until([&] { return c.net().inRoom() && c.sceneName() == map && !c.net().isIncomingPaused(); });
  }
};

}  // namespace kop::client::test
