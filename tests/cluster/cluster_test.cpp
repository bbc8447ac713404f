// Several room-server nodes that players see as one lobby: the real ENet servers on loopback, each with
// its directory entry on a Redis of the test's own, and RoomClients over UDP that enter through any node.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include "cluster/redis_directory.h"
#include "net/service/enet_transport.h"
#include "netservice/harness.h"
#include "support/database_servers.h"

namespace kop::cluster {
namespace {

using net::test::TestClient;
using Clock = std::chrono::steady_clock;

uint16_t freeUdpPort() {
  net::ensureEnetInitialised();
  ENetAddress any{ENET_HOST_ANY, 0};
  ENetHost* probe = enet_host_create(&any, 1, 1, 0, 0);
  uint16_t port = probe ? probe->address.port : 0;
  if (probe) enet_host_destroy(probe);
  return port;
}

std::string serverBinary() { return std::string(KOP_BINARY_DIR) + "/server/kopratu-server"; }

const net::RoomListEntry* listed(const TestClient& c, const std::string& name) {
  for (const auto& e : c.net->roomList())
    if (e.name == name) {
      static net::RoomListEntry copy;
      copy = e;
      return &copy;
    }
  return nullptr;
}

bool sawRemoved(const TestClient& c, const std::string& name) {
  for (const auto& update : c.rec.roomLists)
    for (const auto& e : update)
      if (e.name == name && e.removed) return true;
  return false;
}

class ClusterTest : public ::testing::Test {
 protected:
  struct Node {
    std::shared_ptr<RedisDirectory> directory;
    std::unique_ptr<net::EnetServer> server;
    uint16_t port = 0;
  };

  void SetUp() override {
    if (!redis_.installed()) GTEST_SKIP() << redis_.skipReason();
    ASSERT_TRUE(redis_.available()) << redis_.skipReason();
  }
  void TearDown() override {
    clients_.clear();
    for (auto& n : nodes_) {
      if (n->server) n->server->shutdown();
      if (n->directory) n->directory->stop();
    }
  }

  RedisDirectoryDef directoryDef(uint16_t port, double expiry = 5) {
    RedisDirectoryDef def;
    def.redis = *parseRedisUrl(redis_.url());
    def.advertise = {"127.0.0.1", port};
    def.expirySeconds = expiry;
    def.heartbeatSeconds = expiry / 3;
    def.logger = quiet_;
    return def;
  }

  Node& addNode(net::ServiceSettings service = {}) {
    auto node = std::make_unique<Node>();
    node->port = freeUdpPort();
    auto def = directoryDef(node->port);
    def.maxRooms = service.maxRooms;  // as cluster_node.cpp wires it
    node->directory = std::make_shared<RedisDirectory>(def);
    EXPECT_TRUE(node->directory->start());
    service.cluster = node->directory;
    net::EnetServerDef serverDef;
    serverDef.port = node->port;
    serverDef.service = std::move(service);
    serverDef.logger = quiet_;
    node->server = std::make_unique<net::EnetServer>(serverDef);
    EXPECT_TRUE(node->server->start());
    nodes_.push_back(std::move(node));
    return *nodes_.back();
  }

