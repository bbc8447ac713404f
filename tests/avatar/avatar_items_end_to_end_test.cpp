// Items between clients over the real ENet transport to a room server on a loopback port: a banana dropped
// by one player trips another and both clients agree on the fall; a flashbang blinds the players in its area
// only.
#include <gtest/gtest.h>

#include <spdlog/spdlog.h>
#include <atomic>
#include <chrono>
#include <thread>

#include "items_fixture.h"
#include "net/service/enet_transport.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;
using test::ItemsMatch;
using test::kStreet;

// Each test runs its clients in the test thread while a room server runs in a second thread, so
// every call between clients crosses a UDP socket. SetUp starts the server before the clients
// connect and then enters a match through the items helper. The tests place avatars, use an item
// and wait until the victim's own client, then the other clients' copies, show the result.
class AvatarItemsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    net::EnetServerDef def;
    // Port 0 lets the system pick a free port, so the real number can be read only after start().
    def.port = 0;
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
    // A 1/60 s frame passes in about 4 ms of real time, which still leaves the server thread time
    // to answer.
    cluster->betweenFrames = [] { std::this_thread::sleep_for(std::chrono::milliseconds(4)); };
    m = std::make_unique<ItemsMatch>(ItemsMatch{*cluster});
    ASSERT_NO_FATAL_FAILURE(m->enter());
  }
  // Clients go first, while the server still runs; the thread must be joined before the server it
  // uses is destroyed. It is not joinable if SetUp stopped before starting it.
  void TearDown() override {
    m.reset();
    cluster.reset();
    stop = true;
    if (thread.joinable()) thread.join();
  }

  std::unique_ptr<net::EnetServer> server;
  std::atomic<bool> stop{false};
  std::thread thread;
  std::unique_ptr<AvatarCluster> cluster;
  std::unique_ptr<ItemsMatch> m;
};

TEST_F(AvatarItemsEndToEnd, ABananaDroppedByOneClientTripsAnotherAndBothAgree) {
  auto& b = *m->b;
  auto& c = *m->c;
  ASSERT_TRUE(cluster->place(b, kStreet));
  m->face(b, 1);
  ASSERT_TRUE(m->give(b, "Banana"));
  ASSERT_TRUE(m->use(b));
  ASSERT_TRUE(cluster->until([&] { return ItemsMatch::count<Banana>(c) == 1; }));
  const Vec3 banana = AvatarCluster::avatarOf(b, b)->position() + Vec3{-2, 0, 0};
  // CAROL starts at BOB's x - 5 and walks right into the banana at x - 2.
  ASSERT_TRUE(cluster->place(c, banana + Vec3{-3, 0, 0}));
  c.world().input().setAxis("Horizontal", 1);
  ASSERT_TRUE(cluster->until([&] { return m->keys(c, c)["isFalling"] == true; }, 3));
  c.world().input().setAxis("Horizontal", 0);
  ASSERT_TRUE(cluster->until([&] { return m->keys(b, c)["fallCount"] == m->keys(c, c)["fallCount"]; }));
  EXPECT_EQ(m->keys(c, c)["fallCount"], 1);
  ASSERT_TRUE(cluster->until([&] { return ItemsMatch::count<Banana>(b) == 0 && ItemsMatch::count<Banana>(c) == 0; }));
}

TEST_F(AvatarItemsEndToEnd, AFlashbangBlindsThePlayersInRangeOnly) {
  auto& a = *m->a;
  auto& b = *m->b;
  auto& c = *m->c;
  ASSERT_TRUE(cluster->place(a, kStreet + Vec3{8, 0, 0}));
  ASSERT_TRUE(cluster->place(c, kStreet + Vec3{-5, 0, 0}));
  ASSERT_TRUE(cluster->place(b, kStreet));
  ASSERT_TRUE(m->give(b, "Flashbang"));
  ASSERT_TRUE(m->use(b));  // thrown ahead (left), towards CAROL
  ASSERT_TRUE(cluster->until([&] { return m->keys(c, c)["blindCount"] == 1; }, 5));
  ASSERT_TRUE(cluster->until([&] { return m->keys(a, c)["blindCount"] == 1 && m->keys(b, c)["blindCount"] == 1; }));
  // An absence cannot be waited for, so a stray blind call gets half a second to arrive before the
  // zeros are checked.
  cluster->run(0.5);
  EXPECT_EQ(m->keys(a, a)["blindCount"], 0);
  EXPECT_EQ(m->keys(c, a)["blindCount"], 0);
}

}  // namespace
}  // namespace kop::avatar
