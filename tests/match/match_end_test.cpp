// The three ends of a match on several clients: the last catch, the walkover, the master client's verdict
// when copies disagree, the end screen, its countdown and the reload into the lobby, the host leaving at the
// end, and the time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "avatar/avatar_calls.h"
#include "match/button_avatar.h"
#include "match/end_screen.h"
#include "match/match_calls.h"
#include "match/match_payout.h"
#include "match_cluster.h"
#include "net/client_services.h"
#include "net/notifications.h"
#include "platform/voice.h"
#include "support/match_state.h"
#include "support/recording_voice_chat.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

using avatar::PlayerStatisticNet;
using avatar::RobberNet;
using test::MatchCluster;

// Whether the client has shown the notice with this text key.
bool noticed(client::ClientContext& c, const char* key) {
  for (const auto& n : net::notifications(c).history)
    if (n.text == c.text().labelText(key)) return true;
  return false;
}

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
  v.policeWon = kop::test::matchField(gm, "policeIsWinning");
  auto* screen = gm->gameObject().getComponent<EndScreen2>();
  for (const auto& r : screen->toDisplayGO) {
    v.points[r.name] = r.totalPoint;
    v.ranking.push_back(r.name);
  }
  v.mvp = kop::test::matchField<std::string>(gm, "mvp");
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
      if (!MatchCluster::gm(*c) || !kop::test::matchField(MatchCluster::gm(*c), "gameEnded")) return false;
    return true;
  }
  bool allOnEndScreen() {
    for (auto* c : ctx)
      if (!MatchCluster::gm(*c) || !kop::test::matchField(MatchCluster::gm(*c), "enableRedirect")) return false;
    return true;
  }
  bool allBackInLobby() {
    for (auto* c : ctx) {
      auto* g = MatchCluster::gm(*c);
      if (!g || kop::test::matchField(g, "gameStart") || kop::test::matchField(g, "gameEnded") ||
          g->localPlayer().alive() || c->world().scenes().loadPending() || c->net().isIncomingPaused())
        return false;
    }
    return true;
  }

  void policeLeaves(bool policeIsHost);

  MatchCluster cluster;
  std::vector<client::ClientContext*> ctx;
  std::vector<std::unique_ptr<RecordingPayout>> payouts;
};

// Only the master client's verdict and redirect count: the same calls from a robber's client, during the
// match, leave every copy playing, and the match still ends as it is played.
TEST_F(MatchEndTest, VerdictAndRedirectForgedByAnotherClientChangeNothing) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}});
  auto* bob = ctx[1]->view(kGameManagerViewId);
  const struct {
    const char* what;
    std::function<void()> send;
  } forged[] = {
      {"a walkover verdict", [&] { bob->rpc(match::calls::kConfirmMatchEnd, net::RpcTarget::All, true, true); }},
      {"a robber victory verdict",
       [&] { bob->rpc(match::calls::kConfirmMatchEnd, net::RpcTarget::All, false, false); }},
      {"a police victory verdict", [&] { bob->rpc(match::calls::kConfirmMatchEnd, net::RpcTarget::All, true, false); }},
      {"the end screen", [&] { bob->rpc(match::calls::kRedirectToLobby, net::RpcTarget::All); }},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.what);
    f.send();
    cluster.run(2.5);  // past the moment a redirect would show the end screen
    for (size_t i = 0; i < ctx.size(); ++i) {
      SCOPED_TRACE(ctx[i]->nickname());
      EXPECT_FALSE(kop::test::matchField(&gm(i), "gameEnded"));
      EXPECT_FALSE(kop::test::matchField(&gm(i), "walkover"));
      EXPECT_FALSE(kop::test::matchField(&gm(i), "victoryRun"));
      EXPECT_FALSE(kop::test::matchField(&gm(i), "enableRedirect"));
    }
  }
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));
  for (auto* c : ctx) EXPECT_EQ(verdictOn(*c), verdictOn(*ctx[0])) << c->nickname();
  EXPECT_TRUE(verdictOn(*ctx[0]).policeWon);
}

