// The room service on two workers that own their rooms, behind the front, over real ENet on loopback: rooms
// land on both workers and each keeps its one order of via-server calls; a request that reaches the wrong
// worker (or the front) is redirected to the room's worker and succeeds; the lobby, room names and the user
// limit span the workers.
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
  void start(ServiceSettings service = {}) {
    EnetWorkersDef def;
    def.server.port = 0;
    def.server.service = std::move(service);
    def.server.logger = std::make_shared<spdlog::logger>("workers");
    def.workers = 2;
    server = std::make_unique<EnetWorkerServer>(def);
    ASSERT_TRUE(server->start());
    thread = std::thread([this] { server->run(stop); });
  }
  void TearDown() override {
    clients.clear();
    stop = true;
    if (thread.joinable()) thread.join();
  }
  // A client of the front, or of one worker's own port (as one that reached the wrong worker).
  TestClient& add(int worker = -1) {
    auto c = std::make_unique<TestClient>();
    EnetClientDef def;
    def.port = worker < 0 ? server->port() : server->workerPorts().at(size_t(worker));
    auto transport = std::make_unique<EnetClientTransport>(def);
    transports.push_back(transport.get());
    c->net = std::make_unique<RoomClient>(std::move(transport));
    c->net->addListener(&c->rec);
    clients.push_back(std::move(c));
    return *clients.back();
  }
  TestClient& connected(int worker = -1) {
    TestClient& c = add(worker);
    c->connect("app", "eu", "1.0");
    EXPECT_TRUE(pumpUntil([&] { return c->state() == ClientState::OnMaster; }));
    return c;
  }
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  bool pumpUntil(const std::function<bool()>& done, double limit = 20.0) {
    double end = now() + limit;
    while (!done()) {
      if (now() > end) return false;
      for (auto& c : clients) c->net->service(now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The rooms each worker holds, once its figures show `total` of them.
  std::vector<size_t> roomsPerWorker(size_t total) {
    std::vector<size_t> rooms;
    pumpUntil([&] {
      rooms.clear();
      size_t sum = 0;
      for (int i = 0; i < server->workerCount(); ++i) sum += rooms.emplace_back(server->loads()[size_t(i)].rooms);
      return sum == total;
    });
    return rooms;
  }

  std::unique_ptr<EnetWorkerServer> server;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::unique_ptr<TestClient>> clients;
  std::vector<EnetClientTransport*> transports;  // each client's, in order
  Clock::time_point start_ = Clock::now();
};

TEST_F(EnetWorkers, RoomsOnTwoWorkersEachKeepOneOrderOfViaServerCallsUnderAFlood) {
  start();
  constexpr int kRooms = 2, kPerRoom = 5, kRounds = 40;
  for (int i = 0; i < kRooms * kPerRoom; ++i) connected();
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
  EXPECT_EQ(roomsPerWorker(2), (std::vector<size_t>{1, 1})) << "the front placed both rooms on one worker";
  ASSERT_TRUE(pumpUntil([&] { return server->loads().back().peers == 0; })) << "players left on the front";

  // Every member of both rooms floods via-server calls at once; each room's members see one order, of their
  // own room's calls only.
  for (int round = 0; round < kRounds; ++round)
    for (int r = 0; r < kRooms; ++r)
      for (int i = 0; i < kPerRoom; ++i)
        member(r, i)->rpc(1, "Tick", RpcTarget::AllViaServer, {int32_t(r * 10000 + i * 100 + round)});
  const size_t calls = size_t(kRounds * kPerRoom);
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
    for (int32_t v : first) EXPECT_EQ(v / 10000, r) << "a call of another room";
    for (int i = 1; i < kPerRoom; ++i) EXPECT_EQ(order(member(r, i)), first) << "room " << r << " member " << i;
  }
  EnetServerStats s = server->stats();
  ASSERT_TRUE(pumpUntil([&] { return (s = server->stats()).rooms == 2 && s.peers == size_t(kRooms * kPerRoom); }));
  EXPECT_GT(s.datagramsOut, 0u);
}

TEST_F(EnetWorkers, RequestsOnTheWrongWorkerAreRedirectedAndTheLobbySpansBoth) {
  start();
  TestClient& host = connected(1);
  ASSERT_TRUE(host->createRoom("FAR", {}));
  ASSERT_TRUE(pumpUntil([&] { return host->inRoom(); }));
  ASSERT_EQ(roomsPerWorker(1), (std::vector<size_t>{0, 1}));

  // A client of worker 0 sees worker 1's room in its lobby, cannot take its name, and gets in by name and
  // at random.
  TestClient& browser = connected(0);
  ASSERT_TRUE(browser->joinLobby());
  ASSERT_TRUE(pumpUntil([&] {
    auto list = browser->roomList();
    return list.size() == 1 && list[0].name == "FAR";
  }));
  TestClient& copycat = connected(0);
  ASSERT_TRUE(copycat->createRoom("FAR", {}));
  ASSERT_TRUE(pumpUntil([&] { return !copycat.rec.failures.empty(); }));
  EXPECT_EQ(copycat.rec.failures[0].first, JoinError::NameTaken);

  ASSERT_TRUE(browser->joinRoom("FAR"));
  TestClient& lucky = connected(0);
  ASSERT_TRUE(lucky->joinRandomRoom());
  ASSERT_TRUE(pumpUntil([&] { return browser->inRoom() && lucky->inRoom() && host->players().size() == 3; }));
  EXPECT_EQ(browser->currentRoom()->name, "FAR");
  EXPECT_EQ(lucky->currentRoom()->name, "FAR");
  EXPECT_FALSE(browser.rec.saw("disconnected")) << "a redirect showed as a disconnect";
  EXPECT_TRUE(pumpUntil([&] { return server->loads()[1].peers == 3; }));
}

// The lobby's answer crosses the creation on the wire; the redirect that follows must still be followed.
TEST_F(EnetWorkers, ACreationSentBeforeTheLobbyAnsweredIsStillRedirected) {
  start();
  TestClient& c = connected();
  ASSERT_TRUE(c->joinLobby());
  ASSERT_TRUE(c->createRoom("EAGER", {}));
  ASSERT_TRUE(pumpUntil([&] { return c->inRoom(); }));
  EXPECT_EQ(c->currentRoom()->name, "EAGER");
}

TEST_F(EnetWorkers, TheUserLimitCountsEveryWorkersUsers) {
  ServiceSettings service;
  service.ccuLimits = {{"app", 3}};
  start(service);
  connected(0);
  connected(1);
  connected(-1);
  TestClient& fourth = add(1);
  fourth->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return !fourth.rec.disconnects.empty(); }));
  EXPECT_EQ(fourth.rec.disconnects[0], DisconnectCause::MaxCcuReached);
}

