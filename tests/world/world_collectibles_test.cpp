// Kupang and prop waves (master client only, between the match start and its end), the shared draw of a
// wave's points, and a coin picked up once however many players touch it.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "avatar/avatar_calls.h"
#include "avatar/pickup_life.h"
#include "avatar/player_statistic_net.h"
#include "world/kupang_coin.h"
#include "world/kupang_spawner.h"
#include "world/props_spawner.h"
#include "world/wave_draw.h"
#include "world_cluster.h"

namespace kop::world {
namespace {

using test::fieldsOf;
using test::WorldCluster;

TEST(WaveDraw, ASecondUsedDrawSkipsTheStepAndNoPointIsUsedTwice) {
  struct Case {
    std::deque<int> draws;
    int steps;
    std::vector<int> chosen;
  };
  const Case cases[] = {
      {{2, 0, 1}, 3, {2, 0, 1}},  // no repeats
      {{1, 1, 3}, 2, {1, 3}},     // a used point is drawn again once
      {{1, 1, 1, 2}, 3, {1, 2}},  // both draws used: the step puts nothing out
      {{0, 0, 0, 0, 0}, 3, {0}},  // one point only: every later step is skipped
  };
  for (const auto& c : cases) {
    auto draws = c.draws;
    auto chosen = drawWavePoints(4, c.steps, [&](int n) {
      EXPECT_EQ(n, 4);
      const int d = draws.front();
      draws.pop_front();
      return d;
    });
    EXPECT_EQ(chosen, c.chosen);
  }
  EXPECT_TRUE(drawWavePoints(0, 3, [](int) { return 0; }).empty());
}

class CollectiblesTest : public ::testing::Test {
 protected:
  // Four players: the host and Dave police, Bob and Carol robbers.
  void SetUp() override {
    for (const char* n : {"ALICE", "BOB", "CAROL", "DAVE"}) ctx.push_back(&cluster.add(n));
    ASSERT_TRUE(cluster.create(*ctx[0]));
    for (size_t i = 1; i < ctx.size(); ++i) ASSERT_TRUE(cluster.join(*ctx[i]));
    ASSERT_TRUE(cluster.take(*ctx[0], true) && cluster.take(*ctx[1], false) && cluster.take(*ctx[2], false) &&
                cluster.take(*ctx[3], true));
  }
  static KupangRandomSpawner* coins(client::ClientContext& c) { return c.world().findComponent<KupangRandomSpawner>(); }
  static PropsRandomSpawner* props(client::ClientContext& c) { return c.world().findComponent<PropsRandomSpawner>(); }
  static size_t coinsOn(client::ClientContext& c) { return c.world().findComponents<KupangCoin>().size(); }
  static int field(const nlohmann::json& j, const char* key) { return j[key].get<int>(); }

  WorldCluster cluster;
  std::vector<client::ClientContext*> ctx;
};

TEST_F(CollectiblesTest, FourPlayersGetTwoWavesOfFourFromTheMasterOnlyAndNoneBeforeTheStart) {
  cluster.run(25);
  for (auto* c : ctx) EXPECT_EQ(coinsOn(*c), 0u) << "no coin before the start";
  ASSERT_TRUE(cluster.start(*ctx[0]));

  auto first = fieldsOf(*coins(*ctx[0]));
  EXPECT_TRUE(first["switchedOn"].get<bool>());
  EXPECT_EQ(field(first, "spawnAmount"), 4);
  EXPECT_EQ(field(first, "totalKupangAmount"), 4);
  const int firstWave = field(first, "coinsPut");
  EXPECT_GE(firstWave, 3);  // a wave loses a coin only when both draws of a step hit used points
  EXPECT_LE(firstWave, 4);
  for (size_t i = 1; i < ctx.size(); ++i) {
    EXPECT_FALSE(fieldsOf(*coins(*ctx[i]))["switchedOn"].get<bool>()) << ctx[i]->nickname();
    EXPECT_EQ(field(fieldsOf(*coins(*ctx[i])), "coinsPut"), 0);
  }
  ASSERT_TRUE(cluster.until([&] {
    for (auto* c : ctx)
      if (coinsOn(*c) != static_cast<size_t>(firstWave)) return false;
    return true;
  })) << "every client holds the master's coins";
  // Props: a wave at the start, owned by the master.
  EXPECT_GT(field(fieldsOf(*props(*ctx[0])), "propsPut"), 0);
  EXPECT_EQ(field(fieldsOf(*props(*ctx[1])), "propsPut"), 0);

  cluster.run(20.5);
  auto second = fieldsOf(*coins(*ctx[0]));
  EXPECT_EQ(field(second, "totalKupangAmount"), 0);
  const int both = field(second, "coinsPut");
  EXPECT_GE(both - firstWave, 3);
  EXPECT_LE(both - firstWave, 4);
  cluster.run(25);
  EXPECT_EQ(field(fieldsOf(*coins(*ctx[0])), "coinsPut"), both) << "two waves, then no more";
}

TEST_F(CollectiblesTest, PropsLiveEighteenAndAHalfSecondsAndStopAtTheMatchEnd) {
  ASSERT_TRUE(cluster.start(*ctx[0]));
  // The first wave as Bob's client holds it, timed by the master's spawner (its timer counts to the next wave).
  std::set<int> firstWave;
  for (auto* o : ctx[1]->world().findAllByTag("Prop")) firstWave.insert(o->getComponent<client::NetView>()->viewId());
  ASSERT_FALSE(firstWave.empty());
  auto untilNextWaveIn = [&](float seconds) {
    return cluster.until([&] { return fieldsOf(*props(*ctx[0]))["newSpawnTimer"].get<float>() <= seconds; }, 25);
  };
  auto firstWaveOnBob = [&](bool touchableOnly) {
    size_t n = 0;
    for (int id : firstWave)
      if (auto* v = ctx[1]->view(id)) {
        const auto* life = v->gameObject().getComponent<avatar::PickupLife>();
        n += !touchableOnly || (life && !life->timeEnd);
      }
    return n;
  };
  ASSERT_TRUE(untilNextWaveIn(2.1f));
  EXPECT_EQ(firstWaveOnBob(true), firstWave.size()) << "all there at 18 s";
  ASSERT_TRUE(untilNextWaveIn(1.3f));
  EXPECT_EQ(firstWaveOnBob(true), 0u) << "shrinking away at 18.5 s, no longer touchable";
  ASSERT_TRUE(untilNextWaveIn(0.2f));
  EXPECT_EQ(firstWaveOnBob(false), 0u) << "gone before the next wave";
  cluster.run(0.5);
  EXPECT_GT(ctx[1]->world().findAllByTag("Prop").size(), 0u) << "the next wave at 20 s";

  // Every robber caught: the match ends and the spawners stop.
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));
  ASSERT_TRUE(cluster.catchRobber(*ctx[3], *ctx[2]));
  ASSERT_TRUE(cluster.until([&] { return WorldCluster::gm(*ctx[0]) && WorldCluster::gm(*ctx[0])->matchEnded(); }, 10));
  cluster.run(0.5);
  auto* spawner = props(*ctx[0]);
  ASSERT_NE(spawner, nullptr);
  EXPECT_FALSE(fieldsOf(*spawner)["switchedOn"].get<bool>());
  const int put = field(fieldsOf(*spawner), "propsPut");
  const auto spawnerId = spawner->id();  // ids are never reused; the reloaded scene brings a new spawner
  cluster.run(21);
  // Either the same scene, with no prop put out since the end, or the reloaded lobby with its spawner off.
  auto* now = props(*ctx[0]);
  ASSERT_NE(now, nullptr);
  if (now->id() == spawnerId)
    EXPECT_EQ(field(fieldsOf(*now), "propsPut"), put);
  else
    EXPECT_EQ(field(fieldsOf(*now), "propsPut"), 0);
}