TEST_F(MatchEndTest, LastCatchEndsWithAPoliceVictoryOneSecondLaterOnEveryClientAndTheRoomReloads) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}});
  auto& alice = *ctx[0];
  auto& bob = *ctx[1];
  ASSERT_TRUE(cluster.catchRobber(alice, bob));
  ASSERT_TRUE(cluster.until([&] { return allEnded(); }, 3));
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    EXPECT_TRUE(kop::test::matchField(&gm(i), "policeIsWinning"));
    EXPECT_FALSE(kop::test::matchField(&gm(i), "victoryRun"));  // the victory waits one second after the count
    EXPECT_NE(gm(i).lobbyNode("MoneyBagTimerText")->text.find("<color=#008EFF>"), std::string::npos);
  }
  cluster.run(0.9);
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_FALSE(kop::test::matchField(&gm(i), "victoryRun")) << ctx[i]->nickname();
  cluster.run(0.2);
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_TRUE(kop::test::matchField(&gm(i), "victoryRun")) << ctx[i]->nickname();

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
  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, match::kRedirectCountdown + 4));
  for (auto* c : ctx) {
    EXPECT_EQ(c->sceneName(), "Map01");
    EXPECT_TRUE(c->net().currentRoom()->isOpen);
  }
  EXPECT_EQ(payouts[0]->coin, 50);  // the reload pays nothing again
  for (auto* c : ctx)               // a tick a second over the ten-second countdown
    EXPECT_EQ(MatchCluster::played(*c, "sounds/Placeholder_RedirectCountdown"), 10) << c->nickname();
  // A side can be taken again in the reloaded lobby.
  EXPECT_NE(cluster.take(alice, false), nullptr);
}

// The match hides what only the lobby needs; the slots stay on screen as the match's scoreboard (a capture
// marks the jailed robber there), and the reload brings the lobby's own controls back.
TEST_F(MatchEndTest, MatchHidesTheLobbyControlsKeepsTheSlotsAsScoreboardAndTheReloadShowsTheLobbyAgain) {
  play({{"ALICE", true}, {"BOB", false}});
  const char* lobbyOnly[] = {"LobbyButtonGroup", "RoomInfoPanel", "SidePickPanel"};
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    for (const char* panel : lobbyOnly) EXPECT_FALSE(gm(i).lobbyNode(panel)->visibleInHierarchy()) << panel;
    EXPECT_TRUE(gm(i).lobbyNode("MoneyBagTimerText")->visibleInHierarchy());
    EXPECT_TRUE(gm(i).lobbyNode("SlotGroup")->visibleInHierarchy());
  }
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));
  auto jailedShown = [&](size_t i) {
    auto* mark = gm(i).slotAt(match::E_Team::ROBBER, 0)->part("JailedMark");
    return mark && mark->visibleInHierarchy();
  };
  ASSERT_TRUE(cluster.until([&] { return jailedShown(0) && jailedShown(1); }, 3));
  for (size_t i = 0; i < ctx.size(); ++i) {
    EXPECT_TRUE(gm(i).lobbyNode("SlotGroup")->visibleInHierarchy()) << ctx[i]->nickname();
    EXPECT_EQ(gm(i).slotAt(match::E_Team::ROBBER, 0)->part("NameText")->text, "BOB");
  }

  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, match::kRedirectCountdown + 8));
  for (size_t i = 0; i < ctx.size(); ++i) {
    SCOPED_TRACE(ctx[i]->nickname());
    for (const char* panel : lobbyOnly) EXPECT_TRUE(gm(i).lobbyNode(panel)->visibleInHierarchy()) << panel;
    EXPECT_TRUE(gm(i).lobbyNode("SlotGroup")->visibleInHierarchy());
    EXPECT_FALSE(gm(i).lobbyNode("MoneyBagTimerText")->visibleInHierarchy());
    EXPECT_FALSE(gm(i).slotAt(match::E_Team::ROBBER, 0)->part("JailedMark")->visibleInHierarchy());
  }
}

