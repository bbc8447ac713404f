// The end screen on several clients (banner, achievement rows, ranking, MVP panel, boost marker, head
// pictures) and the main menu's portrait chooser.
#include <gtest/gtest.h>

#include "account/login_manager.h"
#include "economy/catalogs/catalogs.h"
#include "engine/ui_tree.h"
#include "match/end_screen.h"
#include "match/player_card_manager.h"
#include "match_cluster.h"
#include "net/notifications.h"
#include "support/match_state.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/text_keys.h"

namespace kop::match {
namespace {

using test::MatchCluster;

// Short matches are played on several clients in one process until each shows its end screen,
// which is then read from two sides: the fields of EndScreen2 and the UI nodes under
// kEndScreenPath. Each client has its own game manager and its own screen, so what one shows says
// nothing about the others, and the checks go client by client. The portrait tests need no match:
// one client in the main menu gets its preferences written, the scene is loaded again, and the
// card and the chooser are read.
EndScreen2& screenOf(client::ClientContext& c) { return *MatchCluster::gm(c)->gameObject().getComponent<EndScreen2>(); }
// The result is mostly dereferenced at once, so rel has to be the exact node path below the end
// screen's root, without a leading slash.
engine::UiNode* screenNode(client::ClientContext& c, const std::string& rel) {
  return c.world().ui().find(std::string(kEndScreenPath) + "/" + rel);
}
// Null means that the screen has no such row at all, which differs from a row that is there but
// not ticked. The tests rely on both answers.
const ScoreChecklist* row(const EndScreen2& s, const std::string& code) {
  for (const auto& r : s.checklist)
    if (r.code == code) return &r;
  return nullptr;
}

// There is no SetUp, because the cast differs from test to test: each one calls play() or builds
// its own match.
class EndScreenTest : public ::testing::Test {
 protected:
  // Entry i of players becomes ctx[i], and the first one creates the room and starts the match.
  // The function has to return void, since a failing ASSERT leaves it with a plain return.
  void play(const std::vector<std::pair<std::string, bool>>& players) {
    for (const auto& [name, police] : players) ctx.push_back(&cluster.add(name));
    ASSERT_TRUE(cluster.create(*ctx[0]));
    for (size_t i = 1; i < ctx.size(); ++i) ASSERT_TRUE(cluster.join(*ctx[i]));
    // Everyone has an avatar before the match starts, in list order.
    for (size_t i = 0; i < ctx.size(); ++i) ASSERT_NE(cluster.take(*ctx[i], players[i].second), nullptr);
    ASSERT_TRUE(cluster.start(*ctx[0]));
  }
  // Used as the condition of cluster.until, so it is asked again and again: true once the last
  // client has its enableRedirect set, not the first.
  bool allOnEndScreen() {
    for (auto* c : ctx)
      if (!kop::test::matchField(MatchCluster::gm(*c), "enableRedirect")) return false;
    return true;
  }
  MatchCluster cluster;
  // Plain pointers that own nothing.
  std::vector<client::ClientContext*> ctx;
};

// Bob and Carol must end level for the tie. Carol picks the bag up with half a second left on the
// clock, far from the 15 s that would earn her a row of her own, so both stay at 42.
TEST_F(EndScreenTest, RobberVictoryWithTiedWinnersShowsEveryRowNoMvpAndTeamVictoryOnlyToTheWinners) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", false}});
  // Written before the match ends, and only in Alice's preferences, so that the other two screens
  // can show the opposite.
  ctx[0]->world().prefs().setInt(ui::prefs::kInBoostMode, 1);
  ASSERT_TRUE(cluster.pickUpBag(*ctx[2]));
  // Every client counts its own holdTimer, so each has to be set. This comes after the pickup,
  // because the clock stands still until a bag is taken.
  for (auto* c : ctx) kop::test::MatchRigging::setClock(*MatchCluster::gm(*c), 0.5f);
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));

  // Alice plays with the coin boost: her screen says so.
  auto& police = screenOf(*ctx[0]);
  EXPECT_EQ(police.roleWinLoseImg, "policeLose");
  EXPECT_TRUE(police.boostShown);
  EXPECT_TRUE(screenNode(*ctx[0], "BoostIcon")->visible());
  EXPECT_EQ(row(police, "BA04"), nullptr);  // no team-victory row for the losing side
  ASSERT_NE(row(police, "PA01"), nullptr);
  EXPECT_TRUE(row(police, "PA01")->isToogleType);
  EXPECT_FALSE(row(police, "PA01")->ticked);
  EXPECT_EQ(row(police, "PA01")->achievementName, "OUTSTANDING OFFICER");
  EXPECT_EQ(police.checklist.size(), 3u + 4u);
  // One node per checklist entry: 3 + 4 = 7 in the data and 7 in the panel.
  EXPECT_EQ(screenNode(*ctx[0], "ChecklistPanel/ChecklistContent/Content")->childCount(), 7u);

  auto& bob = screenOf(*ctx[1]);
  EXPECT_EQ(bob.roleWinLoseImg, "robberWin");
  EXPECT_FALSE(bob.boostShown);
  EXPECT_FALSE(screenNode(*ctx[1], "BoostIcon")->visible());
  auto& carol = screenOf(*ctx[2]);
  EXPECT_EQ(carol.roleWinLoseImg, "robberWin");
  EXPECT_EQ(screenNode(*ctx[2], "RoleWinLoseImg/ResultText")->text, ctx[2]->text().text(ui::TextKeys::kYOUWIN));
  EXPECT_EQ(screenNode(*ctx[0], "RoleWinLoseImg/ResultText")->text, ctx[0]->text().text(ui::TextKeys::kYOULOSE));
  ASSERT_NE(row(carol, "BA04"), nullptr);
  EXPECT_FALSE(row(carol, "BA04")->isToogleType);
  EXPECT_EQ(row(carol, "BA04")->number, 10);
  EXPECT_TRUE(row(carol, "RA02")->ticked);   // inmates for life, shared by both (nobody released anybody)
  EXPECT_TRUE(row(carol, "RA03")->ticked);   // never caught
  EXPECT_FALSE(row(carol, "RA01")->ticked);  // did not carry for 15 s
  // RA03 gives 20, RA02 gives 25 / 2 = 12 in whole numbers, and BA04 gives 10, together 42. The
  // unticked RA01 adds nothing.
  EXPECT_EQ(carol.totalScore, 20 + 12 + 10);
  EXPECT_EQ(screenNode(*ctx[2], "ChecklistPanel/TotalScoreText")->text, "42");

  // Tied winners: no MVP; every ranking row shows, the winners first in scene order, then Alice.
  for (auto* c : ctx) {
    SCOPED_TRACE(c->nickname());
    auto& s = screenOf(*c);
    EXPECT_FALSE(s.mvpShown);
    EXPECT_FALSE(screenNode(*c, "ScorePanel/PlayerMvp")->visible());
    ASSERT_EQ(s.toDisplayGO.size(), 3u);
    // Only the last place is checked here; the order among equals has its own test below.
    EXPECT_EQ(s.toDisplayGO[2].name, "ALICE");
    auto* rows = screenNode(*c, "ScorePanel/PlayerScoreContent/Content");
    ASSERT_EQ(rows->childCount(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(rows->child(i)->visible());
  }
}

// If equal points were left in scene order, the two officers' screens would disagree, so at least
// one of them would differ from Alice's list.
TEST_F(EndScreenTest, PlayersWithEqualPointsStandInTheSameOrderOnEveryScreen) {
  // Both officers take their side in the same frame, so each client creates its own avatar before it hears
  // of the other's: the two clients' scenes hold the officers in opposite orders.
  for (const char* name : {"ALICE", "BOB", "CAROL"}) ctx.push_back(&cluster.add(name));
  ASSERT_TRUE(cluster.create(*ctx[0]));
  for (size_t i = 1; i < ctx.size(); ++i) ASSERT_TRUE(cluster.join(*ctx[i]));
  ASSERT_NE(cluster.take(*ctx[0], false), nullptr);
  MatchCluster::gm(*ctx[1])->SpawnPolice();
  MatchCluster::gm(*ctx[2])->SpawnPolice();
  // Time for both new avatars to reach all clients before the match starts.
  cluster.run(1);
  ASSERT_TRUE(cluster.start(*ctx[0]));
  ASSERT_TRUE(cluster.pickUpBag(*ctx[0]));
  for (auto* c : ctx) kop::test::MatchRigging::setClock(*MatchCluster::gm(*c), 0.5f);
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));

  std::vector<std::string> first;
  for (const auto& r : screenOf(*ctx[0]).toDisplayGO) first.push_back(r.name);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], "ALICE");  // the winner, then the two officers with nothing
  for (auto* c : {ctx[1], ctx[2]}) {
    std::vector<std::string> names;
    for (const auto& r : screenOf(*c).toDisplayGO) names.push_back(r.name);
    EXPECT_EQ(names, first) << c->nickname();
  }
}

