// The graphical client's whole frame at 1280x720 on the largest map (Map07) with 10 avatars in the
// room, all moving: engine update, physics, network pump, stream send, then drawing the tiles, the
// sprites, the names and the UI, and presenting. The other nine clients are stepped untimed.
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/gfx/gfx_bench
#include <benchmark/benchmark.h>
#include <stdexcept>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/compose/game_content.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "gfx/front_end.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace {

using kop::client::ClientContext;

// Stages a match inside one process and times a single client's frame in it. Room owns a LocalHub
// and one ClientContext per player, all stepped by hand on one simulated clock of 1/60 s a step;
// client 0 is the one with a window. The constructor opens the room, joins, spawns and lets
// simulated time pass after each stage so that the hub can carry the requests. The benchmark
// checks the resulting scene, then in each iteration steps the hub and the other clients untimed
// and times client 0 alone.
struct Room {
  static constexpr double kFrame = 1.0 / 60.0;
  kop::net::LocalHub hub;
  std::vector<std::unique_ptr<ClientContext>> clients;
  std::unique_ptr<kop::gfx::FrontEnd> screen;
  std::string error;
  std::filesystem::path home = std::filesystem::temp_directory_path() / ("kop-bench-gfx-" + std::to_string(::getpid()));
  double now = 0;

  // Moves the shared clock and the hub on by one frame. The caller has to run client 0's frame
  // after each call, as stepAll and the timed loop do, or that client falls behind the others.
  void stepOthers() {
    now += kFrame;
    hub.advance(now);
    for (size_t i = 1; i < clients.size(); ++i) clients[i]->frame(static_cast<float>(kFrame));
  }
  void stepAll(double seconds) {
    // The clock moves inside stepOthers, so 0.5 means about 30 steps however long they really
    // take.
    for (double end = now + seconds; now < end;) {
      stepOthers();
      clients[0]->frame(static_cast<float>(kFrame));
    }
  }

  explicit Room(int players) {
    for (int i = 0; i < players; ++i) {
      kop::client::ClientContextDef def;
      def.homeDir = (home / std::to_string(i)).string();
      def.nickname = "P" + std::to_string(i);
      def.network = std::make_unique<kop::net::RoomClient>(hub.createEndpoint());
      def.seed = static_cast<uint64_t>(i + 1);
      def.headless = i != 0;
      def.content = kop::client::gameContent();
      clients.push_back(std::make_unique<ClientContext>(std::move(def)));
    }
    kop::gfx::FrontEndDef fe;
    fe.window.vsync = false;  // measure the frame, not the display's refresh
    screen = kop::gfx::FrontEnd::create(*clients[0], fe, error);
    // Leaves screen null instead of throwing: the object still counts as constructed, so the
    // caller can read error and the destructor clears up.
    if (!screen) return;
    for (auto& c : clients) c->start();
    stepAll(0.5);
    kop::net::RoomOptions o;
    o.maxPlayers = 10;
    o.properties = {{"mapScene", std::string("Map07")}};
    clients[0]->net().createRoom("BENCHGFX", o);
    stepAll(0.5);
    for (int i = 1; i < players; ++i) clients[i]->net().joinRoom("BENCHGFX");
    stepAll(1.0);
    for (int i = 0; i < players; ++i) {
      auto& world = clients[i]->world();
      // Even players are robbers and odd ones police, five of each in a room of ten. A world
      // without the spawn op gets the character placed directly.
      const char* op = i % 2 ? "GameManager.SpawnPolice" : "GameManager.SpawnRobber";
      if (world.ops().has(op)) {
        if (auto st = world.ops().invoke(op); !st) throw std::runtime_error(st.message);
      } else {
        clients[i]->instantiate(i % 2 ? "CharPolice" : "CharRobber", {20, -10, 0});
      }
      world.input().setAxis("Horizontal", i % 2 ? 1.f : -1.f);
      world.input().setAxis("Vertical", 0.5f);
    }
    stepAll(1.0);
    // The lobby panels would hide most of the scene: measure the match view.
    if (auto st = clients[0]->world().ops().invoke("UI.Hide", {"CanvasRoot/SafeAreaUI/P_Lobby"}); !st)
      throw std::runtime_error(st.message);
  }
  ~Room() {
    // The screen was created from a reference to client 0, so it has to go before the clients, and
    // the clients go before the home directories they were given.
    screen.reset();
    clients.clear();
    std::filesystem::remove_all(home);
  }
};

void BM_GraphicalClientFrameTenAvatarsMap07(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    return;
  }
  Room room(10);
  if (!room.screen) {
    state.SkipWithError(("no window: " + room.error).c_str());
    return;
  }
  auto& me = *room.clients[0];
  size_t avatars = 0;
  for (auto* v : me.networkedViews()) avatars += !me.resources().characterName(v->resource()).empty();
  // Fewer avatars or another map would be a different load reported under this benchmark's name.
  if (avatars != 10 || me.sceneName() != "Map07") {
    state.SkipWithError("the room does not hold 10 avatars on Map07");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.stepOthers();
    if (++frame % 120 == 0)  // turn around now and then so everyone keeps moving
      for (auto& c : room.clients) c->world().input().setAxis("Horizontal", -c->world().input().axis("Horizontal"));
    state.ResumeTiming();
    me.frame(static_cast<float>(Room::kFrame));
  }
  // These describe the last frame drawn; they are not averages over the run.
  const auto& stats = room.screen->lastStats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["tiles"] = stats.tiles;
  state.counters["sprites"] = stats.sprites;
  state.counters["avatars"] = static_cast<double>(avatars);
}
// Wall time, so that any waiting while drawing or presenting counts too; fps is then iterations
// per timed wall second.
BENCHMARK(BM_GraphicalClientFrameTenAvatarsMap07)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