// A one-versus-one match in which the police player leaves: the robber wins by walkover, nothing is paid,
// and the room still reloads after the countdown.
void MatchEndTest::policeLeaves(bool policeIsHost) {
  if (policeIsHost)
    play({{"ALICE", true}, {"BOB", false}});
  else
    play({{"ALICE", false}, {"BOB", true}});
  auto& leaver = policeIsHost ? *ctx[0] : *ctx[1];
  auto& stays = policeIsHost ? *ctx[1] : *ctx[0];
  RecordingPayout& paid = *payouts[policeIsHost ? 1 : 0];
  auto* robber = MatchCluster::part<PlayerStatisticNet>(stays, stays);
  robber->AddSharpshooterCount(2);  // counters exist, yet a walkover pays nothing
  leaver.net().leaveRoom();
  ctx = {&stays};
  auto* g = MatchCluster::gm(stays);
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(g, "gameEnded"); }, 3));
  EXPECT_TRUE(kop::test::matchField(g, "walkover"));
  EXPECT_FALSE(kop::test::matchField(g, "policeIsWinning"));
  EXPECT_NE(g->lobbyNode("MoneyBagTimerText")->text.find("<color=#FF1C1C>"), std::string::npos);
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 4));
  EXPECT_EQ(robber->totalPoint, 0);
  EXPECT_EQ(kop::test::matchField<std::string>(g, "mvp"), "");
  EXPECT_FALSE(g->gameObject().getComponent<EndScreen2>()->mvpShown);
  EXPECT_EQ(paid.coin, 0);
  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, match::kRedirectCountdown + 4));
}

TEST_F(MatchEndTest, GuestPoliceLeavingIsAWalkoverForTheRobber) { policeLeaves(false); }
TEST_F(MatchEndTest, HostPoliceLeavingIsAWalkoverAndTheNewHostReloads) { policeLeaves(true); }

TEST_F(MatchEndTest, CopiesThatDecidedDifferentlyFollowTheMasterAndAgreeOnWinnerPointsAndRanking) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}, {"DAVE", false}});
  // Messages from different senders arrive in different orders on different clients.
  cluster.hub.setLinkLatency(1, 0.00, 0.05);
  cluster.hub.setLinkLatency(2, 0.10, 0.25);
  cluster.hub.setLinkLatency(3, 0.02, 0.30);
  cluster.hub.setLinkLatency(4, 0.15, 0.20);
  auto& alice = *ctx[0];
  auto& bob = *ctx[1];
  auto& carol = *ctx[2];
  auto& dave = *ctx[3];
  // Carol plays with the coin boost: every copy doubles her points, and only hers.
  carol.world().prefs().setInt(ui::prefs::kInBoostMode, 1);
  // Counters that feed the points, from several senders.
  MatchCluster::avatarOf(bob, bob)->getComponent<client::NetView>()->rpc(avatar::calls::kAddSharpshooterCount,
                                                                         net::RpcTarget::AllBuffered, 1);
  MatchCluster::avatarOf(dave, dave)
      ->getComponent<client::NetView>()
      ->rpc(avatar::calls::kAddSlipHereSlipThereCount, net::RpcTarget::AllBuffered, 2);
  ASSERT_TRUE(cluster.catchRobber(carol, dave));
  cluster.run(1.0);
  // Bob's copy of the clock runs out at the moment of the last catch; the others' does not.
  kop::test::MatchRigging::runClock(gm(1));
  kop::test::MatchRigging::setClock(gm(1), 0.01f);
  ASSERT_TRUE(cluster.catchRobber(alice, bob));
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));
  EXPECT_EQ(kop::test::MatchRigging::verdict(gm(1)), std::optional<bool>(true));
  EXPECT_TRUE(
      kop::test::MatchRigging::holdingFinished(gm(1)));  // Bob's own clock had run out: he first saw the robbers win
  const Verdict master = verdictOn(alice);
  EXPECT_TRUE(master.policeWon);
  // Alice and Carol caught one each: they share outstanding officer (30 / 2) and both get team victory (10);
  // Carol's boost doubles hers, which makes her the MVP.
  EXPECT_EQ(master.points.at("ALICE"), 25);
  EXPECT_EQ(master.points.at("CAROL"), 50);
  EXPECT_EQ(master.points.at("BOB"), 5);
  EXPECT_EQ(master.points.at("DAVE"), 10);
  EXPECT_EQ(master.mvp, "CAROL");
  EXPECT_EQ(master.ranking, (std::vector<std::string>{"CAROL", "ALICE", "DAVE", "BOB"}));
  for (size_t i = 1; i < ctx.size(); ++i) EXPECT_EQ(verdictOn(*ctx[i]), master) << ctx[i]->nickname();
  EXPECT_EQ(bob.controllers().get<GameManager>()->gameObject().getComponent<EndScreen2>()->roleWinLoseImg,
            "robberLose");
  EXPECT_EQ(payouts[1]->coin, 5);
  EXPECT_EQ(payouts[2]->coin, 60);  // the MVP bonus is not doubled
  // Late copies of the end-of-match awards change nothing once the screen shows.
  MatchCluster::avatarOf(dave, bob)->getComponent<client::NetView>()->rpc(avatar::calls::kAchievementTeamWinning,
                                                                          net::RpcTarget::All);
  cluster.run(1.0);
  for (auto* c : ctx) EXPECT_EQ(verdictOn(*c), master) << c->nickname();
}