  TestClient& client(uint16_t port, double timeout = 10) {
    auto c = std::make_unique<TestClient>();
    net::EnetClientDef def;
    def.port = port;
    net::RoomClientDef cdef;
    cdef.logger = quiet_;
    cdef.clientTimeout = timeout;
    c->net = std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(def), cdef);
    c->net->addListener(&c->rec);
    clients_.push_back(std::move(c));
    return *clients_.back();
  }
  TestClient& connected(Node& node) {
    TestClient& c = client(node.port);
    c->connect("app", "eu", "1.0");
    EXPECT_TRUE(pumpUntil([&] { return c->isConnected(); }));
    return c;
  }

  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  bool pumpUntil(const std::function<bool()>& done, double limit = 10) {
    double end = now() + limit;
    while (!done()) {
      if (now() > end) return false;
      for (auto& n : nodes_) n->server->poll(0);
      for (auto& c : clients_) c->net->service(now());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  kop::test::RedisInstance redis_;
  std::shared_ptr<spdlog::logger> quiet_ = std::make_shared<spdlog::logger>("cluster-test");
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<std::unique_ptr<TestClient>> clients_;
  Clock::time_point start_ = Clock::now();
};

TEST_F(ClusterTest, ARoomMadeOnOneNodeIsListedAndJoinedFromAnotherAndLeavesTheListWhenItCloses) {
  Node& a = addNode();
  Node& b = addNode();
  TestClient& host = connected(a);
  net::RoomOptions options;
  options.maxPlayers = 4;
  options.properties = {{"map", std::string("Map01")}, {"secret", 7}};
  options.lobbyKeys = {"map"};
  ASSERT_TRUE(host->createRoom("CL01", options));
  ASSERT_TRUE(pumpUntil([&] { return host->inRoom(); }));
  EXPECT_EQ(a.server->stats().rooms, 1u) << "equal loads: the room stays on the node asked";

  TestClient& watcher = connected(b);
  ASSERT_TRUE(watcher->joinLobby());
  ASSERT_TRUE(pumpUntil([&] { return listed(watcher, "CL01") != nullptr; }));
  auto entry = *listed(watcher, "CL01");
  EXPECT_EQ(entry.playerCount, 1);
  EXPECT_EQ(entry.maxPlayers, 4);
  EXPECT_EQ(entry.properties, (net::Properties{{"map", std::string("Map01")}})) << "only the lobby-listed keys";

  TestClient& guest = connected(b);
  ASSERT_TRUE(guest->joinRoom("CL01"));
  ASSERT_TRUE(pumpUntil([&] { return guest->inRoom() && host->players().size() == 2; }));
  EXPECT_EQ(guest->currentRoom()->name, "CL01");
  EXPECT_EQ(guest.rec.log, (std::vector<std::string>{"master", "joined"})) << "the move to the other node is unseen";
  EXPECT_TRUE(guest.rec.disconnects.empty());
  ASSERT_TRUE(pumpUntil([&] { return listed(watcher, "CL01") && listed(watcher, "CL01")->playerCount == 2; }));

  ASSERT_TRUE(guest->leaveRoom());
  ASSERT_TRUE(host->leaveRoom());
  ASSERT_TRUE(pumpUntil([&] { return sawRemoved(watcher, "CL01"); }));
  EXPECT_EQ(listed(watcher, "CL01"), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return guest->state() == net::ClientState::OnMaster; }));
  ASSERT_TRUE(guest->joinRoom("CL01"));  // gone everywhere now
  ASSERT_TRUE(pumpUntil([&] { return !guest.rec.failures.empty(); }));
  EXPECT_EQ(guest.rec.failures.back().first, net::JoinError::RoomNotFound);
}

TEST_F(ClusterTest, RandomJoinsFindRoomsOnOtherNodesAndNewRoomsGoToTheLeastLoadedNode) {
  Node& a = addNode();
  Node& b = addNode();
  TestClient& host = connected(a);
  ASSERT_TRUE(host->createRoom("CL02", {}));
  ASSERT_TRUE(pumpUntil([&] { return host->inRoom(); }));

  TestClient& seeker = connected(b);
  ASSERT_TRUE(pumpUntil([&] { return !b.directory->remoteRooms("app", "eu").empty(); }));
  ASSERT_TRUE(seeker->joinRandomRoom());
  ASSERT_TRUE(pumpUntil([&] { return seeker->inRoom(); }));
  EXPECT_EQ(seeker->currentRoom()->name, "CL02");

  // Node a now holds every player; b none. A room asked of a is made on b.
  TestClient& creator = connected(a);
  ASSERT_TRUE(pumpUntil([&] { return a.directory->placement(false).has_value(); }));
  ASSERT_TRUE(creator->createRoom("CL03", {}));
  ASSERT_TRUE(pumpUntil([&] { return creator->inRoom(); }));
  EXPECT_EQ(b.server->stats().rooms, 1u);
  EXPECT_EQ(a.server->stats().rooms, 1u);
  EXPECT_EQ(creator.rec.log, (std::vector<std::string>{"master", "created", "joined"}));

  // A name is one room in the whole cluster.
  TestClient& copycat = connected(b);
  ASSERT_TRUE(copycat->createRoom("CL02", {}));
  ASSERT_TRUE(pumpUntil([&] { return !copycat.rec.failures.empty(); }));
  EXPECT_EQ(copycat.rec.failures.back().first, net::JoinError::NameTaken);
}

TEST_F(ClusterTest, AFullNodePlacesANewRoomOnANodeWithRoomAndRefusesOnlyWhenNoneHasRoom) {
  net::ServiceSettings oneRoom;
  oneRoom.maxRooms = 1;
  Node& a = addNode(oneRoom);
  Node& b = addNode(oneRoom);
  for (int i = 0; i < 3; ++i) connected(b);  // b is the busier node: only a's full house sends rooms there
  TestClient& host = connected(a);
  ASSERT_TRUE(pumpUntil([&] { return a.directory->remoteUsers("app") == 3; }));
  ASSERT_TRUE(host->createRoom("CL05", {}));
  ASSERT_TRUE(pumpUntil([&] { return host->inRoom(); }));
  ASSERT_EQ(a.server->stats().rooms, 1u);

  TestClient& creator = connected(a);
  ASSERT_TRUE(creator->createRoom("CL06", {}));
  ASSERT_TRUE(pumpUntil([&] { return creator->inRoom(); }));
  EXPECT_EQ(creator->currentRoom()->name, "CL06");
  EXPECT_EQ(b.server->stats().rooms, 1u);
  EXPECT_EQ(creator.rec.log, (std::vector<std::string>{"master", "created", "joined"}));

  // Both full now: a create through either node is refused as a lone server refuses it.
  ASSERT_TRUE(pumpUntil([&] { return !a.directory->placement(true) && !b.directory->placement(true); }));
  TestClient& late = connected(a);
  TestClient& lateOnB = connected(b);
  ASSERT_TRUE(late->createRoom("CL07", {}));
  ASSERT_TRUE(lateOnB->createRoom("CL08", {}));
  ASSERT_TRUE(pumpUntil([&] { return !late.rec.failures.empty() && !lateOnB.rec.failures.empty(); }));
  EXPECT_EQ(late.rec.failures.back().first, net::JoinError::ServerFull);
  EXPECT_EQ(lateOnB.rec.failures.back().first, net::JoinError::ServerFull);

  // A room closing on b makes room there again.
  ASSERT_TRUE(creator->leaveRoom());
  ASSERT_TRUE(pumpUntil([&] { return a.directory->placement(true).has_value(); }));
  ASSERT_TRUE(pumpUntil([&] { return late->state() == net::ClientState::OnMaster; }));
  ASSERT_TRUE(late->createRoom("CL07", {}));
  ASSERT_TRUE(pumpUntil([&] { return late->inRoom(); }));
  EXPECT_EQ(b.server->stats().rooms, 1u);
  EXPECT_EQ(a.server->stats().rooms, 1u);
}

TEST_F(ClusterTest, TheConcurrentUserLimitOfAnApplicationIdHoldsForTheWholeCluster) {
  net::ServiceSettings limited;
  limited.ccuLimits = {{"app", 2}};
  Node& a = addNode(limited);
  Node& b = addNode(limited);
  connected(a);
  connected(b);
  ASSERT_TRUE(pumpUntil([&] { return a.directory->remoteUsers("app") == 1 && b.directory->remoteUsers("app") == 1; }));
  TestClient& third = client(a.port);
  third->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return !third.rec.disconnects.empty(); }));
  EXPECT_EQ(third.rec.disconnects.front(), net::DisconnectCause::MaxCcuReached);
  TestClient& otherApp = client(b.port);
  otherApp->connect("app-2", "eu", "1.0");
  EXPECT_TRUE(pumpUntil([&] { return otherApp->isConnected(); })) << "each application id has its own count";
}