TEST_F(CollectiblesTest, ACoinTouchedByTwoPlayersInOneFrameCountsOnceOnEveryClient) {
  ASSERT_TRUE(cluster.start(*ctx[0]));
  ASSERT_TRUE(cluster.until([&] { return coinsOn(*ctx[1]) > 0 && coinsOn(*ctx[2]) > 0; }));
  cluster.run(1.5);  // the coins have landed
  auto* coin = ctx[0]->world().findComponents<KupangCoin>().front();
  const int coinView = coin->gameObject().getComponent<client::NetView>()->viewId();
  const Vec3 at = coin->gameObject().position();
  // Bob and Carol step onto it in the same frame, each on its own client.
  WorldCluster::put(*ctx[1], at);
  WorldCluster::put(*ctx[2], at);
  ASSERT_TRUE(cluster.until([&] {
    for (auto* c : ctx)
      if (c->view(coinView) && c->view(coinView)->gameObject().activeInHierarchy()) return false;
    return true;
  })) << "the coin is gone on every client";
  cluster.run(1.0);
  for (auto* c : ctx) {
    auto* bob = WorldCluster::part<avatar::PlayerStatisticNet>(*c, *ctx[1]);
    auto* carol = WorldCluster::part<avatar::PlayerStatisticNet>(*c, *ctx[2]);
    ASSERT_TRUE(bob && carol);
    EXPECT_EQ(bob->kupangCollected + carol->kupangCollected, 1) << c->nickname();
  }
}

TEST_F(CollectiblesTest, AFallingPlayerLeavesTheCoinWhereItIs) {
  ASSERT_TRUE(cluster.start(*ctx[0]));
  ASSERT_TRUE(cluster.until([&] { return coinsOn(*ctx[1]) > 0; }));
  cluster.run(1.5);
  auto* coin = ctx[0]->world().findComponents<KupangCoin>().front();
  const int coinView = coin->gameObject().getComponent<client::NetView>()->viewId();
  auto* bob = WorldCluster::part<avatar::PlayerControllerNet>(*ctx[1], *ctx[1]);
  ASSERT_TRUE(bob->view()->rpc(avatar::calls::kPlayerFall, net::RpcTarget::All, 3.0f));
  cluster.run(0.2);
  WorldCluster::put(*ctx[1], coin->gameObject().position());
  cluster.run(1.0);
  for (auto* c : ctx) {
    ASSERT_NE(c->view(coinView), nullptr) << c->nickname();
    EXPECT_TRUE(c->view(coinView)->gameObject().activeInHierarchy()) << c->nickname();
  }
  EXPECT_EQ(WorldCluster::part<avatar::PlayerStatisticNet>(*ctx[0], *ctx[1])->kupangCollected, 0);
}

}  // namespace
}  // namespace kop::world
