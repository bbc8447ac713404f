// The room service on four workers: clients spread over the workers' sockets, and a room whose players sit on
// different workers keeps the service's promises (one order of via-server calls for all, streams, master
// switch on leave).
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include <thread>

#include "harness.h"
#include "net/service/enet_workers.h"

namespace kop::net::test {
namespace {

using Clock = std::chrono::steady_clock;

class EnetWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    EnetServerDef def;
    def.port = 0;
    def.logger = std::make_shared<spdlog::logger>("workers");
    server = std::make_unique<EnetWorkerServer>(def, 4);
    ASSERT_TRUE(server->start());
    thread = std::thread([this] { server->run(stop); });
  }
  void TearDown() override {
    clients.clear();
    stop = true;
    if (thread.joinable()) thread.join();
  }
  TestClient& add() {
    auto c = std::make_unique<TestClient>();
    EnetClientDef def;
    def.port = server->port();
    c->net = std::make_unique<RoomClient>(std::make_unique<EnetClientTransport>(def));
    c->net->addListener(&c->rec);
    clients.push_back(std::move(c));
    return *clients.back();
  }
  double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  bool pumpUntil(const std::function<bool()>& done, double limit = 20.0) {
    double end = now() + limit;
    while (!done()) {
      if (now() > end) return false;
      for (auto& c : clients) c->net->service(now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<EnetWorkerServer> server;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::unique_ptr<TestClient>> clients;
  Clock::time_point start = Clock::now();
};

TEST_F(EnetWorkers, ARoomAcrossWorkersKeepsOneOrderOfViaServerCallsAndItsStreams) {
  constexpr int kRooms = 2, kPerRoom = 6;
  for (int i = 0; i < kRooms * kPerRoom; ++i) add()->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil(
      [&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->net->isConnected(); }); }));
  auto peers = server->peersPerWorker();
  EXPECT_GE(std::count_if(peers.begin(), peers.end(), [](size_t n) { return n > 0; }), 2)
      << "twelve clients all on one of four workers";
  auto member = [&](int room, int i) -> TestClient& { return *clients[size_t(room * kPerRoom + i)]; };
  for (int r = 0; r < kRooms; ++r) {
    std::string name = "WORK" + std::to_string(r);
    ASSERT_TRUE(member(r, 0)->createRoom(name, {}));
    ASSERT_TRUE(pumpUntil([&] { return member(r, 0)->inRoom(); }));
    for (int i = 1; i < kPerRoom; ++i) ASSERT_TRUE(member(r, i)->joinRoom(name));
  }
  ASSERT_TRUE(pumpUntil([&] {
    return std::all_of(clients.begin(), clients.end(),
                       [](auto& c) { return c->net->inRoom() && c->net->players().size() == kPerRoom; });
  }));

  // Every member of both rooms fires via-server calls at once; each room's members see one order.
  for (int round = 0; round < 5; ++round)
    for (int r = 0; r < kRooms; ++r)
      for (int i = 0; i < kPerRoom; ++i)
        member(r, i)->rpc(1, "Tick", RpcTarget::AllViaServer, {int32_t(r * 100 + i * 10 + round)});
  const size_t calls = 5 * kPerRoom;
  ASSERT_TRUE(pumpUntil([&] {
    return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return c->rec.rpcs.size() >= calls; });
  }));
  for (int r = 0; r < kRooms; ++r) {
    auto order = [&](TestClient& c) {
      std::vector<int32_t> v;
      for (const RpcCall& call : c.rec.rpcs) v.push_back(std::get<int32_t>(call.args.at(0)));
      return v;
    };
    std::vector<int32_t> first = order(member(r, 0));
    ASSERT_EQ(first.size(), calls);
    for (int32_t v : first) EXPECT_EQ(v / 100, r) << "a call of another room";
    for (int i = 1; i < kPerRoom; ++i) EXPECT_EQ(order(member(r, i)), first) << "room " << r << " member " << i;
  }

  // A stream crosses workers too, and only within its room.
  int avatar = member(0, 0)->createObject("CharRobber", Vec3(), Vec3());
  ASSERT_TRUE(pumpUntil([&] {
    for (int i = 1; i < kPerRoom; ++i)
      if (!member(0, i)->object(avatar)) return false;
    return true;
  }));
  ASSERT_TRUE(pumpUntil([&] {
    member(0, 0)->sendStream(avatar, {Vec3(3, 4, 0)});  // a keyframe a second while it stays put
    for (int i = 1; i < kPerRoom; ++i)
      if (member(0, i).rec.streams.empty()) return false;
    return true;
  }));
  EXPECT_EQ(member(0, 3).rec.streams.back().values.at(0), Value(Vec3(3, 4, 0)));
  for (int i = 0; i < kPerRoom; ++i) EXPECT_TRUE(member(1, i).rec.streams.empty());

  // The master leaves; everyone left agrees on the next one.
  member(1, 0)->leaveRoom();
  ASSERT_TRUE(pumpUntil([&] {
    for (int i = 1; i < kPerRoom; ++i)
      if (member(1, i)->masterActor() != 2) return false;
    return true;
  }));
  EnetServerStats s = server->stats();
  EXPECT_EQ(s.rooms, 2u);
  EXPECT_EQ(s.peers, size_t(kRooms * kPerRoom));
  EXPECT_GT(s.datagramsOut, 0u);
}

}  // namespace
}  // namespace kop::net::test
