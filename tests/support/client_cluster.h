#pragma once
// Client contexts on one in-process room hub, stepped together on a virtual clock: the part every test
// cluster shares. Each test folder derives its own cluster with the helpers its behaviour needs.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "engine/world.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"
#include "support/recording_audio_output.h"
#include "support/recording_os.h"
#include "support/recording_voice_chat.h"

namespace kop::test {

struct ClusterDef {
  std::string name = "cluster";  // part of the temporary home folders' name
  net::LocalHubDef hub;
  double frameSeconds = 1.0 / 60.0;
};

class ClientCluster {
 public:
  explicit ClientCluster(ClusterDef def = {}) : hub(std::move(def.hub)), frameSeconds_(def.frameSeconds) {
    home_ = std::filesystem::temp_directory_path() / ("kop-" + def.name + "-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::remove_all(home_);
  }
  virtual ~ClientCluster() {
    clients.clear();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  ClientCluster(const ClientCluster&) = delete;
  ClientCluster& operator=(const ClientCluster&) = delete;

  // By default every client talks to the in-process hub. `makeNetwork` gives each new client another
  // connection (the ENet transport to a real server), and `betweenFrames` runs after each frame then.
  std::function<std::unique_ptr<net::Network>()> makeNetwork;
  std::function<void()> betweenFrames;
  // Changes a new client's definition before its context is built (another voice service...).
  std::function<void(client::ClientContextDef&)> adjustDef;

  // A started client on its own home folder; `beforeStart` may register templates or write preferences.
  client::ClientContext& add(const std::string& nickname,
                             const std::function<void(client::ClientContext&)>& beforeStart = {}) {
    client::ClientContextDef def;
    def.homeDir = (home_ / nickname).string();
    def.nickname = nickname;
    def.logName = nickname;
    def.network = makeNetwork ? makeNetwork() : std::make_unique<net::RoomClient>(hub.createEndpoint());
    def.seed = clients.size() + 1;
    def.content = client::gameContent();
    // Doubles that keep what the game asked of the system, the sound output and the voice service.
    def.os = std::make_unique<RecordingOs>();
    def.audioOutput = std::make_unique<RecordingAudioOutput>();
    def.voice = std::make_unique<RecordingVoiceChat>();
    if (adjustDef) adjustDef(def);
    auto ctx = std::make_unique<client::ClientContext>(std::move(def));
    if (beforeStart) beforeStart(*ctx);
    ctx->start();
    started(*ctx);
    clients.push_back(std::move(ctx));
    return *clients.back();
  }

  void frame() {
    now_ += frameSeconds_;
    hub.advance(now_);
    for (auto& c : clients) c->frame(static_cast<float>(frameSeconds_));
    if (betweenFrames) betweenFrames();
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
  double now() const { return now_; }

  net::LocalHub hub;
  std::vector<std::unique_ptr<client::ClientContext>> clients;

 protected:
  // Runs once a new client has started, before it joins `clients`.
  virtual void started(client::ClientContext&) {}

 private:
  double frameSeconds_;
  std::filesystem::path home_;
  double now_ = 0;
};

// Loads a map scene when its client joins a room, as the main menu's connection keeper would, for clusters
// whose clients have no menu.
struct MapOnJoin : net::NetworkListener {
  MapOnJoin(client::ClientContext& c, std::string mapScene) : ctx(c), map(std::move(mapScene)) {
    ctx.net().addListener(this);
  }
  ~MapOnJoin() override { ctx.net().removeListener(this); }
  void onJoinedRoom() override {
    if (ctx.sceneName() != map && !ctx.world().scenes().loadPending()) ctx.loadScene(map);
  }
  client::ClientContext& ctx;
  std::string map;
};

}  // namespace kop::test
