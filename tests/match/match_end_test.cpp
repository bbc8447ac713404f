// The three ends of a match on several clients: the last catch, the walkover, the master client's verdict
// when copies disagree, the end screen, its countdown and the reload into the lobby, the host leaving at the
// end, and the time-outs.
#include <gtest/gtest.h>

#include <map>

#include "match/end_screen.h"
#include "match/match_payout.h"
#include "match_cluster.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

using test::MatchCluster;
using avatar::PlayerStatisticNet;
using avatar::RobberNet;

// What one client believes about the finished match.
struct Verdict {
  bool policeWon = false;
  std::map<std::string, int> points;  // nickname -> totalPoint
  std::vector<std::string> ranking;   // end-screen order
  std::string mvp;
  bool operator==(const Verdict&) const = default;
};

Verdict verdictOn(client::ClientContext& c) {
  Verdict v;
  auto* gm = MatchCluster::gm(c);
  v.policeWon = gm->policeIsWinning;
  auto* screen = gm->gameObject().getComponent<EndScreen2>();
  for (const auto& r : screen->toDisplayGO) {
    v.points[r.name] = r.totalPoint;
    v.ranking.push_back(r.name);
  }
  if (auto* o = gm->mvpGO.get()) v.mvp = o->getComponent<client::NetView>()->ownerNickname();
  return v;
}

// Records what a client is paid instead of writing a profile.
struct RecordingPayout : MatchPayout {
  void AdjustCoin(std::int32_t amount) override { coin += amount; }
  void AdjustIngameCoin(std::int32_t amount) override { ingameCoin += amount; }
  int coin = 0, ingameCoin = 0;
};

class MatchEndTest : public ::testing::Test {
 protected:
  // A room with the first client as master; `police` tells each client's side.
  void play(const std::vector<std::pair<std::string, bool>>& players, bool visible = false) {
    for (const auto& [name, police] : players) {
      auto& c = cluster.add(name);
      auto payout = std::make_unique<RecordingPayout>();
      c.controllers().registerInstance<MatchPayout>(payout.get(), "MatchPayout");
      payouts.push_back(std::move(payout));
      ctx.push_back(&c);
    }
    ASSERT_TRUE(cluster.create(*ctx[0], 4, visible));
    for (size_t i = 1; i < ctx.size(); ++i) ASSERT_TRUE(cluster.join(*ctx[i]));
    for (size_t i = 0; i < ctx.size(); ++i) ASSERT_NE(cluster.take(*ctx[i], players[i].second), nullptr);
    ASSERT_TRUE(cluster.start(*ctx[0]));
  }
  GameManager& gm(size_t i) { return *MatchCluster::gm(*ctx[i]); }
  bool allEnded() {
    for (auto* c : ctx)
      if (!MatchCluster::gm(*c) || !MatchCluster::gm(*c)->gameEnded) return false;
    return true;
  }
  bool allOnEndScreen() {
    for (auto* c : ctx)
      if (!MatchCluster::gm(*c) || !MatchCluster::gm(*c)->enableRedirect) return false;
    return true;
  }
  bool allBackInLobby() {
    for (auto* c : ctx) {
      auto* g = MatchCluster::gm(*c);
      if (!g || g->gameStart || g->gameEnded || g->localPlayerGO.alive() || c->world().scenes().loadPending() ||
          c->net().isIncomingPaused())
        return false;
    }
    return true;
  }

  MatchCluster cluster;
  std::vector<client::ClientContext*> ctx;
  std::vector<std::unique_ptr<RecordingPayout>> payouts;
};

TEST_F(MatchEndTest, LastCatchEndsWithAPoliceVictoryOneSecondLaterOnEveryClientAndTheRoomReloads) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}});
  auto& alice = *ctx[0];
  auto& bob = *ctx[1];
  ASSERT_TRUE(cluster.catchRobber(alice, bob));
  ASSERT_TRUE(cluster.until([&] { return allEnded(); }, 3));
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_TRUE(gm(i).policeIsWinning);
    EXPECT_FALSE(gm(i).victoryRun);  // the victory waits one second after the count
    EXPECT_NE(gm(i).lobbyNode("MoneyBagTimerText")->text.find("<color=#008EFF>"), std::string::npos);
  }
  cluster.run(0.9);
  for (size_t i = 0; i < ctx.size(); ++i) EXPECT_FALSE(gm(i).victoryRun) << ctx[i]->nickname();
  cluster.run(0.2);
  for (size_t i = 0; i < ctx.size(); ++i) EXPECT_TRUE(gm(i).victoryRun) << ctx[i]->nickname();

  // Two seconds after the master's redirect every client shows the end screen.
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 3));
  const Verdict first = verdictOn(alice);
  EXPECT_TRUE(first.policeWon);
  // Alice, the only catcher: outstanding officer alone (30) + team victory (10); MVP over Carol (10).
  EXPECT_EQ(first.points.at("ALICE"), 40);
  EXPECT_EQ(first.points.at("CAROL"), 10);
  EXPECT_EQ(first.points.at("BOB"), 0);
  EXPECT_EQ(first.mvp, "ALICE");
  EXPECT_EQ(first.ranking, (std::vector<std::string>{"ALICE", "CAROL", "BOB"}));
  for (size_t i = 1; i < ctx.size(); ++i) EXPECT_EQ(verdictOn(*ctx[i]), first) << ctx[i]->nickname();
  auto* aliceScreen = gm(0).gameObject().getComponent<EndScreen2>();
  auto* bobScreen = gm(1).gameObject().getComponent<EndScreen2>();
  EXPECT_EQ(aliceScreen->roleWinLoseImg, "policeWin");
  EXPECT_EQ(bobScreen->roleWinLoseImg, "robberLose");
  // Each client pays its own player once: the MVP bonus on top for Alice, nothing for Bob.
  EXPECT_EQ(payouts[0]->coin, 50);
  EXPECT_EQ(payouts[0]->ingameCoin, 50);
  EXPECT_EQ(payouts[1]->coin, 0);
  EXPECT_EQ(payouts[2]->coin, 10);

  // The countdown runs on every client, then the master reopens the room and reloads the map.
  cluster.run(1.0);
  EXPECT_FALSE(ctx[1]->world().ui().find(std::string(kEndScreenPath) + "/RedirectTimeText")->text.empty());
  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, gm(0).redirectCountdown + 4));
  for (auto* c : ctx) {
    EXPECT_EQ(c->sceneName(), "Map01");
    EXPECT_TRUE(c->net().currentRoom()->isOpen);
  }
  EXPECT_EQ(payouts[0]->coin, 50);  // the reload pays nothing again
  // A side can be taken again in the reloaded lobby.
  EXPECT_NE(cluster.take(alice, false), nullptr);
}

}  // namespace
}  // namespace kop::match