// Carol catches the only robber, which ends the match without touching the clock. Both officers
// win, but only Carol has the catch, so there is a single best winner.
TEST_F(EndScreenTest, MvpPanelShowsTheBestWinnerAndHidesItsRankingRow) {
  play({{"ALICE", true}, {"BOB", false}, {"CAROL", true}});
  ASSERT_TRUE(cluster.catchRobber(*ctx[2], *ctx[1]));
  ASSERT_TRUE(cluster.until([&] { return allOnEndScreen(); }, 6));
  for (auto* c : ctx) {
    SCOPED_TRACE(c->nickname());
    auto& s = screenOf(*c);
    EXPECT_TRUE(s.mvpShown);
    EXPECT_EQ(screenNode(*c, "ScorePanel/PlayerMvp/PlayerMvpName")->text, "CAROL");
    EXPECT_EQ(screenNode(*c, "ScorePanel/PlayerMvp/PlayerMvpScore")->text, "40");
    EXPECT_EQ(screenNode(*c, "ScorePanel/PlayerMvp/PlayerMvpIcon")->sprite, "characters/POL01_head");
    auto* rows = screenNode(*c, "ScorePanel/PlayerScoreContent/Content");
    // The MVP's row is hidden, not removed: there are still three children, and Alice stays at
    // index 1.
    ASSERT_EQ(rows->childCount(), 3u);
    EXPECT_FALSE(rows->child(0)->visible());  // Carol, first by points, is in the MVP panel
    EXPECT_EQ(rows->child(1)->findChild("PlayerName")->text, "ALICE");
    EXPECT_TRUE(rows->child(1)->visible());
  }
  // PA01 goes to the officer who made the catch, not to the winning side: Alice won too and has it
  // unticked.
  EXPECT_TRUE(row(screenOf(*ctx[2]), "PA01")->ticked);
  EXPECT_FALSE(row(screenOf(*ctx[0]), "PA01")->ticked);
}

