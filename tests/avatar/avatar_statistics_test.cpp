// Statistics and rank of the avatar: the points of a match from the counters and achievements, the capped
// counters and the promotions as every client (and a late joiner) holds them.
#include <gtest/gtest.h>

#include "avatar/avatar_calls.h"

#include <functional>

#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar_cluster.h"
#include "economy/catalogs/catalogs.h"
#include "engine/sprite_renderer.h"
#include "support/match_state.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

// Sets only the name and the points; the other details keep their defaults.
economy::AchievementDetails entry(const char* code, int point) {
  economy::AchievementDetails d;
  d.name = code;
  d.point = point;
  return d;
}

// Point values chosen so that every term of a total can be told apart.
economy::SO_Achievements table() {
  // Points are found by position in these lists, so the order of the entries matters: moving one
  // gives its points to another achievement.
  economy::SO_Achievements t;
  t.policeAchievements =
      economy::CatalogList<economy::AchievementDetails>({entry("PA01", 40), entry("PA02", 20), entry("PA03", 30)});
  t.robberAchievements =
      economy::CatalogList<economy::AchievementDetails>({entry("RA01", 50), entry("RA02", 25), entry("RA03", 35)});
  t.bothAchievements = economy::CatalogList<economy::AchievementDetails>(
      {entry("BA01", 5), entry("BA02", 6), entry("BA03", 10), entry("BA04", 15), entry("BA05", 2)});
  return t;
}

// Two clients share a room: ALICE as an officer and BOB as a robber. Calls are sent on the network
// view of BOB's avatar, and the tests then compare the components of his avatar on each client, so
// a counter that is right only for its owner fails.
class AvatarStatisticsTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;
  client::ClientContext* b = nullptr;
  PlayerControllerNet* bob = nullptr;

  void SetUp() override {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
    ASSERT_NE(cluster.take(*a, E_Team::POLICE), nullptr);
    bob = cluster.take(*b, E_Team::ROBBER);
    ASSERT_NE(bob, nullptr);
  }
  // Gives the component on BOB's own client, not one of the copies. It is dereferenced unchecked,
  // so the avatar must carry it.
  PlayerStatisticNet& stats() { return *bob->gameObject().getComponent<PlayerStatisticNet>(); }
};

// The table part computes totals from fixed points on components of its own; the second part goes
// through BOB's avatar, with the real catalog and the stored preference.
TEST_F(AvatarStatisticsTest, TotalPointsFollowTheTablePositionsSharingTheCapAndTheBoost) {
  struct Case {
    const char* what;
    bool police;
    bool boost;
    std::function<void(PlayerStatisticNet&)> earn;
    int total;
  };
  const Case cases[] = {
      {"nothing earned", false, false, [](PlayerStatisticNet&) {}, 0},
      {"outstanding officer shared by three, undercover", true, false,
       [](PlayerStatisticNet& s) {
         // Only the first award is shared: 40 / 3 is cut to 13, and the full 20 for undercover is
         // added, 33 in all.
         s.outstandingOfficer = s.undercover = true;
         s.outstandingOfficerSharedAmount = 3;
       },
       13 + 20},
      {"outstanding officer alone", true, false, [](PlayerStatisticNet& s) { s.outstandingOfficer = true; }, 40},
      {"inmates for life worth 25 shared by two", false, false,
       [](PlayerStatisticNet& s) {
         // 25 / 2 is cut to 12, not rounded up to 13.
         s.inmatesForLife = true;
         s.inmatesForLifeSharedAmount = 2;
       },
       12},
      {"robber awards; police awards on a robber count nothing", false, false,
       [](PlayerStatisticNet& s) { s.moreKeshForMe = s.catchMeIfYouCan = s.redHanded = s.outstandingOfficer = true; },
       50 + 35},
      {"both sides: hits, slips, rank capped at 4, team victory, kupang", false, false,
       [](PlayerStatisticNet& s) {
         // Per hit, slip, promotion and kupang: 3 * 5 + 2 * 6 + 4 * 10 + 4 * 2, plus 15 for the
         // victory, is 90. The six promotions count as four.
         s.sharpShooterHit = 3;
         s.slipHereSlipThereHit = 2;
         s.veryCoolPromotion = 6;
         s.teamVictory = 15;
         s.kupangCollected = 4;
       },
       15 + 12 + 40 + 15 + 8},
      {"the coin boost doubles 30 to 60", true, true, [](PlayerStatisticNet& s) { s.redHanded = true; }, 60},
  };
  const auto t = table();
  for (const auto& c : cases) {
    // A new component for each case keeps one case's awards out of the next total.
    PlayerStatisticNet fresh(*b);
    c.earn(fresh);
    EXPECT_EQ(fresh.ComputeTotalPoint(t, c.police, c.boost), c.total) << c.what;
  }

  // The avatar reads the boost from the local preference.
  stats().redHanded = true;  // not counted: a robber
  stats().moreKeshForMe = true;
  b->world().prefs().setInt(ui::prefs::kInBoostMode, 1);
  stats().CalculateTotalPoint();
  // The expected total is taken from the client's own catalog, so it follows a change of the
  // points there.
  const auto* moreKesh = b->catalogs().achievements.robberAchievements.at(0);
  ASSERT_NE(moreKesh, nullptr);
  // With 0 points the boosted and the plain total would be equal and the checks below would prove
  // nothing.
  ASSERT_GT(moreKesh->point, 0);
  EXPECT_EQ(stats().totalPoint, 2 * moreKesh->point);
  b->world().prefs().setInt(ui::prefs::kInBoostMode, 0);
  // The total is computed anew, not added to the previous one: without the boost it falls back
  // from twice the points to once.
  stats().CalculateTotalPoint();
  EXPECT_EQ(stats().totalPoint, moreKesh->point);
}

