// Points of one avatar from its counters and achievements, the coin boost, the MVP bonus and the payout of
// the local player's points: to a recording payout, and through the scene's profile writer into the cache.
#include <gtest/gtest.h>

#include "account/player_data_manager.h"
#include "account/user_data_manager.h"
#include "match/match_payout.h"
#include "match_cluster.h"
#include "support/match_state.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

using avatar::PlayerStatisticNet;
using test::MatchCluster;

// Feeds counters and awards straight into one avatar's statistics on a single client, then
// compares the computed total and the amount paid out with tables of expected values. The two
// table tests share a fixture that keeps one client and room but spawns a new avatar per case, so
// statistics start over while preferences and paid amounts carry on. In those tests this struct
// receives the payments and adds them up. The last test registers no recorder and follows a
// payment through the scene's own payout into the cached account data.
struct RecordingPayout : MatchPayout {
  void AdjustCoin(std::int32_t amount) override { coin += amount; }
  void AdjustIngameCoin(std::int32_t amount) override { ingameCoin += amount; }
  int coin = 0, ingameCoin = 0;
};

class PointsTest : public ::testing::Test {
 protected:
  // One client in a room with an avatar of the given side, its counters fresh.
  PlayerStatisticNet& avatarOn(bool police) {
    // The client and room are made on the first call and reused afterwards. The recorder is
    // registered before the room is created, so it is in place when the map loads. The checks here
    // are EXPECT because the ASSERT macros need a function that returns void.
    if (!c) {
      c = &cluster.add("ALICE");
      c->controllers().registerInstance<MatchPayout>(&payout, "MatchPayout");
      EXPECT_TRUE(cluster.create(*c));
    }
    auto* g = MatchCluster::gm(*c);
    // The previous case's avatar is removed and 0.1 s, about six frames, is stepped before a side
    // is taken again. The first call finds nothing to remove.
    if (auto* old = g->localPlayer().get()) c->destroyNetworked(old->handle());
    cluster.run(0.1);
    EXPECT_NE(cluster.take(*c, police), nullptr);
    return *g->localPlayer().get()->getComponent<PlayerStatisticNet>();
  }

  MatchCluster cluster;
  // Null until the first avatarOn call, so a test must make that call before using it.
  client::ClientContext* c = nullptr;
  RecordingPayout payout;
};

