// What a bot costs: its brain's look, its pilot's frame, and whole matches of bot clients on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "bots/bot_brain.h"
#include "bots/bot_player.h"
#include "bots/nav_grid.h"
#include "client/compose/game_content.h"
#include "client/context.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/service/local_hub.h"
#include "net/service/room_client.h"

namespace {

using namespace kop;

// Map01's walls, roughly: the outer wall and a few blocks, enough for paths with turns.
bots::NavGrid sampleGrid() {
  std::vector<bots::NavRect> walls = {{{24, -0.5f}, {48, 1}},  {{24, -31.5f}, {48, 1}},   {{0.5f, -16}, {1, 32}},
                                      {{47.5f, -16}, {1, 32}}, {{9, -2.5f}, {15, 1}},     {{16.5f, -24}, {1, 8}},
                                      {{27, -12}, {1, 10}},    {{38, -20.5f}, {9, 0.25f}}};
  return bots::NavGrid({0, -32}, {48, 32}, walls);
}

void BM_BrainLook(benchmark::State& state) {
  bots::BotBrain brain(bots::tuningFor(bots::BotLevel::Hard), 1);
  auto grid = sampleGrid();
  bots::BotView v;
  v.matchRunning = true;
  v.self.team = rules::E_Team::POLICE;
  v.self.pos = {3, -30};
  v.patrolPoints = {{5, -28}, {40, -5}, {20, -15}};
  for (int i = 0; i < 9; ++i) {
    bots::SeenAvatar a;
    a.viewId = 1001 + i * 1000;
    a.team = i < 5 ? rules::E_Team::ROBBER : rules::E_Team::POLICE;
    a.pos = {10.f + static_cast<float>(i) * 3.f, -10.f - static_cast<float>(i)};
    v.others.push_back(a);
  }
  for (auto _ : state) {
    v.now += 0.1;
    auto intent = brain.think(v, &grid);
    auto path = grid.path(v.self.pos, intent.goal);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_BrainLook);

// A room of bot clients on the in-process hub, past the start countdown.
struct BotMatch {
  explicit BotMatch(int players) {
    for (int i = 0; i < players; ++i) {
      client::ClientContextDef def;
      def.homeDir = "/tmp/kop-bots-bench/" + std::to_string(i);
      def.nickname = bots::botNickname("B" + std::to_string(i));
      def.network = std::make_unique<net::RoomClient>(hub.createEndpoint());
      def.seed = static_cast<std::uint64_t>(i) + 1;
      def.content = client::gameContent();
      auto ctx = std::make_unique<client::ClientContext>(std::move(def));
      ctx->start();
      bots::BotPlayerDef b;
      b.seed = static_cast<std::uint64_t>(i) + 1;
      b.side = i % 2 == 0 ? rules::E_Team::ROBBER : rules::E_Team::POLICE;
      b.hostStartsAt = i == 0 ? players : 0;
      players_.push_back(std::make_unique<bots::BotPlayer>(*ctx, b));
      contexts.push_back(std::move(ctx));
    }
    // The menu's connection keeper waits for a sign-in; the bench connects as the test fixtures do.
    for (int i = 0; i < 60; ++i) frame();
    for (auto& c : contexts)
      if (c->net().state() == net::ClientState::Disconnected) {
        const auto& st = c->settings();
        c->net().connect(st.appIds.empty() ? std::string("kopratu") : st.appIds.front(), st.defaultRegion, st.version);
      }
    for (int i = 0; i < 120; ++i) frame();
    net::RoomOptions o;
    o.maxPlayers = players;
    o.isVisible = false;
    o.properties = {{"mapScene", std::string("Map01")}};
    contexts[0]->net().createRoom("BENCH", o);
    for (int i = 0; i < 120; ++i) frame();
    for (size_t i = 1; i < contexts.size(); ++i) contexts[i]->net().joinRoom("BENCH");
    for (int i = 0; i < 60 * 20; ++i) frame();  // sides taken, countdown, the match running
  }
  ~BotMatch() {
    players_.clear();
    contexts.clear();
  }
  // `timed` runs instead of the first bot's frame, so a benchmark can time it alone.
  void frame(const std::function<void()>& timed = {}) {
    now += 1.0 / 60;
    hub.advance(now);
    for (size_t i = 0; i < players_.size(); ++i) {
      if (i == 0 && timed)
        timed();
      else
        players_[i]->frame();
    }
    for (auto& c : contexts) c->frame(1.f / 60);
    for (auto& c : contexts)
      if (c->net().inRoom() && c->sceneName() != "Map01" && !c->world().scenes().loadPending()) c->loadScene("Map01");
  }
  bool playing() {
    auto* gm = contexts[0]->controllers().get<match::GameManager>();
    return gm && gm->matchStarted();
  }
  net::LocalHub hub;
  std::vector<std::unique_ptr<client::ClientContext>> contexts;
  std::vector<std::unique_ptr<bots::BotPlayer>> players_;
  double now = 0;
};

void BM_PilotFrame(benchmark::State& state) {
  BotMatch m(6);
  if (!m.playing()) state.SkipWithError("the match did not start");
  // The first bot's frame alone is timed (manual time): the rest of the match's frame runs off the clock.
  auto& first = *m.players_[0];
  for (auto _ : state) {
    double took = 0;
    m.frame([&] {
      const auto t0 = std::chrono::steady_clock::now();
      first.frame();
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    state.SetIterationTime(took);
  }
}
BENCHMARK(BM_PilotFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BotMatchFrame(benchmark::State& state) {
  BotMatch m(static_cast<int>(state.range(0)));
  if (!m.playing()) state.SkipWithError("the match did not start");
  for (auto _ : state) m.frame();
  state.counters["us_per_bot_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_BotMatchFrame)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