TEST_F(EnetWorkers, ARejoinThatLandsOnTheFrontIsSentToTheRoomsWorker) {
  ServiceSettings service;
  service.serverTimeout = 0.5;  // a client that falls silent is held for its rejoin within a second
  start(service);
  TestClient& master = connected();
  ASSERT_TRUE(master->createRoom("BACK", {}));
  ASSERT_TRUE(pumpUntil([&] { return master->inRoom(); }));
  TestClient& lost = connected();
  ASSERT_TRUE(lost->joinRoom("BACK"));
  ASSERT_TRUE(pumpUntil([&] { return lost->inRoom() && master->players().size() == 2; }));
  const int actor = lost->localActor();

  // The lost one stops answering until the server has given up on it; the master keeps going.
  auto silentUntil = now() + 1.5;
  while (now() < silentUntil) {
    master->service(now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(pumpUntil([&] { return lost->state() == ClientState::Disconnected && lost->canRejoin(); }));
  // It comes back through the front, which holds no rooms.
  transports[1]->retarget("127.0.0.1", server->port());
  lost->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return lost->state() == ClientState::OnMaster; }));
  ASSERT_TRUE(lost->rejoinRoom());
  ASSERT_TRUE(pumpUntil([&] { return lost->inRoom(); }));
  EXPECT_EQ(lost->currentRoom()->name, "BACK");
  EXPECT_EQ(lost->localActor(), actor);
  EXPECT_FALSE(master.rec.saw("player-left " + std::to_string(actor)));
}

}  // namespace
}  // namespace kop::net::test
