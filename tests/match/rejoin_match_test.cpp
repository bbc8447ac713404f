// A player whose connection drops mid-match and who comes back within the grace time plays on where the
// match stands: the same clock (to a frame) and the same jail state as the others, its own avatar where it
// was, carrying what it carried.
#include <gtest/gtest.h>

#include <cmath>

#include "match_cluster.h"
#include "net/service/room_client.h"
#include "support/match_state.h"

namespace kop::match {
namespace {

using test::MatchCluster;

class RejoinMatchTest : public ::testing::Test {
 protected:
  // Alice (police, host), Bob and Carol (robbers), playing; each client on a link of its own.
  void SetUp() override {
    cluster.makeNetwork = [this] {
      auto end = cluster.hub.createEndpoint();
      links.push_back(end->linkId());
      return std::make_unique<net::RoomClient>(std::move(end));
    };
    for (const char* name : {"ALICE", "BOB", "CAROL"}) ctx.push_back(&cluster.add(name));
    ASSERT_TRUE(cluster.create(*ctx[0]));
    ASSERT_TRUE(cluster.join(*ctx[1]));
    ASSERT_TRUE(cluster.join(*ctx[2]));
    ASSERT_NE(cluster.take(*ctx[0], true), nullptr);
    ASSERT_NE(cluster.take(*ctx[1], false), nullptr);
    ASSERT_NE(cluster.take(*ctx[2], false), nullptr);
    ASSERT_TRUE(cluster.start(*ctx[0]));
  }
  GameManager* gm(size_t i) { return MatchCluster::gm(*ctx[i]); }
  float clock(size_t i) { return kop::test::matchField<float>(gm(i), "holdTimer"); }
  avatar::RobberNet* robber(size_t on, size_t owner) {
    return MatchCluster::part<avatar::RobberNet>(*ctx[on], *ctx[owner]);
  }

  // Client i goes silent until its own end gives up, then finds the room again through the main menu.
  void loseAndComeBack(size_t i) {
    cluster.hub.setLinkCut(links[i], true);
    ASSERT_TRUE(cluster.until([&] { return ctx[i]->sceneName() == "MainMenu"; }, 15));  // dropped, and home
    cluster.hub.setLinkCut(links[i], false);
    ASSERT_TRUE(cluster.until([&] { return gm(i) && kop::test::matchField(gm(i), "resumedMatch"); }, 30))
        << "scene " << ctx[i]->sceneName() << ", in room " << ctx[i]->net().inRoom();
  }

  MatchCluster cluster;
  std::vector<int> links;
  std::vector<client::ClientContext*> ctx;
};

TEST_F(RejoinMatchTest, ACarrierAndAPrisonerBackMidMatchSeeTheSameClockAndJailAsTheOthers) {
  auto* alice = MatchCluster::avatarOf(*ctx[0], *ctx[0]);
  const Vec3 post = alice->position();
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[2]));
  alice->setPosition(post);  // and back to her post, out of Bob's way
  cluster.run(2.5);          // Carol is in jail
  ASSERT_TRUE(robber(0, 2)->inPrison);
  const Vec3 inJail = MatchCluster::avatarOf(*ctx[0], *ctx[2])->position();
  ASSERT_TRUE(cluster.pickUpBag(*ctx[1]));

  loseAndComeBack(2);
  const float tick = static_cast<float>(MatchCluster::kFrame) + 1e-4f;
  auto sameClock = [&](size_t i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_TRUE(kop::test::matchField(gm(i), "gameStart"));
    EXPECT_TRUE(kop::test::matchField(gm(i), "startMoneybag"));
    EXPECT_NEAR(clock(i), clock(0), tick);
    EXPECT_LT(clock(i), 85);  // the clock ran while the player was away
    EXPECT_FALSE(gm(i)->lobbyNode("LobbyButtonGroup")->visible());
    EXPECT_TRUE(gm(i)->lobbyNode("MoneyBagTimerText")->visible());
  };
  sameClock(2);
  // The prisoner is still in jail on its own client, where the others see it, and still counted caught.
  auto* carol = robber(2, 2);
  ASSERT_NE(carol, nullptr);
  EXPECT_TRUE(carol->isCaught);
  EXPECT_TRUE(carol->inPrison);
  EXPECT_EQ(carol->caughtCount, 1);
  EXPECT_LT((MatchCluster::avatarOf(*ctx[2], *ctx[2])->position() - inJail).length(), 0.01f);
  cluster.run(1);
  EXPECT_LT((MatchCluster::avatarOf(*ctx[0], *ctx[2])->position() - inJail).length(), 0.01f);
  EXPECT_TRUE(robber(2, 1)->isCarryMoneyBag);

  loseAndComeBack(1);
  sameClock(1);
  // The carrier carries on: its clock runs with the others' and it still sees Carol jailed.
  EXPECT_TRUE(robber(1, 1)->isCarryMoneyBag);
  EXPECT_TRUE(robber(1, 2)->isCaught);
  EXPECT_TRUE(robber(1, 2)->inPrison);
  cluster.run(3);
  for (size_t i : {1u, 2u}) EXPECT_NEAR(clock(i), clock(0), tick) << ctx[i]->nickname();
  EXPECT_FALSE(kop::test::matchField(gm(0), "gameEnded"));
}

}  // namespace
}  // namespace kop::match