TEST_F(AvatarStatisticsTest, CountersStopAtTheirLimitOnEveryClientAndForALateJoiner) {
  // One call more than the limit of 3, so a counter without the limit would show 4.
  for (int i = 0; i < 4; ++i) {
    bob->view()->rpc(calls::kAddSharpshooterCount, net::RpcTarget::AllBuffered, 1);
    bob->view()->rpc(calls::kAddSlipHereSlipThereCount, net::RpcTarget::AllBuffered, 1);
  }
  // This call and the next are not buffered, so they are checked only on the two clients already
  // in the room, not on the late joiner.
  bob->view()->rpc(calls::kAddReleasedCount, net::RpcTarget::AllViaServer, 1);
  bob->view()->rpc(calls::kAchievementCaughtRobber, net::RpcTarget::All, 2);
  auto& c = cluster.add("CAROL");
  ASSERT_TRUE(cluster.join(c));
  ASSERT_NE(cluster.copyOn(c, *bob), nullptr);
  cluster.run(0.3);
  for (auto* ctx : {a, b}) {
    auto* s = AvatarCluster::part<PlayerStatisticNet>(*ctx, *b);
    EXPECT_EQ(s->sharpShooterHit, 3) << ctx->nickname();
    EXPECT_EQ(s->slipHereSlipThereHit, 3) << ctx->nickname();
    EXPECT_EQ(s->robberReleased, 1) << ctx->nickname();
    EXPECT_EQ(s->robberCaught, 2) << ctx->nickname();
    EXPECT_TRUE(s->firstCaughtDone) << ctx->nickname();
  }
  auto* late = AvatarCluster::part<PlayerStatisticNet>(c, *b);
  EXPECT_EQ(late->sharpShooterHit, 3);  // buffered calls replay, and the limit holds for them too
  EXPECT_EQ(late->slipHereSlipThereHit, 3);
}

TEST_F(AvatarStatisticsTest, PromotionsRaiseTheRankToFourEverywhereAndAFifthOnlyShowsTheBadge) {
  auto* ownRank = bob->gameObject().getComponent<PlayerRankNet>();
  // ALICE's own avatar on her client serves as the control: BOB's promotions also run there and
  // must leave its speed alone.
  auto* aliceAvatar = AvatarCluster::avatarOf(*a, *a)->getComponent<PlayerControllerNet>();
  // A robber freed by BOB promotes him from its own client.
  auto& c = cluster.add("CAROL");
  // CAROL has to be in the room before the first promotion, because the calls are not buffered and
  // she would miss earlier ones.
  ASSERT_TRUE(cluster.join(c));
  ASSERT_NE(cluster.take(c, E_Team::ROBBER), nullptr);
  auto* bobOnCarol = AvatarCluster::avatarOf(c, *b);
  for (int i = 1; i <= 4; ++i) {
    // Promotions come from other clients (a release) as well as from the owner (a catch, the carry reward).
    (i % 2 ? bobOnCarol->getComponent<client::NetView>() : bob->view())->rpc(calls::kPromoteRank, net::RpcTarget::All);
    // Waits for each promotion to land before the next is sent. Since the senders alternate, this
    // keeps the order fixed and shows a lost or doubled call at its own number.
    ASSERT_TRUE(cluster.until(
        [&] {
          return cluster.everywhere<PlayerRankNet>(*b, [i](PlayerRankNet& r) { return r.rankLevel == i; }) &&
                 cluster.everywhere<PlayerStatisticNet>(
                     *b, [i](PlayerStatisticNet& s) { return s.veryCoolPromotion == i; });
        },
        1))
        << "promotion " << i;
    for (auto* ctx : {a, b}) {
      auto* badge = AvatarCluster::part<PlayerRankNet>(*ctx, *b)->rankGO.get();
      EXPECT_TRUE(badge->activeSelf());
      // The sprite follows the rank: after the third promotion it is "ui/rank3".
      EXPECT_EQ(badge->getComponent<engine::SpriteRenderer>()->sprite, "ui/rank" + std::to_string(i));
    }
  }
  // Lets the owner's controller bring the speed in line with the new rank before it is read.
  cluster.frame();
  EXPECT_FLOAT_EQ(test::fieldsOf(*bob)["MOVE_SPEED"].get<float>(), 9.5f);
  EXPECT_FLOAT_EQ(test::fieldsOf(*aliceAvatar)["MOVE_SPEED"].get<float>(), 8.f);  // nobody else's speed changed

  const int refreshes = kop::test::matchField<int>(AvatarCluster::gm(*a), "slotRefreshRequests");
  bob->view()->rpc(calls::kPromoteRank, net::RpcTarget::All);
  // A fixed wait, because a fifth promotion leaves no change of rank to wait for.
  cluster.run(1);
  EXPECT_EQ(ownRank->rankLevel, 4);
  EXPECT_FLOAT_EQ(test::fieldsOf(*bob)["MOVE_SPEED"].get<float>(), 9.5f);
  // The extra refresh shows that the fifth call did arrive at ALICE, so the unchanged rank is the
  // limit at work and not a lost message.
  EXPECT_GT(kop::test::matchField<int>(AvatarCluster::gm(*a), "slotRefreshRequests"), refreshes);
  EXPECT_TRUE(
      cluster.everywhere<PlayerStatisticNet>(*b, [](PlayerStatisticNet& s) { return s.veryCoolPromotion == 4; }));
}

}  // namespace
}  // namespace kop::avatar