TEST_F(ClusterTest, ANodeKilledWithoutWarningLeavesTheListWithinItsExpiry) {
  ASSERT_TRUE(std::filesystem::exists(serverBinary())) << "kopratu-server is built with the tests";
  Node& b = addNode();
  const uint16_t port = freeUdpPort();
  auto dir = kop::test::freshTempFolder("cluster_node");
  const std::string log = (dir / "node.log").string();
  setenv("KOPRATU_CLUSTER_EXPIRY", "2", 1);  // the child reads it at start
  setenv("KOPRATU_WORKERS", "1", 1);
  pid_t node =
      kop::test::spawnLogged({serverBinary(), "--port", std::to_string(port), "--data", (dir / "data").string(),
                              "--no-http", "--voice-port", "0", "--cluster", redis_.url()},
                             log);
  unsetenv("KOPRATU_CLUSTER_EXPIRY");
  unsetenv("KOPRATU_WORKERS");
  ASSERT_GT(node, 0);

  TestClient& host = client(port, 2.0);
  host->connect("app", "eu", "1.0");
  ASSERT_TRUE(pumpUntil([&] { return host->isConnected(); })) << kop::test::fileText(log);
  ASSERT_TRUE(host->createRoom("CL04", {}));
  ASSERT_TRUE(pumpUntil([&] { return host->inRoom(); }));
  TestClient& watcher = connected(b);
  ASSERT_TRUE(watcher->joinLobby());
  ASSERT_TRUE(pumpUntil([&] { return listed(watcher, "CL04") != nullptr; }));

  ::kill(node, SIGKILL);
  ::waitpid(node, nullptr, 0);
  const double killedAt = now();
  ASSERT_TRUE(pumpUntil([&] { return sawRemoved(watcher, "CL04"); }, 15));
  EXPECT_LT(now() - killedAt, 2.0 + 1.0) << "the expiry, and a sync";
  ASSERT_TRUE(pumpUntil([&] { return !host.rec.disconnects.empty(); }));
  EXPECT_EQ(host.rec.disconnects.front(), net::DisconnectCause::ClientTimeout) << "as when a lone server dies";
  std::filesystem::remove_all(dir);
}

