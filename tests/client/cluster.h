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

namespace kop::client::test {

class Cluster {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  explicit Cluster(std::string name = "cluster") {
    home_ = std::filesystem::temp_directory_path() /
            ("kop-client-" + name + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(home_);
  }
  ~Cluster() {
    clients.clear();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // A started client (connected through the hub). `setUp` runs before start (register templates...).
  ClientContext& add(const std::string& nickname, const std::function<void(ClientContext&)>& setUp = {}) {
    ClientContextDef def;
    def.homeDir = (home_ / nickname).string();
    def.nickname = nickname;
    def.logName = nickname;
    def.network = std::make_unique<net::RoomClient>(hub.createEndpoint());
    def.seed = clients.size() + 1;
    auto ctx = std::make_unique<ClientContext>(std::move(def));
    if (setUp) setUp(*ctx);
    ctx->start();
    clients.push_back(std::move(ctx));
    return *clients.back();
  }

  void frame() {
    now_ += kFrame;
    hub.advance(now_);
    for (auto& c : clients) c->frame(static_cast<float>(kFrame));
  }
  void run(double seconds) {
    for (double end = now_ + seconds; now_ < end - 1e-9;) frame();
  }
  // Steps until `done` holds; false after `maxSeconds`.
  bool until(const std::function<bool()>& done, double maxSeconds = 10) {
    for (double end = now_ + maxSeconds; !done(); frame())
      if (now_ >= end) return false;
    return true;
  }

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

  net::LocalHub hub;
  std::vector<std::unique_ptr<ClientContext>> clients;
  double now() const { return now_; }

 private:
  std::filesystem::path home_;
  double now_ = 0;
};

}  // namespace kop::client::test
