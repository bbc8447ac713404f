// Taking a side with the remembered character, the random side, spawn-point rotation, the feeds and the ping
// label.
#include <gtest/gtest.h>

#include "account/user_data_manager.h"
#include "avatar/player_controller_net.h"
#include "client/net_view.h"
#include "engine/ui_markup.h"
#include "lobby_cluster.h"
#include "match/lobby_feed.h"
#include "match/lobby_util.h"
#include "match/match_calls.h"
#include "support/match_state.h"
#include "ui/preference_keys.h"

namespace kop::lobby {
namespace {

using test::LobbyCluster;

// The colour of the run that reads `word` in a rich-text label; transparent when no run reads it.
engine::Color colourOf(const std::string& text, const std::string& word) {
  // The comparison is against a whole run, spaces included, so a word inside a longer run is not
  // found. The transparent fallback then fails the caller's comparison instead of passing by
  // chance.
  for (const auto& run : engine::markupRuns(text))
    if (run.text == word) return run.color;
  return engine::Color::clear();
}

// The second argument is how many places to hand out and the third is the index to start from.
// With two points, three places and start 1, the indices run 1, 0, 1, which gives x = 2, 1, 2.
TEST(SpawnRotation, SidesTakeTheirPointsInTurnFromTheDrawnIndex) {
  const std::vector<Vec3> two = {{1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(match::spawnRotation(two, 3, 1), (std::vector<Vec3>{{2, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(match::spawnRotation(two, 2, 0), (std::vector<Vec3>{{1, 0, 0}, {2, 0, 0}}));
  // Three places are asked for, but with no points there is no index to wrap round, so the answer
  // must be an empty list.
  EXPECT_TRUE(match::spawnRotation({}, 3, 0).empty());
}

// The cases sit on both sides of each limit: 110 is still green and 111 yellow, 200 is still
// yellow and 201 red. Only the number is inside the colour tag; the unit stays outside it.
TEST(PingLabel, ColourByRoundTrip) {
  struct Case {
    int ms;
    const char* text;
  };
  for (const auto& c : {Case{52, "<color=#2FF100>52</color> ms"}, Case{110, "<color=#2FF100>110</color> ms"},
                        Case{111, "<color=#FDE012>111</color> ms"}, Case{200, "<color=#FDE012>200</color> ms"},
                        Case{201, "<color=#FF2828>201</color> ms"}})
    EXPECT_EQ(match::pingLabel(c.ms), c.text);
}

class MatchStartTest : public ::testing::Test {
 protected:
  // The optional callback goes to the cluster with the new client, so preferences are set before a
  // room is created. An empty room code means creation failed; it is checked with EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  client::ClientContext& enter(const std::function<void(client::ClientContext&)>& prefs = {}) {
    auto& a = cluster.add("ALICE", prefs);
    EXPECT_FALSE(cluster.create(a, 4).empty());
    return a;
  }
  // Gives null until the client has an avatar. The tests dereference the result directly, so they
  // assert that taking a side succeeded first.
  avatar::PlayerControllerNet* avatarOf(client::ClientContext& c) {
    auto* obj = LobbyCluster::gm(c)->localPlayer().get();
    return obj ? obj->getComponent<avatar::PlayerControllerNet>() : nullptr;
  }
  LobbyCluster cluster;
};

TEST_F(MatchStartTest, TakingASideWritesTheRoleAndCurrentTeamAndLeavesTheDefaultLook) {
  auto& a = enter();
  // The emote wheel and the character selection screen hear of the side and the avatar.
  std::vector<avatar::E_Team> told, rebuilt;
  engine::ObjectHandle toldAvatar;
  // Both listeners are attached before the side is taken, otherwise the first event would be
  // missed. They collect into vectors so that a repeated event shows up as an extra entry.
  LobbyCluster::gm(a)->onSideTaken().add([&](avatar::E_Team t, engine::ObjectHandle h) {
    told.push_back(t);
    toldAvatar = h;
  });
  LobbyCluster::gm(a)->onCharacterListRebuild().add([&](avatar::E_Team t) { rebuilt.push_back(t); });
  ASSERT_TRUE(cluster.take(a, true));
  cluster.run(0.2);
  EXPECT_EQ(told, std::vector<avatar::E_Team>{avatar::E_Team::POLICE});
  EXPECT_EQ(toldAvatar, LobbyCluster::gm(a)->localPlayer());
  // The rebuild event comes later than the side event: nothing after 0.2 s, exactly one entry
  // after 1.3 s in total. The role panel is likewise shown at the first check and hidden at the
  // second.
  EXPECT_TRUE(rebuilt.empty());
  EXPECT_EQ(a.world().prefs().getString(ui::prefs::kCurrentTeam), "Police");
  const auto* me = a.net().localPlayer();
  // Properties are variants, so a missing key or a value of another type throws and fails the
  // test. The finished flag is the string "Yes", not a bool.
  EXPECT_EQ(std::get<std::string>(me->properties.at("Role")), "Police");
  EXPECT_EQ(std::get<std::string>(me->properties.at("DoneSelectRole")), "Yes");
  EXPECT_EQ(avatarOf(a)->variant(), 0);
  EXPECT_FALSE(LobbyCluster::gm(a)->lobbyNode("SidePickPanel")->visible());
  EXPECT_TRUE(LobbyCluster::gm(a)->lobbyNode("PoliceRole")->visible());
  cluster.run(1.1);
  EXPECT_EQ(rebuilt, std::vector<avatar::E_Team>{avatar::E_Team::POLICE});
  EXPECT_FALSE(LobbyCluster::gm(a)->lobbyNode("PoliceRole")->visible());
  EXPECT_EQ(LobbyCluster::gm(a)->slotAt(match::E_Team::POLICE, 0)->nameText(), "ALICE");
  // The network label on the in-process hub: a short round trip, in green.
  const std::string ping = LobbyCluster::gm(a)->lobbyNode("NetworkText")->text;
  // Read straight after the label with no frame in between, so that both come from the same
  // measurement.
  const std::string ms = std::to_string(a.net().pingMs());
  EXPECT_EQ(engine::stripMarkup(ping), ms + " ms");
  EXPECT_EQ(colourOf(ping, ms), engine::Color::rgba8(0x2F, 0xF1, 0x00));
}

TEST_F(MatchStartTest, RememberedCharacterAppliesOnlyWhenStillOwned) {
  struct Case {
    const char* code;
    int index;
    int wantVariant;
  };
  // The profile cache owns ROB00 and ROB01 (as a signed-in profile would); a code it does not own, such as a
  // character sold back or lost with a profile reset, keeps the default look.
  for (const auto& c : {Case{"ROB01", 1, 1}, Case{"ROB99", 2, 0}}) {
    SCOPED_TRACE(c.code);
    // Each case builds its own cluster rather than using the fixture's, so preferences and rooms
    // of the first case cannot influence the second.
    LobbyCluster local;
    auto& a = local.add("ALICE", [&](client::ClientContext& ctx) {
      auto& p = ctx.world().prefs();
      p.setString(ui::prefs::kLastSelectCategory, "Robber");
      p.setString(ui::prefs::kLastSelectBtnCode, c.code);
      p.setInt(ui::prefs::kLastSelectBtnIndex, c.index);
    });
    // The owned list has to be in place before the side is taken, since that is when the
    // remembered code is checked against it.
    account::userData(a).robberUnlockChars = {"ROB00", "ROB01"};
    const std::string code = local.create(a, 4);
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(local.take(a, false));
    local.run(0.2);
    EXPECT_EQ(LobbyCluster::gm(a)->localPlayer()->getComponent<avatar::PlayerControllerNet>()->variant(),
              c.wantVariant);
    // The look is kept for late joiners: a player who joins afterwards sees the same character.
    auto& b = local.add("BOB");
    ASSERT_TRUE(local.join(b, code));
    avatar::PlayerControllerNet* seen = nullptr;
    ASSERT_TRUE(local.until(
        [&] {
          // Bob has not picked a side, so the avatar searched for is Alice's copy in his world.
          // Skipping avatars that are his own keeps the check on the remote one.
          for (auto* o : b.world().findAllByTag("Robber"))
            if (auto* p = o->getComponent<avatar::PlayerControllerNet>(); p && !p->isMine()) seen = p;
          return seen != nullptr;
        },
        3));
    // The avatar may be found before its look has arrived, so the variant is compared only after
    // another half second.
    local.run(0.5);
    EXPECT_EQ(seen->variant(), c.wantVariant);
  }
}

// The stored index is 3 and the special flag is set, so the reset is visible: after the side is
// taken the flag's key is gone, the index reads 0 and the avatar has the default variant.
TEST_F(MatchStartTest, StoredSpecialCharacterOfAnAccountNotOnTheListIsReset) {
  auto& a = enter([](client::ClientContext& ctx) {
    auto& p = ctx.world().prefs();
    p.setString(ui::prefs::kLastSelectCategory, "Robber");
    p.setString(ui::prefs::kLastSelectBtnCode, "SROB01");
    p.setInt(ui::prefs::kLastSelectBtnIndex, 3);
    p.setString(ui::prefs::kLastSelectIsSpecial, "Yes");
    p.setString(ui::prefs::kPlatform, "Guest");
  });
  ASSERT_TRUE(cluster.take(a, false));
  cluster.run(0.2);
  auto& p = a.world().prefs();
  EXPECT_FALSE(p.hasKey(ui::prefs::kLastSelectIsSpecial));
  EXPECT_EQ(p.getInt(ui::prefs::kLastSelectBtnIndex), 0);
  EXPECT_EQ(avatarOf(a)->variant(), 0);
  EXPECT_FALSE(avatarOf(a)->isSpecialUser());
}

// The room holds four, and Alice and Bob use up both police places. Carol's attempt must therefore
// fail without leaving an avatar behind.
TEST_F(MatchStartTest, SideWithoutAPlaceShowsThePickPanelAndCreatesNothing) {
  auto& a = enter();
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.join(b, a.net().currentRoom()->name));
  ASSERT_TRUE(cluster.take(a, true));
  ASSERT_TRUE(cluster.take(b, true));
  auto& c = cluster.add("CAROL");
  ASSERT_TRUE(cluster.join(c, a.net().currentRoom()->name));
  cluster.run(0.3);
  auto* gm = LobbyCluster::gm(c);
  // Hidden by hand first, so that the panel being visible afterwards can only be the work of the
  // refused spawn.
  gm->lobbyNode("SidePickPanel")->setVisible(false);
  gm->SpawnPolice();
  EXPECT_FALSE(gm->localPlayer().alive());
  EXPECT_TRUE(gm->lobbyNode("SidePickPanel")->visible());
  EXPECT_EQ(gm->lobbyNode("SidePickPanel/ButtonPolice/PoliceCountText")->text, "Full");
  gm->RandomRoleAssigned();  // only the robber side is free
  ASSERT_TRUE(cluster.until([&] { return gm->localPlayer().alive(); }, 1));
  EXPECT_EQ(c.world().prefs().getString(ui::prefs::kCurrentTeam), "Robber");
}

TEST_F(MatchStartTest, FeedsWriteTheirLinesOnEveryClientAndFadeThemOut) {
  auto& a = enter();
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.join(b, a.net().currentRoom()->name));
  auto* gmB = LobbyCluster::gm(b);
  auto feed = [](client::ClientContext& c, const char* which) {
    return kop::test::matchField<nlohmann::json>(LobbyCluster::gm(c), which);
  };
  ASSERT_TRUE(cluster.until([&] { return !feed(a, "ConnectionInfoList").empty(); }, 1));
  EXPECT_EQ(feed(a, "ConnectionInfoList").back(), "BOB has joined the game");
  ASSERT_TRUE(cluster.take(a, false));  // the master's own avatar announces the master
  ASSERT_TRUE(cluster.until([&] { return !feed(b, "ConnectionInfoList").empty(); }, 1));
  EXPECT_EQ(feed(b, "ConnectionInfoList").back(), "ALICE has joined the game");

  auto* view = a.view(match::kGameManagerViewId);
  view->rpc(match::calls::kNotifyCaughtRobber, net::RpcTarget::All, std::string("ALICE"), std::string("BOB"));
  // Spaces the two lines two seconds apart, so that the later waits can catch one expiring while
  // the other remains.
  cluster.run(2);
  view->rpc(match::calls::kNotifyMoneybagTaken, net::RpcTarget::AllBuffered, std::string("BOB"));
  ASSERT_TRUE(cluster.until([&] { return feed(b, "GameplayFeedList").size() == 2; }, 1));
  EXPECT_EQ(feed(b, "GameplayFeedList")[0], "<color=#008EFF>ALICE</color> caught <color=#FF1C1C>BOB</color>");
  EXPECT_EQ(feed(b, "GameplayFeedList")[1], "<color=#FF1C1C>BOB</color> grabbed <color=green>the money bag</color>!");
  // What the player sees: the feed's label reads as plain text with the names in the side colours.
  const auto* shown = gmB->lobbyNode("GameplayFeed")->child(0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(engine::stripMarkup(shown->text), "ALICE caught BOB");
  EXPECT_EQ(colourOf(shown->text, "ALICE"), engine::Color::rgba8(0x00, 0x8E, 0xFF));
  EXPECT_EQ(colourOf(shown->text, "BOB"), engine::Color::rgba8(0xFF, 0x1C, 0x1C));
  EXPECT_EQ(colourOf(shown->text, " caught "), engine::Color::white());
  EXPECT_FLOAT_EQ(shown->alpha(), 1);
  cluster.run(3.3);  // the first line is 5.3 s old: fading out
  EXPECT_LT(shown->alpha(), 1);
  // The first line is now about 5.7 s old and gone, while the second is about 3.7 s old and stays.
  // The next wait takes the second to about 6.2 s, past its end as well.
  cluster.run(0.4);
  ASSERT_EQ(feed(b, "GameplayFeedList").size(), 1u);
  cluster.run(2.5);
  EXPECT_TRUE(feed(b, "GameplayFeedList").empty());
  EXPECT_EQ(gmB->lobbyNode("GameplayFeed")->childCount(), 0u);
}

TEST_F(MatchStartTest, ReleaseAndEscapeLines) {
  auto& a = enter();
  auto* view = a.view(match::kGameManagerViewId);
  // A line is the word of the robber it names: here the sender.
  view->rpc(match::calls::kNotifyReleaseRobber, net::RpcTarget::All, a.nickname(), std::string("CAROL"));
  view->rpc(match::calls::kNotifyEscapeByLockpick, net::RpcTarget::All, a.nickname());
  // Read without running a frame, so the test relies on a call to all clients taking effect on the
  // sender at once.
  const auto feed = kop::test::matchField<nlohmann::json>(LobbyCluster::gm(a), "GameplayFeedList");
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0], "<color=#FF1C1C>" + a.nickname() + "</color> was set free by <color=#FF1C1C>CAROL</color>");
  EXPECT_EQ(feed[1], "<color=#FF1C1C>" + a.nickname() + "</color> picked the lock and escaped!");
}

}  // namespace
}  // namespace kop::lobby