TEST_F(PointsTest, EveryAchievementCountsByItsPositionInTheTable) {
  struct Case {
    const char* name;
    bool police;
    std::function<void(PlayerStatisticNet&)> earn;
    int total;
  };
  // Shared awards are divided in whole numbers: 25 between two robbers gives 12. A sharer count of
  // 0 pays the full 30, just as 1 does.
  const Case cases[] = {
      {"outstanding officer alone", true, [](auto& s) { s.AchievementOutstandingOfficerShared(1); }, 30},
      {"outstanding officer of two", true, [](auto& s) { s.AchievementOutstandingOfficerShared(2); }, 15},
      {"outstanding officer unshared", true, [](auto& s) { s.AchievementOutstandingOfficerShared(0); }, 30},
      {"outstanding officer once", true,
       [](auto& s) {
         s.AchievementOutstandingOfficerShared(3);
         s.AchievementOutstandingOfficerShared(1);  // a repeat from another client changes nothing
       },
       10},
      {"undercover and red-handed", true,
       [](auto& s) {
         s.AchievementUndercover();
         s.AchievementRedHanded();
       },
       30},
      {"robber awards do not count for police", true, [](auto& s) { s.AchievementMoreKeshForMe(); }, 0},
      {"more kesh for me", false, [](auto& s) { s.AchievementMoreKeshForMe(); }, 20},
      {"inmates for life shared by two robbers", false, [](auto& s) { s.AchievementInmatesForLifeShared(2); }, 12},
      {"catch me if you can", false, [](auto& s) { s.AchievementCatchMeIfYouCan(); }, 20},
      {"police awards do not count for robbers", false, [](auto& s) { s.AchievementUndercover(); }, 0},
      {"sharpshooter stops counting at three hits", false,
       [](auto& s) {
         // Five hits at 5 points each would make 25; counting stops at three, which gives 15.
         for (int i = 0; i < 5; ++i) s.AddSharpshooterCount(1);
       },
       15},
      {"slips likewise", true,
       [](auto& s) {
         for (int i = 0; i < 4; ++i) s.AddSlipHereSlipThereCount(1);
       },
       15},
      {"promotion counts up to rank four", false, [](auto& s) { s.SetRank(6); }, 20},
      {"team victory", true, [](auto& s) { s.AchievementTeamWinning(); }, 10},
      {"kupang held", false, [](auto& s) { s.AddKupang(7); }, 7},
      {"kupang lost in a fall", false,
       [](auto& s) {
         s.AddKupang(5);
         s.ExplodeKupang();
       },
       0},
      {"everything a robber can get", false,
       [](auto& s) {
         s.AchievementMoreKeshForMe();
         s.AchievementInmatesForLifeShared(1);
         s.AchievementCatchMeIfYouCan();
         s.AddSharpshooterCount(1);
         s.AddSlipHereSlipThereCount(2);
         // Rank 2 is worth 10, at 5 a rank; the rank 6 case above stops at 4 * 5 = 20.
         s.SetRank(2);
         s.AchievementTeamWinning();
         s.AddKupang(3);
       },
       20 + 25 + 20 + 5 + 10 + 10 + 10 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto& s = avatarOn(k.police);
    k.earn(s);
    s.CalculateTotalPoint();
    EXPECT_EQ(s.totalPoint, k.total);
  }
}

TEST_F(PointsTest, BoostDoublesThePointsButNotTheMvpBonusAndGuestsAndEmptyTotalsGetNothing) {
  struct Case {
    const char* name;
    const char* platform;
    bool boost, mvp;
    int points;  // before the boost
    int total, paid;
  };
  const Case cases[] = {
      {"plain", "Email", false, false, 30, 30, 30},       {"boost", "Email", true, false, 30, 60, 60},
      {"boost and MVP", "Email", true, true, 30, 60, 70}, {"MVP", "Google", false, true, 30, 30, 40},
      {"guest MVP", "Guest", true, true, 30, 60, 0},      {"MVP with nothing", "Email", false, true, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto& s = avatarOn(true);
    // Preferences belong to the client and outlive the avatar, so both are written for each case;
    // otherwise the boost of one case would leak into the next.
    c->world().prefs().setString(ui::prefs::kPlatform, k.platform);
    c->world().prefs().setInt(ui::prefs::kInBoostMode, k.boost ? 1 : 0);
    if (k.points) {
      s.AchievementOutstandingOfficerShared(1);  // 30
      s.CalculateTotalPoint();
    }
    if (k.mvp) s.PlayerMVP();
    // Totalling again must not double twice: 30 becomes 60 and stays 60. The MVP bonus is left out
    // of totalPoint and shows up in the payment instead, 60 + 10 = 70.
    s.CalculateTotalPoint();
    EXPECT_EQ(s.totalPoint, k.total);
    // The recorder keeps adding across cases, so differences are compared: the third case starts
    // at 30 + 60 = 90 and ends at 160.
    const int before = payout.coin;
    const int beforeKupang = payout.ingameCoin;
    EXPECT_EQ(s.ConvertPointToKesh(), k.paid);
    EXPECT_EQ(payout.coin - before, k.paid);
    EXPECT_EQ(payout.ingameCoin - beforeKupang, k.paid);
  }
}

// Without a stand-in the map scene's own payout hands the amount to the profile writer.
TEST(ProfilePayoutTest, PaysIntoTheProfileThroughTheScenesWriter) {
  MatchCluster cluster;
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.create(a));
  auto* writer = a.controllers().get<account::PlayerDataManager>();
  auto* payout = a.controllers().get<MatchPayout>();
  ASSERT_NE(writer, nullptr);
  ASSERT_NE(dynamic_cast<ProfilePayout*>(payout), nullptr);
  writer->userlogID = "account-1";
  auto& data = account::userData(a);
  // Different non-zero balances show that the payment is added to the right one: 100 + 45 and 7 +
  // 45, where overwriting would leave 45.
  data.coin = 100;
  data.ingameCoin = 7;
  payout->AdjustCoin(45);
  payout->AdjustIngameCoin(45);
  EXPECT_EQ(data.coin, 145);
  EXPECT_EQ(data.ingameCoin, 52);
}

}  // namespace
}  // namespace kop::match
