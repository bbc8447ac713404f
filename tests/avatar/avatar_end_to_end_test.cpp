// Clients over the real ENet transport to a room server on a loopback port (served in a thread).
#include <gtest/gtest.h>

#include "avatar/avatar_calls.h"

#include <spdlog/spdlog.h>
#include <atomic>
#include <chrono>
#include <thread>

#include "avatar/player_collision_net.h"
#include "avatar/robber_net.h"
#include "avatar_cluster.h"
#include "net/service/enet_transport.h"
#include "net/service/stream_state.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

class AvatarEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    net::EnetServerDef def;
    def.port = 0;  // any free port
    def.logger = std::make_shared<spdlog::logger>("e2e-server");
    server = std::make_unique<net::EnetServer>(def);
    ASSERT_TRUE(server->start());
    thread = std::thread([this] { server->run(stop); });
    const uint16_t port = server->port();
    cluster = std::make_unique<AvatarCluster>();
    cluster->makeNetwork = [port] {
      net::EnetClientDef c;
      c.port = port;
      return std::make_unique<net::RoomClient>(std::make_unique<net::EnetClientTransport>(c));
    };
    // Game time runs about four times faster than the wall clock: quick, and the packets still cross UDP.
    cluster->betweenFrames = [] { std::this_thread::sleep_for(std::chrono::milliseconds(4)); };
  }
  void TearDown() override {
    cluster.reset();
    stop = true;
    if (thread.joinable()) thread.join();
  }

  std::unique_ptr<net::EnetServer> server;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::unique_ptr<AvatarCluster> cluster;
};

TEST_F(AvatarEndToEnd, AvatarCreatedOnOneClientWalksAndFallsOnTheOther) {
  auto& a = cluster->add("ALICE");
  auto& b = cluster->add("BOB");
  ASSERT_TRUE(cluster->create(a));
  ASSERT_TRUE(cluster->join(b));
  auto* alice = cluster->spawn(a, E_Team::ROBBER);
  ASSERT_NE(alice, nullptr);
  auto* aliceOnBob = cluster->copyOn(b, *alice);
  ASSERT_NE(aliceOnBob, nullptr);
  EXPECT_EQ(aliceOnBob->gameObject().tag(), "Robber");

  a.world().input().setAxis("Vertical", -1);
  cluster->run(0.5);
  a.world().input().setAxis("Vertical", 0);
  const Vec3 stoppedAt = alice->gameObject().position();
  // Where the owner stopped, within the wire's grid for positions.
  EXPECT_TRUE(cluster->until(
      [&] { return (aliceOnBob->gameObject().position() - stoppedAt).length() < net::stream::kCoarseGrid; }, 3));

  // BOB's officer stands right there (a fall comes from someone with something near the avatar).
  auto* officer = cluster->spawn(b, E_Team::POLICE);
  ASSERT_NE(officer, nullptr);
  officer->gameObject().setPosition(aliceOnBob->gameObject().position() + Vec3{0.5f, 0, 0});
  ASSERT_NE(cluster->copyOn(a, *officer), nullptr);
  cluster->run(0.5);
  aliceOnBob->view()->rpc(calls::kPlayerFall, net::RpcTarget::All, 1.0f);
  EXPECT_TRUE(cluster->until([&] { return test::fieldsOf(*alice)["isFalling"].get<bool>(); }, 3));
  EXPECT_TRUE(cluster->until([&] { return !test::fieldsOf(*alice)["isFalling"].get<bool>(); }, 3));
}

TEST_F(AvatarEndToEnd, CaughtRobberIsJailedEverywhereAndAFellowRobberFreesItThroughTheBars) {
  auto& a = cluster->add("ALICE");
  auto& b = cluster->add("BOB");
  auto& c = cluster->add("CAROL");
  ASSERT_TRUE(cluster->create(a));
  ASSERT_TRUE(cluster->join(b));
  ASSERT_TRUE(cluster->join(c));
  ASSERT_NE(cluster->take(a, E_Team::POLICE), nullptr);
  ASSERT_NE(cluster->take(b, E_Team::ROBBER), nullptr);
  ASSERT_NE(cluster->take(c, E_Team::ROBBER), nullptr);
  ASSERT_TRUE(cluster->startMatch(a));
  cluster->run(0.3);

  const Vec3 street{12, -14.5f, 0};
  ASSERT_TRUE(cluster->place(a, street + Vec3{8, 0, 0}));
  ASSERT_TRUE(cluster->place(b, street));
  AvatarCluster::avatarOf(a, a)->setPosition(street);
  auto jailed = [&] {
    return cluster->everywhere<RobberNet>(b, [](RobberNet& r) { return r.isCaught && r.inPrison; });
  };
  ASSERT_TRUE(cluster->until(jailed, 5));

  // Pressed against the bottom bars from both sides (Map01's jail floor ends at y = -27.375).
  ASSERT_TRUE(cluster->place(a, street + Vec3{8, 0, 0}));
  ASSERT_TRUE(cluster->place(b, {37.5f, -26.365f, 0}));
  ASSERT_TRUE(cluster->place(c, {37.5f, -27.835f, 0}));
  ASSERT_TRUE(cluster->until([&] { return AvatarCluster::part<PlayerCollisionNet>(b, b)->escaping(); }, 2));
  ASSERT_TRUE(cluster->until(
      [&] { return cluster->everywhere<RobberNet>(b, [](RobberNet& r) { return !r.isCaught && !r.inPrison; }); }, 5));
  EXPECT_LT((AvatarCluster::avatarOf(b, b)->position() - Vec3{37.5f, -27.835f, 0}).length(), 0.01f);
}

}  // namespace
}  // namespace kop::avatar