TEST_F(EndScreenTest, HeadPictureOfASpecialCharacterIsTheSpecialLook) {
  play({{"ALICE", true}, {"BOB", false}});
  auto* bob = MatchCluster::part<avatar::PlayerControllerNet>(*ctx[0], *ctx[1]);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(headPicture(bob->gameObject()), "characters/ROB01_head");
  bob->ChangePlayerSpecialDesign(0);  // as the owner's call does on every copy
  EXPECT_EQ(headPicture(bob->gameObject()), "characters/SROB01_head");
}

// --- portrait chooser ------------------------------------------------------------------------------------------

class PortraitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c = &cluster.add("ALICE");
    cluster.run(0.2);
  }
  // The menu scene again, so that the chooser starts from the stored preferences.
  PlayerCardManager& reload() {
    // The manager is looked up again after the load, so callers should go on with the returned one
    // and not with a pointer from before.
    c->loadScene("MainMenu");
    cluster.run(0.2);
    return *c->controllers().get<PlayerCardManager>();
  }
  std::string outside() {
    return c->world().ui().find(std::string(kPlayerCardGroupPath) + "/PlayerCard/Portrait")->sprite;
  }
  MatchCluster cluster;
  client::ClientContext* c = nullptr;
};

TEST_F(PortraitTest, StoredPortraitShowsOnBothImagesAndAnUnknownOneShowsTheFirstOfficer) {
  auto* m = c->controllers().get<PlayerCardManager>();
  ASSERT_NE(m, nullptr);
  // P01 is none of the codes the chooser offers, so the picture on the card comes from the same
  // fallback as NOPE below.
  EXPECT_EQ(c->world().prefs().getString(ui::prefs::kPortraitID), "P01");  // stored on the first start
  EXPECT_EQ(outside(), "characters/POL01_head");
  struct Case {
    const char* code;
    int index;
    const char* icon;
  };
  // The picture follows the code and the index is kept as stored, with no check of one against the
  // other. SPOL01 is stored with 6, although 6 is SROB01's place in the full list, and NOPE keeps
  // its 2 while the first officer is shown.
  for (const auto& k : {Case{"ROB02", 4, "characters/ROB02_head"}, Case{"SPOL01", 6, "characters/SPOL01_head"},
                        Case{"NOPE", 2, "characters/POL01_head"}}) {
    SCOPED_TRACE(k.code);
    c->world().prefs().setString(ui::prefs::kPortraitID, k.code);
    c->world().prefs().setInt(ui::prefs::kPortraitIndex, k.index);
    auto& r = reload();
    EXPECT_EQ(outside(), k.icon);
    EXPECT_EQ(r.insidePortrait()->sprite, k.icon);
    EXPECT_EQ(r.selectedIndex, k.index);
  }
}