TEST_F(MatchEndTest, RobbersWinningByTheClockRewardOnlyTheNeverCaughtWithCatchMeIfYouCan) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", false}});
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));  // Bob sits in jail from here on
  cluster.run(3);
  ASSERT_TRUE(cluster.pickUpBag(*ctx[2]));
  for (auto* c : ctx) kop::test::MatchRigging::setClock(*MatchCluster::gm(*c), 0.5f);
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));
  const Verdict first = verdictOn(*ctx[0]);
  EXPECT_FALSE(first.policeWon);
  // Carol: catch me if you can 20 + inmates for life shared by both (25 / 2) + team victory 10; Bob no 20.
  EXPECT_EQ(first.points.at("CAROL"), 42);
  EXPECT_EQ(first.points.at("BOB"), 22);
  EXPECT_EQ(first.mvp, "CAROL");
  for (size_t i = 1; i < ctx.size(); ++i) EXPECT_EQ(verdictOn(*ctx[i]), first) << ctx[i]->nickname();
  for (auto* c : ctx) {
    EXPECT_FALSE(MatchCluster::part<PlayerStatisticNet>(*c, *ctx[1])->catchMeIfYouCan) << c->nickname();
    EXPECT_TRUE(MatchCluster::part<PlayerStatisticNet>(*c, *ctx[2])->catchMeIfYouCan) << c->nickname();
  }
  EXPECT_EQ(payouts[2]->coin, 52);
  EXPECT_EQ(payouts[1]->coin, 22);
}

TEST_F(MatchEndTest, HostWhoseCopyLearnsOfTheLastCatchAfterTheCountStillEndsAndSendsEveryoneOn) {
  play({{"ALICE", false}, {"BOB", true}, {"CAROL", false}});
  ASSERT_TRUE(cluster.catchRobber(*ctx[1], *ctx[0]));  // Alice, the host, is jailed first
  cluster.run(4);
  // Carol's link lags: the officer's count reaches the host before Carol's own client has told it of her catch.
  cluster.hub.setLinkLatency(3, 1.5, 1.5);
  ASSERT_TRUE(cluster.catchRobber(*ctx[1], *ctx[2]));
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(&gm(1), "gameEnded"); }, 2));
  cluster.run(0.3);
  EXPECT_FALSE(kop::test::matchField(&gm(0), "gameEnded"));
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 10));
  for (size_t i = 0; i < ctx.size(); ++i)
    EXPECT_TRUE(kop::test::matchField(&gm(i), "policeIsWinning")) << ctx[i]->nickname();
  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, match::kRedirectCountdown + 6));
}

TEST_F(MatchEndTest, HostLeavingBeforeItsVictoryStepLeavesTheRedirectAndReloadToTheNewHost) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}});
  auto& alice = *ctx[0];
  ASSERT_TRUE(cluster.catchRobber(alice, *ctx[1]));
  ASSERT_TRUE(cluster.until([&] { return allEnded(); }, 3));
  gm(0).cancelInvoke("PoliceWin");  // the host is slow: the others run their victory first
  cluster.run(1.2);
  EXPECT_TRUE(kop::test::matchField(&gm(1), "victoryRun") && kop::test::matchField(&gm(2), "victoryRun"));
  EXPECT_FALSE(kop::test::MatchRigging::redirectReceived(gm(1)));
  alice.net().leaveRoom();
  ctx = {ctx[1], ctx[2]};
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 5));
  for (auto* c : ctx) EXPECT_TRUE(kop::test::matchField(MatchCluster::gm(*c), "policeIsWinning")) << c->nickname();
  ASSERT_TRUE(cluster.until([&] { return allBackInLobby(); }, match::kRedirectCountdown + 4));
}

