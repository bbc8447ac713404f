// The room's character and pet selection with several clients in one room on the virtual clock: a choice
// reaches every client (late joiners too) and the next avatar, locked entries change nothing, and special
// characters come after the regular ones for the accounts listed in the setting.
#include <gtest/gtest.h>

#include "account/user_data_manager.h"
#include "avatar/player_controller_net.h"
#include "economy/catalogs/catalogs.h"
#include "economy/selection/change_character_manager.h"
#include "lobby/lobby_cluster.h"
#include "ui/preference_keys.h"

namespace kop::economy::test {
namespace {

using nlohmann::json;

class SelectionTest : public ::testing::Test {
 protected:
  static ChangeCharacterManager& selection(client::ClientContext& c) {
    return *c.controllers().get<ChangeCharacterManager>();
  }
  // The variant the avatar owned by `owner` wears on client `on`.
  static int variantOf(client::ClientContext& on, const std::string& owner) {
    for (auto* p : on.world().findComponents<avatar::PlayerControllerNet>()) {
      json d;
      p->describe(d);
      if (p->gameObject().getComponent<client::NetView>()->ownerNickname() == owner) return d["playerVariant"];
    }
    return -1;
  }
  void own(client::ClientContext& c, std::vector<std::string> police) {
    auto& d = account::userData(c);
    d.policeUnlockChars = std::move(police);
    d.petUnlockChars = {"PET01", "PET02"};
  }
  // In a room on the police side, the character list built.
  void police(client::ClientContext& c) {
    ASSERT_TRUE(cluster.take(c, true));
    cluster.run(1.5);
  }

  lobby::test::LobbyCluster cluster;
};

TEST_F(SelectionTest, AChoiceReachesEveryClientAndTheNextAvatar) {
  auto& a = cluster.add("ALICE");
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.inLobby(a) && cluster.inLobby(b));
  own(a, {"POL01", "POL02"});
  const auto code = cluster.create(a, 4);
  ASSERT_TRUE(cluster.join(b, code));
  police(a);
  auto& s = selection(a);
  ASSERT_EQ(s.snapshot()["characters"].size(), 3u);

  s.ButtonSelectCharacter(2);  // POL03 is not owned
  cluster.run(0.5);
  EXPECT_EQ(variantOf(b, "ALICE"), 0);
  EXPECT_FALSE(a.world().prefs().hasKey(ui::prefs::kLastSelectBtnCode)) << "a locked press stores nothing";

  s.ButtonSelectCharacter(1);
  s.ButtonSelectPet(1);
  cluster.run(0.5);
  EXPECT_EQ(variantOf(a, "ALICE"), 1);
  EXPECT_EQ(variantOf(b, "ALICE"), 1);
  auto& prefs = a.world().prefs();
  EXPECT_EQ(prefs.getString(ui::prefs::kLastSelectCategory), "Police");
  EXPECT_EQ(prefs.getInt(ui::prefs::kLastSelectBtnIndex), 1);
  EXPECT_EQ(prefs.getString(ui::prefs::kLastSelectBtnCode), "POL02");
  EXPECT_EQ(prefs.getString(ui::prefs::kLastSelectIsSpecial), "No");
  EXPECT_EQ(prefs.getString(ui::prefs::kLastSelectPetBtnCode), "PET02");
  EXPECT_EQ(s.snapshot()["characterNameText"], "Anjing") << "the preview follows the last choice";

  // A late joiner sees the look (the call is buffered).
  auto& c = cluster.add("CAROL");
  ASSERT_TRUE(cluster.inLobby(c) && cluster.join(c, code));
  cluster.run(0.5);
  EXPECT_EQ(variantOf(c, "ALICE"), 1);

  // The next avatar, in another room, starts with it.
  ASSERT_TRUE(a.world().ops().invoke("GameManager.LeaveRoom").ok);
  ASSERT_TRUE(cluster.inLobby(a));
  const auto second = cluster.create(a, 4);
  ASSERT_FALSE(second.empty());
  police(a);
  EXPECT_EQ(variantOf(a, "ALICE"), 1);
  EXPECT_EQ(selection(a).currentSelectIndex, 1);
}

// The lobby's character button opens the screen on what the avatar wears: its picture and name, not an
// empty preview until something is pressed.
TEST_F(SelectionTest, TheScreenOpensOnTheCharacterWorn) {
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.inLobby(a));
  own(a, {"POL01", "POL02"});
  ASSERT_FALSE(cluster.create(a, 4).empty());
  police(a);
  ASSERT_TRUE(a.world().ops().invoke("GameManager.OpenCharacterChange").ok);
  const auto* worn = a.catalogs().policeCharacters.animatorLists.at(selection(a).currentSelectIndex);
  ASSERT_NE(worn, nullptr);
  EXPECT_EQ(selection(a).snapshot()["characterNameText"], worn->name);
  const auto* picture = a.world().ui().find("CanvasRoot/SafeAreaUI/P_CharacterChange/CharDisplayImg");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->sprite, worn->idlePose);
}

TEST_F(SelectionTest, ListedAccountsGetTheSpecialCharacterAfterTheRegularOnes) {
  auto& a =
      cluster.add("ALICE", [](client::ClientContext& ctx) { ctx.settings().specialCharacterAccounts = {"vip@x.io"}; });
  ASSERT_TRUE(cluster.inLobby(a));
  own(a, {"POL01"});
  account::userData(a).email = "vip@x.io";
  ASSERT_FALSE(cluster.create(a, 4).empty());
  police(a);
  auto& s = selection(a);
  const json chars = s.snapshot()["characters"];
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[3]["btnIndex"], 3);
  EXPECT_EQ(chars[3]["isSpecial"], true);
  EXPECT_EQ(chars[3]["isLock"], false);

  s.ButtonSelectCharacterSpecial(3);
  cluster.run(0.5);
  EXPECT_EQ(a.world().prefs().getInt(ui::prefs::kLastSelectBtnIndex), 3);
  EXPECT_EQ(a.world().prefs().getString(ui::prefs::kLastSelectIsSpecial), "Yes");
  EXPECT_EQ(s.snapshot()["characterNameText"], "Commissioner Gold");
  EXPECT_EQ(variantOf(a, "ALICE"), 3) << "the special look sits after the regular list";
}

}  // namespace
}  // namespace kop::economy::test
