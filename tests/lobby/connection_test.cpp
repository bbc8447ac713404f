// The connection keeper: region choice, application-id fail-over on the service's concurrent-user limit, the
// status labels, the name tables and the fresh keeper after leaving a room.
#include <gtest/gtest.h>

#include <algorithm>

#include "lobby_cluster.h"
#include "ui/preference_keys.h"

namespace kop::lobby {
namespace {

using test::LobbyCluster;

// Runs clients against an in-process room hub and checks which region and application id the
// connection keeper settles on, and what it reports on the way. Tests add a client, step the
// shared virtual clock until it is in the lobby or shows the expected label, then compare the
// keeper's fields with the session and the stored preferences. The definition built here caps the
// users of each id, so the order in which clients enter decides who is pushed on: with a cap of 1,
// the first client in the lobby fills that id.
net::LocalHubDef limited(std::map<std::string, int> limits) {
  net::LocalHubDef def;
  def.service.ccuLimits = std::move(limits);
  return def;
}

TEST(ConnectionManager, FirstStartWithoutPreferencesConnectsToAsiaWithTheFirstId) {
  LobbyCluster cluster;
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.inLobby(a));
  auto* cm = LobbyCluster::keeper(a);
  EXPECT_EQ(a.world().prefs().getString(ui::prefs::kBestRegionCode), "asia");
  EXPECT_EQ(a.world().prefs().getString(ui::prefs::kSelectedRegion), "asia");
  EXPECT_EQ(cm->currentRegion, "asia");
  EXPECT_EQ(a.net().appId(), "kopratu-a");
  EXPECT_TRUE(cm->hasJoinLobby);
  EXPECT_EQ(cm->statusText(), "Connected to Asia 01");
  EXPECT_EQ(LobbyCluster::menuNode(a, "TopBar/StatusText")->text, "Connected to Asia 01");
}

TEST(ConnectionManager, StoredUswConnectsToUsAndStoresUs) {
  LobbyCluster cluster;
  // The preference goes in as "usw", while the session, the keeper and the preference itself must
  // all read "us" afterwards, so the keeper has to write the converted code back and not just
  // connect with it.
  auto& a = cluster.add(
      "ALICE", [](client::ClientContext& c) { c.world().prefs().setString(ui::prefs::kSelectedRegion, "usw"); });
  ASSERT_TRUE(cluster.inLobby(a));
  EXPECT_EQ(a.net().region(), "us");
  EXPECT_EQ(LobbyCluster::keeper(a)->currentRegion, "us");
  EXPECT_EQ(a.world().prefs().getString(ui::prefs::kSelectedRegion), "us");
  EXPECT_EQ(LobbyCluster::keeper(a)->statusText(), "Connected to United States 01");
}

TEST(ConnectionManager, FullFirstIdFailsOverToTheSecond) {
  LobbyCluster cluster(limited({{"kopratu-a", 1}}));
  auto& a = cluster.add("ALICE");
  // ALICE has to be in the lobby before BOB is added, because she must already hold the single
  // place on "kopratu-a" when he tries it.
  ASSERT_TRUE(cluster.inLobby(a));
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.inLobby(b));
  auto* cm = LobbyCluster::keeper(b);
  EXPECT_EQ(b.net().appId(), "kopratu-b");
  EXPECT_EQ(cm->serverIndex, 1);
  // The labels in the order they were written, with the connection steps in between.
  const auto& h = cm->statusHistory();
  auto at = std::find(h.begin(), h.end(), "Server 01 Full");
  ASSERT_NE(at, h.end());
  // The next label is dereferenced below, so a history that ends at "Server 01 Full" has to stop
  // the test here.
  ASSERT_NE(at + 1, h.end());
  EXPECT_EQ(*(at + 1), "Reconnecting to server 02");
  EXPECT_EQ(h.back(), "Connected to Asia 02");
  EXPECT_EQ(a.net().appId(), "kopratu-a");  // the first client is not disturbed
}

TEST(ConnectionManager, EveryIdFullShowsServerFullInRed) {
  LobbyCluster cluster(limited({{"kopratu-a", 1}, {"kopratu-b", 1}}));
  ASSERT_TRUE(cluster.inLobby(cluster.add("ALICE")));
  ASSERT_TRUE(cluster.inLobby(cluster.add("BOB")));
  auto& c = cluster.add("CAROL");
  const std::string full = "<color=red>All servers are full, please try again later.</color>";
  // CAROL never reaches the lobby, so the wait is on the label instead of inLobby. The keeper is
  // tested for null first because it may not exist in the first frames.
  ASSERT_TRUE(
      cluster.until([&] { return LobbyCluster::keeper(c) && LobbyCluster::keeper(c)->statusText() == full; }, 1));
  auto* cm = LobbyCluster::keeper(c);
  EXPECT_FALSE(c.net().isConnected());
  EXPECT_EQ(cm->serverIndex, 1);
}

