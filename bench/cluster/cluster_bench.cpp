// What cluster mode costs, on a Redis the benchmark starts (support/database_servers.h):
// - BM_DirectoryRoomUpdate: one room's change on node A until node B's directory has it (A's write, B's
//   read), with that many other rooms on A (B rereads A's rooms when A changed). The directory syncs
//   every millisecond here, so the figure is the work, not the 50 ms polling interval of a real node.
// - BM_Join/direct and BM_Join/redirected: a join by name from a client on the node holding the room, and
//   from one on another node (Redirect, a new connection, the join again). The difference is the extra
//   latency a redirected join adds (target <= 20 ms on loopback).
//
//   build/release/bench/cluster/cluster_bench
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cluster/redis_directory.h"
#include "net/service/enet_transport.h"
#include "net/service/room_client.h"
#include "support/database_servers.h"

namespace {

using namespace kop;
using Clock = std::chrono::steady_clock;

kop::test::RedisInstance& redis() {
  static auto* r = new kop::test::RedisInstance;  // one for the run, gone with the process
  return *r;
}

cluster::RedisDirectoryDef def(uint16_t port, double refresh) {
  cluster::RedisDirectoryDef d;
  d.redis = *cluster::parseRedisUrl(redis().url());
  d.advertise = {"127.0.0.1", port};
  d.refreshSeconds = refresh;
  d.logger = std::make_shared<spdlog::logger>("bench");
  return d;
}

void BM_DirectoryRoomUpdate(benchmark::State& state) {
  if (!redis().available()) return state.SkipWithError(redis().skipReason().c_str());
  static uint16_t nextPort = 20000;
  cluster::RedisDirectory a(def(nextPort++, 0.001)), b(def(nextPort++, 0.001));
  if (!a.start() || !b.start()) return state.SkipWithError("directory did not start");
  for (int i = 0; i < state.range(0); ++i)
    a.publishRoom("app", "eu", {"R" + std::to_string(i), 1, 10, true, false, {{"map", std::string("Map01")}}}, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int32_t players = 1;
  for (auto _ : state) {
    players = players % 9 + 1;
    const uint64_t before = b.generation();
    auto started = Clock::now();
    a.publishRoom("app", "eu", {"WATCHED", players, 10, true, false, {}}, true);
    while (b.generation() == before) std::this_thread::yield();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
  }
  a.stop();
  b.stop();
}
BENCHMARK(BM_DirectoryRoomUpdate)->Arg(0)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

uint16_t freeUdpPort() {
  net::ensureEnetInitialised();
  ENetAddress any{ENET_HOST_ANY, 0};
  ENetHost* probe = enet_host_create(&any, 1, 1, 0, 0);
  uint16_t port = probe ? probe->address.port : 0;
  if (probe) enet_host_destroy(probe);
  return port;
}

struct Node {
  std::shared_ptr<cluster::RedisDirectory> directory;
  std::unique_ptr<net::EnetServer> server;
  std::thread thread;
  uint16_t port = 0;
  std::atomic<bool> stop{false};
  ~Node() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (directory) directory->stop();
  }
};

void startNode(Node& n) {
  n.port = freeUdpPort();
  n.directory = std::make_shared<cluster::RedisDirectory>(def(n.port, 0.05));
  n.directory->start();
  net::EnetServerDef d;
  d.port = n.port;
  d.service.cluster = n.directory;
  d.service.maxPlayersPerRoom = 64;
  d.logger = std::make_shared<spdlog::logger>("bench");
  n.server = std::make_unique<net::EnetServer>(d);
  n.server->start();
  n.thread = std::thread([&n] { n.server->run(n.stop); });
}

std::unique_ptr<net::RoomClient> client(uint16_t port) {
  net::EnetClientDef d;
  d.port = port;
  net::RoomClientDef c;
  c.logger = std::make_shared<spdlog::logger>("bench");
  return std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(d), c);
}

// The clients' clock starts near zero, as a game's frame clock does.
double seconds() {
  static const auto start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool pumpUntil(net::RoomClient& c, const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end) return false;
    c.service(seconds());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void BM_Join(benchmark::State& state) {
  if (!redis().available()) return state.SkipWithError(redis().skipReason().c_str());
  const bool redirected = state.range(0) == 1;
  Node holder, other;
  startNode(holder);
  startNode(other);
  auto host = client(holder.port);
  host->connect("app", "eu", "1.0");
  pumpUntil(*host, [&] { return host->isConnected(); });
  net::RoomOptions options;
  options.maxPlayers = 64;
  host->createRoom("BENCHJOIN", options);
  pumpUntil(*host, [&] { return host->inRoom(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other node's directory has the room

  for (auto _ : state) {
    auto joiner = client(redirected ? other.port : holder.port);
    joiner->connect("app", "eu", "1.0");
    if (!pumpUntil(*joiner, [&] { return joiner->isConnected(); })) return state.SkipWithError("no connection");
    auto started = Clock::now();
    joiner->joinRoom("BENCHJOIN");
    if (!pumpUntil(*joiner, [&] { return joiner->inRoom(); })) return state.SkipWithError("no join");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    host->service(seconds());
  }
}
BENCHMARK(BM_Join)
    ->ArgName("redirected")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