TEST(RedisAddresses, OnlyAHostAndAPortAndNoCredentialsInTheAddress) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"redis://10.0.0.5:6380", true, "10.0.0.5", 6380},
      {"redis://redis.internal", true, "redis.internal", 6379},
      {"redis://127.0.0.1:6379/0", true, "127.0.0.1", 6379},
      {"redis://user:secret@10.0.0.5:6379", false, "", 0},  // the password goes in KOPRATU_CLUSTER_PASSWORD
      {"redis://10.0.0.5:0", false, "", 0},
      {"redis://10.0.0.5:99999", false, "", 0},
      {"redis://:6379", false, "", 0},
      {"http://10.0.0.5:6379", false, "", 0},
  };
  for (const auto& c : cases) {
    auto a = parseRedisUrl(c.url);
    ASSERT_EQ(a.has_value(), c.ok) << c.url;
    if (!a) continue;
    EXPECT_EQ(a->host, c.host) << c.url;
    EXPECT_EQ(a->port, c.port) << c.url;
  }
}

TEST(RedisPassword, ANodeJoinsAGuardedRedisOnlyWithItsPassword) {
  kop::test::RedisInstance guarded("cluster-pass-for-tests");
  if (!guarded.installed()) GTEST_SKIP() << guarded.skipReason();
  ASSERT_TRUE(guarded.available()) << guarded.skipReason();
  auto quiet = std::make_shared<spdlog::logger>("cluster-test");
  for (const char* password : {"", "wrong"}) {
    RedisDirectoryDef def;
    def.redis = *parseRedisUrl(guarded.url());
    def.redis.password = password;
    def.advertise = {"127.0.0.1", 1};
    def.logger = quiet;
    RedisDirectory directory(def);
    EXPECT_FALSE(directory.start()) << "password '" << password << "'";
  }
  RedisDirectoryDef def;
  def.redis = *parseRedisUrl(guarded.url());
  def.redis.password = "cluster-pass-for-tests";
  def.advertise = {"127.0.0.1", 1};
  def.logger = quiet;
  RedisDirectory directory(def);
  EXPECT_TRUE(directory.start());
}

}  // namespace
}  // namespace kop::cluster
