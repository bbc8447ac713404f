// The real transport: the ENet server in a thread on a loopback port, RoomClients over UDP.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <spdlog/spdlog.h>
#include <thread>

#include "harness.h"
#include "net/service/enet_transport.h"

namespace kop::net::test {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the server on its own thread while the test thread pumps the clients in real time. The two
// sides meet only through UDP and the stop flag, apart from reading the port.
class EnetEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    EnetServerDef def;
    def.port = 0;  // any free port
    def.logger = std::make_shared<spdlog::logger>("e2e");
    server = std::make_unique<EnetServer>(def);
    ASSERT_TRUE(server->start());
    // Port 0 asks the system to choose, so the real number is known only after start(); add()
    // reads it from here.
    ASSERT_NE(server->port(), 0);
    thread = std::thread([this] { server->run(stop); });
  }
  void TearDown() override {
    // Clients go first, while the server is still running. The thread must be joined before the
    // fixture's members are destroyed, since it uses both server and stop. The joinable() check
    // covers a SetUp that failed before the thread began.
    clients.clear();
    stop = true;
    if (thread.joinable()) thread.join();
  }

  // Makes a client aimed at the server but does not connect it. The reference stays valid when
  // more clients are added, because the vector holds pointers.
  TestClient& add() {
    auto c = std::make_unique<TestClient>();
    EnetClientDef def;
    def.port = server->port();
    c->net = std::make_unique<RoomClient>(std::make_unique<EnetClientTransport>(def));
    c->net->addListener(&c->rec);
    clients.push_back(std::move(c));
    return *clients.back();
  }
  // Seconds since the fixture was built, on a clock that never runs backwards. Clients and the
  // stream timer share it.
  double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
  // Pumps every client (and `each`, if given) in real time until `done` or the limit.
  bool pumpUntil(const std::function<bool()>& done, double limit = 20.0, const std::function<void()>& each = {}) {
    double end = now() + limit;
    // The condition is tested before any pumping, so one that already holds returns true without
    // servicing a client.
    while (!done()) {
      if (now() > end) return false;
      for (auto& c : clients) c->net->service(now());
      if (each) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::unique_ptr<EnetServer> server;
  // Atomic because the test thread sets it while the server thread reads it.
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<std::unique_ptr<TestClient>> clients;
  Clock::time_point start = Clock::now();
};

TEST_F(EnetEndToEnd, OneClientStreamsPositionsTheOtherReceivesThemAndAGarbagePeerIsDropped) {
  TestClient& a = add();
  TestClient& b = add();
  a->connect("app", "eu", "1.0");
  b->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return a->isConnected() && b->isConnected(); }));
  ASSERT_TRUE(a->createRoom("E2E01", {}));
  ASSERT_TRUE(pumpUntil([&] { return a->inRoom(); }));
  ASSERT_TRUE(b->joinRoom("E2E01"));
  // Waits for both views of the room: b being inside does not yet mean that a has heard of it.
  ASSERT_TRUE(pumpUntil([&] { return b->inRoom() && a->players().size() == 2; }));
  int avatar = a->createObject("CharRobber", Vec3(), Vec3());
  ASSERT_TRUE(pumpUntil([&] { return b->object(avatar) != nullptr; }));

  // Stream at the game's rate until the receiver has a good run of packets.
  float x = 0;
  double nextSend = 0;
  // Sends at most once per 0.05 s however often it is called. nextSend starts at 0, so the first
  // call sends at once. The positions run (1, 2, 0), (2, 4, 0) and so on, which makes each packet
  // recognisable by its x.
  auto streamOnce = [&] {
    if (now() < nextSend) return;
    nextSend = now() + 0.05;
    x += 1;
    a->sendStream(avatar, {Vec3(x, 2 * x, 0), Vec3(1, 1, 1)});
  };
  ASSERT_TRUE(pumpUntil([&] { return b.rec.streams.size() >= 5; }, 20.0, streamOnce));
  for (size_t i = 1; i < b.rec.streams.size(); ++i) {
    // Two packets may share a server time, but x must strictly grow. A lost packet passes this
    // check; a repeated or reordered one does not.
    EXPECT_GE(b.rec.streams[i].serverTime, b.rec.streams[i - 1].serverTime);
    EXPECT_GT(std::get<Vec3>(b.rec.streams[i].values[0]).x, std::get<Vec3>(b.rec.streams[i - 1].values[0]).x);
  }
  // The creator of the room, a, is expected to be actor 1.
  EXPECT_EQ(b.rec.streams.back().senderActor, 1);
  EXPECT_GT(b->serverTime(), 0);

  // A raw UDP peer that speaks garbage.
  ASSERT_TRUE(ensureEnetInitialised());
  // A null address makes this a client-only host; it has one peer, two channels and no bandwidth
  // limits.
  ENetHost* rogue = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(rogue, nullptr);
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = server->port();
  ENetPeer* peer = enet_host_connect(rogue, &address, 2, 0);
  bool connected = false, dropped = false;
  enet_uint32 dropData = 0;
  // Drains the waiting events without blocking, since the time-out is 0, and keeps a's stream
  // going meanwhile. Received packets belong to the receiver and have to be destroyed here.
  auto rogueService = [&] {
    ENetEvent e;
    while (enet_host_service(rogue, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) {
        connected = true;
        const uint8_t junk[] = {0xde, 0xad, 0xbe, 0xef, 0x00};
        enet_peer_send(peer, 0, enet_packet_create(junk, sizeof junk, ENET_PACKET_FLAG_RELIABLE));
      }
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        dropped = true;
        dropData = e.data;
      }
    }
    enet_host_flush(rogue);
    streamOnce();
  };
  EXPECT_TRUE(pumpUntil([&] { return dropped; }, 20.0, rogueService));
  EXPECT_TRUE(connected);
  // The cause travels as its enum value plus one, so a cause numbered 0 arrives as 1 and differs
  // from the 0 ENet reports when no data was given.
  EXPECT_EQ(dropData, enet_uint32(DisconnectCause::DisconnectByServerLogic) + 1) << "the cause travels with it";
  enet_host_destroy(rogue);

  // The two players keep playing.
  size_t before = b.rec.streams.size();
  // Counts from the size taken just above, so packets received before the rogue was dropped cannot
  // satisfy the wait.
  ASSERT_TRUE(pumpUntil([&] { return b.rec.streams.size() >= before + 3; }, 20.0, streamOnce));
  // AllViaServer includes the sender, so the call must show up in b's own record as well as in
  // a's.
  b->rpc(1, "NotifyPlayerEnter", RpcTarget::AllViaServer, {std::string("BO")});
  ASSERT_TRUE(pumpUntil([&] { return !a.rec.rpcs.empty() && !b.rec.rpcs.empty(); }));
  EXPECT_EQ(a.rec.rpcs[0].args, ValueList{std::string("BO")});
  EXPECT_TRUE(a.rec.disconnects.empty());
  EXPECT_TRUE(b.rec.disconnects.empty());
  EXPECT_GE(b->pingMs(), 0);

  // Leaving over ENet: the other side sees it and the avatar goes.
  a->leaveRoom();
  // The text must match the line Recorder::onPlayerLeft writes, with a's actor number 1.
  ASSERT_TRUE(pumpUntil([&] { return b.rec.saw("player-left 1"); }));
  EXPECT_EQ(b->object(avatar), nullptr);
  EXPECT_TRUE(b->isMasterClient());
}

TEST_F(EnetEndToEnd, AnUnreachableServerIsAConnectFailure) {
  EnetClientDef def;
  def.port = 1;  // nothing listens there
  // A short connect time-out makes the attempt fail well inside the 10 s limit below.
  def.connectTimeoutMs = 300;
  // Built by hand because add() always aims at the fixture's server. It still has to go into
  // clients, or pumpUntil() would not service it.
  auto c = std::make_unique<TestClient>();
  c->net = std::make_unique<RoomClient>(std::make_unique<EnetClientTransport>(def));
  c->net->addListener(&c->rec);
  clients.push_back(std::move(c));
  TestClient& t = *clients.back();
  t->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return !t.rec.disconnects.empty(); }, 10.0));
  EXPECT_EQ(t.rec.disconnects[0], DisconnectCause::ConnectFailed);
}

}  // namespace
}  // namespace kop::net::test
