// One headless client's frame (engine update, physics, network pump, stream send) with 10 avatars in
// the room, all moving. The other nine clients are stepped outside the timed part.
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace {

using kop::client::ClientContext;

// Clients on one in-process hub, driven by a simulated clock. Client 0 creates the room and is the
// one measured; the others supply its load.
struct Room {
  static constexpr double kFrame = 1.0 / 60.0;
  kop::net::LocalHub hub;
  std::vector<std::unique_ptr<ClientContext>> clients;
  // The process id keeps runs going on at the same time out of each other's directories.
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("kop-bench-client-" + std::to_string(::getpid()));
  double now = 0;

  // Moves the clock and hub on one tick but leaves client 0 behind, so the caller must run its
  // frame to complete the step.
  void stepOthers() {
    now += kFrame;
    hub.advance(now);
    for (size_t i = 1; i < clients.size(); ++i) clients[i]->frame(static_cast<float>(kFrame));
  }
  // Simulated seconds, not wall time: 0.5 is about 30 frames, run as fast as they compute.
  void stepAll(double seconds) {
    for (double end = now + seconds; now < end;) {
      stepOthers();
      clients[0]->frame(static_cast<float>(kFrame));
    }
  }

  // Needs at least one player, since client 0 hosts; the room's limit stays 10 whatever the count.
  explicit Room(int players) {
    for (int i = 0; i < players; ++i) {
      kop::client::ClientContextDef def;
      def.homeDir = (home / std::to_string(i)).string();
      def.nickname = "P" + std::to_string(i);
      def.network = std::make_unique<kop::net::RoomClient>(hub.createEndpoint());
      def.seed = static_cast<uint64_t>(i + 1);
      def.content = kop::client::gameContent();
      clients.push_back(std::make_unique<ClientContext>(std::move(def)));
      clients.back()->start();
    }
    stepAll(0.5);
    kop::net::RoomOptions o;
    o.maxPlayers = 10;
    o.properties = {{"mapScene", std::string("Map01")}};
    clients[0]->net().createRoom("BENCH", o);
    stepAll(0.5);
    for (int i = 1; i < players; ++i) clients[i]->net().joinRoom("BENCH");
    stepAll(1.0);
    for (int i = 0; i < players; ++i) {
      auto& world = clients[i]->world();
      const char* op = i % 2 ? "GameManager.SpawnPolice" : "GameManager.SpawnRobber";
      // Spawns through the game's own operation where the world has it, else places the character
      // directly at a fixed point.
      if (world.ops().has(op)) {
        if (auto st = world.ops().invoke(op); !st) throw std::runtime_error(st.message);
      } else {
        clients[i]->instantiate(i % 2 ? "CharPolice" : "CharRobber", {20, -10, 0});
      }
      // Even clients push left and odd ones right.
      world.input().setAxis("Horizontal", i % 2 ? 1.f : -1.f);
      world.input().setAxis("Vertical", 0.5f);
    }
    stepAll(1.0);
  }
  ~Room() {
    // The clients go first, so none is still alive when its home directory is deleted.
    clients.clear();
    std::filesystem::remove_all(home);
  }
};

void BM_HeadlessClientFrameTenAvatars(benchmark::State& state) {
  Room room(10);
  auto& me = *room.clients[0];
  size_t avatars = 0;
  // Counts avatars as client 0 sees them; views whose resource has no character name add nothing.
  for (auto* v : me.networkedViews()) avatars += !me.resources().characterName(v->resource()).empty();
  if (avatars != 10) {
    state.SkipWithError("the room does not hold 10 avatars");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.stepOthers();
    // Every 120 frames, two simulated seconds, each client's horizontal input changes sign, client
    // 0's included.
    if (++frame % 120 == 0)  // turn around now and then so everyone keeps moving
      for (auto& c : room.clients) c->world().input().setAxis("Horizontal", -c->world().input().axis("Horizontal"));
    state.ResumeTiming();
    me.frame(static_cast<float>(Room::kFrame));
  }
  state.counters["avatars"] = static_cast<double>(avatars);
}
BENCHMARK(BM_HeadlessClientFrameTenAvatars)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