TEST_F(MatchEndTest, LeavingBetweenTheVictoryAndTheEndScreenStillPaysAndTheLastHostLeavesTheVoiceChannel) {
  play({{"ALICE", true}, {"BOB", false}});
  ASSERT_TRUE(cluster.catchRobber(*ctx[0], *ctx[1]));
  ASSERT_TRUE(cluster.until(
      [&] { return kop::test::matchField(&gm(0), "victoryRun") && kop::test::matchField(&gm(1), "victoryRun"); }, 4));
  ASSERT_FALSE(kop::test::matchField(&gm(0), "matchSettled"));
  // Bob leaves at once: the robbers lost, nothing to pay him, but his copy is settled.
  gm(1).LeaveRoom();
  EXPECT_EQ(payouts[1]->coin, 0);
  cluster.run(1.5);  // Bob's avatar is gone from Alice's scene: hers is the last
  auto* voice = dynamic_cast<kop::test::RecordingVoiceChat*>(&net::voiceChat(*ctx[0]));
  ASSERT_NE(voice, nullptr);
  voice->login("ALICE");
  const auto leavesBefore = std::count(voice->calls.begin(), voice->calls.end(), "leave");
  gm(0).LeaveRoom();
  EXPECT_EQ(payouts[0]->coin, 40 + 10);  // outstanding officer alone, team victory, MVP bonus
  EXPECT_EQ(std::count(voice->calls.begin(), voice->calls.end(), "leave"), leavesBefore + 1);
  ASSERT_TRUE(cluster.until([&] { return ctx[0]->sceneName() == "MainMenu"; }, 3));
  EXPECT_EQ(payouts[0]->coin, 50);
}

TEST_F(MatchEndTest, LoneHostLeavesAPublicRoomAfterSixtySecondsButStaysInAPrivateOne) {
  for (const bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "public" : "private");
    auto& a = cluster.add(visible ? "PUBLIC" : "PRIVATE");
    ASSERT_TRUE(cluster.create(a, 4, visible));
    ASSERT_NE(cluster.take(a, true), nullptr);
    auto* g = MatchCluster::gm(a);
    cluster.run(30);
    EXPECT_EQ(a.sceneName(), "Map01");
    const std::string leave = g->lobbyNode("LobbyButtonGroup/ButtonLeave")->text;
    EXPECT_EQ(leave.find("(") != std::string::npos, visible) << leave;  // the countdown shows in public rooms
    EXPECT_NE(a.world().prefs().getString(ui::prefs::kHostLeaveRoom), "Yes");
    cluster.run(31);
    EXPECT_EQ(a.sceneName(), visible ? "MainMenu" : "Map01");
    cluster.run(1);
    // The host sent away is told why in the main menu; one in a private room is never sent away.
    EXPECT_EQ(noticed(a, "LONEHOSTLEFT"), visible);
    EXPECT_EQ(net::notifications(a).history.size(), visible ? 1u : 0u);
    if (a.net().inRoom()) a.net().leaveRoom();
    cluster.run(1);
  }
}

TEST_F(MatchEndTest, OnlyTheHostIsTimedOutForLosingFocus) {
  play({{"ALICE", true}, {"BOB", false}});
  auto focus = [](client::ClientContext& c, const char* on) { c.onApplicationFocus(std::string_view(on) == "true"); };
  focus(*ctx[1], "false");
  cluster.run(61);
  EXPECT_EQ(ctx[1]->sceneName(), "Map01");
  EXPECT_FALSE(noticed(*ctx[1], "IDLETOOLONG"));
  // The host: back in focus before the time is up keeps it; a full minute away makes it leave.
  focus(*ctx[0], "false");
  cluster.run(30);
  focus(*ctx[0], "true");
  focus(*ctx[0], "false");
  cluster.run(59);
  EXPECT_EQ(ctx[0]->sceneName(), "Map01");
  cluster.run(2);
  EXPECT_EQ(ctx[0]->sceneName(), "MainMenu");
  EXPECT_TRUE(cluster.until([&] { return noticed(*ctx[0], "IDLETOOLONG"); }, 3));
}

}  // namespace
}  // namespace kop::match