TEST(ConnectionManager, GuestPlaysOnlineOnlyWhileTheLobbyIsJoined) {
  LobbyCluster cluster;
  auto& a = cluster.add("ALICE",
                        [](client::ClientContext& c) { c.world().prefs().setString(ui::prefs::kPlatform, "Guest"); });
  ASSERT_TRUE(cluster.inLobby(a));
  auto* online = LobbyCluster::ui(a, net::kOnlineButtonPath);
  // The menu scene may come without this button; the test then adds one under MainGroup, so that
  // there is a node whose state can be read below.
  if (!online) online = &LobbyCluster::menuNode(a, "MainGroup")->addChild("ButtonOnline", engine::UiKind::Button);
  a.net().disconnect();
  ASSERT_TRUE(cluster.until([&] { return !LobbyCluster::keeper(a)->hasJoinLobby; }, 1));
  EXPECT_FALSE(online->interactable());
  // The offline check brings the connection back, and with the lobby the button.
  ASSERT_TRUE(cluster.until([&] { return a.net().inLobby(); }, 3));
  EXPECT_TRUE(online->interactable());
}

TEST(ConnectionManager, AnotherRegionAlwaysStartsFromTheFirstId) {
  LobbyCluster cluster;
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.inLobby(a));
  auto* cm = LobbyCluster::keeper(a);
  // Index 1 is requested, but the move from "asia" to "eu" resets it to 0, which gives
  // "kopratu-a". The second call finds the region unchanged, keeps the 1 and lands on "kopratu-b".
  cm->ConnectToEurope(1);
  ASSERT_TRUE(cluster.until([&] { return a.net().inLobby(); }));
  EXPECT_EQ(a.net().region(), "eu");
  EXPECT_EQ(a.net().appId(), "kopratu-a");
  cm->ConnectToEurope(1);  // the same region keeps the index it is given
  ASSERT_TRUE(cluster.until([&] { return a.net().inLobby(); }));
  EXPECT_EQ(a.net().appId(), "kopratu-b");
}

TEST(ConnectionManager, NameTablesAnswerOnlyTheirOwnNames) {
  LobbyCluster cluster;
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.inLobby(a));
  auto* cm = LobbyCluster::keeper(a);
  EXPECT_EQ(cm->GetCharacterName("CharPolice"), "CharPolice");
  EXPECT_EQ(cm->GetPropName("prop_banana01_SP"), "prop_banana01_SP");
  EXPECT_EQ(cm->GetParticlesName("Loveable"), "Loveable");
  // A name missing from the table gives an empty string, including the empty name itself.
  EXPECT_EQ(cm->GetCharacterName("MoneyBag"), "");
  EXPECT_EQ(cm->GetPropName("PuffSmoke"), "");
  EXPECT_EQ(cm->GetParticlesName(""), "");
}

TEST(ConnectionManager, LeavingARoomBringsAFreshKeeperThatConnectsAgain) {
  LobbyCluster cluster(limited({{"kopratu-a", 1}}));
  // ALICE stays connected for the whole test and keeps "kopratu-a" full, so BOB has to fail over
  // on his first connection and again after leaving the room.
  ASSERT_TRUE(cluster.inLobby(cluster.add("ALICE")));
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.inLobby(b));
  ASSERT_EQ(LobbyCluster::keeper(b)->serverIndex, 1);
  ASSERT_FALSE(cluster.create(b, 4).empty());
  auto* old = LobbyCluster::keeper(b);
  EXPECT_NE(old, nullptr);  // it lived across the map scene load
  LobbyCluster::gm(b)->LeaveRoom();
  ASSERT_TRUE(cluster.until([&] { return b.sceneName() == "MainMenu" && b.net().inLobby(); }));
  auto* fresh = LobbyCluster::keeper(b);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(b.net().appId(), "kopratu-b");  // index 0 was full again, so it failed over once more
  EXPECT_EQ(fresh->serverIndex, 1);
}

}  // namespace
}  // namespace kop::lobby