// A button's place in the list is the index that gets stored, so the order of the codes matters as
// much as which ones are offered.
TEST_F(PortraitTest, ChooserOffersEnabledCharactersAndTheSpecialOnesToPrivilegedAccountsAndRemembersTheChoice) {
  auto* m = c->controllers().get<PlayerCardManager>();
  ASSERT_TRUE(c->world().ops().invoke("PlayerCardManager.DisplayIcon"));
  std::vector<std::string> codes;
  for (const auto& b : m->buttons) codes.push_back(b.btnCode);
  EXPECT_EQ(codes, (std::vector<std::string>{"POL01", "POL02", "POL03", "ROB01", "ROB02"}));  // ROB03 is disabled
  auto* grid = m->portraitContent();
  ASSERT_EQ(grid->childCount(), 5u);
  // Index and code, as text: the same two arguments that SetPortrait is invoked with further down.
  EXPECT_EQ(grid->child(4)->clickArguments, (std::vector<std::string>{"4", "ROB02"}));
  cluster.run(0.4);
  EXPECT_FLOAT_EQ(grid->child(0)->alpha(), 1.0f);  // the stored index 0
  EXPECT_FLOAT_EQ(grid->child(1)->alpha(), 0.5f);

  // Counts the matching notices in the whole history, so a choice announced twice would show up as
  // 2.
  const auto noticed = [&] {
    int n = 0;
    for (const auto& notice : net::notifications(*c).history) n += notice.text == "Portrait changed!";
    return n;
  };
  EXPECT_EQ(noticed(), 0);  // showing the chooser tells nothing
  ASSERT_TRUE(c->world().ops().invoke("PlayerCardManager.SetPortrait", {"4", "ROB02"}));
  EXPECT_EQ(noticed(), 1);
  cluster.run(0.4);
  EXPECT_FLOAT_EQ(grid->child(0)->alpha(), 0.5f);
  EXPECT_FLOAT_EQ(grid->child(4)->alpha(), 1.0f);
  EXPECT_EQ(outside(), "characters/ROB02_head");
  EXPECT_EQ(c->world().prefs().getString(ui::prefs::kPortraitID), "ROB02");
  EXPECT_EQ(c->world().prefs().getInt(ui::prefs::kPortraitIndex), 4);
  // After a reload the index can only come from the preferences, which proves that the choice was
  // stored.
  EXPECT_EQ(reload().selectedIndex, 4);

  // A privileged account, once the list is rebuilt, also gets the two special looks.
  auto& again = *c->controllers().get<PlayerCardManager>();
  c->controllers().get<account::LoginManager>()->userSuperSpecial = true;
  again.DisplayIcon();
  // Five ordinary characters plus two special ones. The special ones come last, so indexes 0 to 4
  // mean the same for every account.
  ASSERT_EQ(again.buttons.size(), 7u);
  EXPECT_EQ(again.buttons[5].btnCode, "SPOL01");
  EXPECT_EQ(again.buttons[6].btnCode, "SROB01");
}

}  // namespace
}  // namespace kop::match
