// The loadout holder and its editors against the in-memory cloud: an edit saved and read back, the ticks of
// the rows, the side the quick-chat editor edits, and what a locked row does.
#include "economy/loadouts/interaction_manager.h"
#include "economy/loadouts/loadout_editor.h"
#include "economy/shop/shop.h"
#include "economy_fixture.h"

namespace kop::economy::test {
namespace {

class LoadoutTest : public EconomyFixture {
 protected:
  static json rows(LoadoutEditor& e) {
    json out;
    e.describe(out);
    return out;
  }
};

TEST_F(LoadoutTest, AnEditSavedIsWhatTheNextLoadBrings) {
  const auto id = seed("load@x.io", {{"PoliceQuickChat", {"PQC01", "PQC02", "PQC03", "PQC04", "PQC05"}}});
  auto& c = signIn("load@x.io");
  auto& loadouts = interactionManager(*c.ctx);
  EXPECT_EQ(loadouts.currentPoliceChat, (std::vector<std::string>{"PQC01", "PQC02", "PQC03", "PQC04"}));
  auto& editor = *c.ctx->controllers().get<CustomizeQuickchat>();
  editor.Open();
  editor.selectRow(4);  // PQC05, owned
  editor.swap(0);
  editor.swap(2);
  const json r = rows(editor)["rows"];
  EXPECT_TRUE(r[4]["hasAssigned"]) << "the same phrase in two slots is marked once";
  EXPECT_FALSE(r[0]["hasAssigned"]) << "the replaced phrase is in no slot any more";
  EXPECT_TRUE(r[1]["hasAssigned"]);
  EXPECT_FALSE(r[2]["hasAssigned"]);
  editor.saveAndClose();
  settle();
  const std::vector<std::string> saved = {"PQC05", "PQC02", "PQC05", "PQC04"};
  EXPECT_EQ(record(id)["CurrentQuickchatSlotPolice"], json(saved));

  loadouts.UpdateSlot("PoliceQuickChat", 1, "PQC03");  // changed, not saved
  c.login().RefreshData();
  harness.run(1.5);  // the load hands the stored loadout over again
  EXPECT_EQ(loadouts.currentPoliceChat, saved);
}

// A player quick to leave the menu (Practice pressed the moment it shows) still plays with their loadouts:
// the hand-over that waits a second after the load is not lost with the menu scene.
TEST_F(LoadoutTest, LeavingTheMenuRightAfterTheLoadStillHandsTheLoadoutsOver) {
  seed("quick@x.io", {{"Coin", 5}});
  auto& c = harness.add("quick", harness.fake(backend));
  auto* counting = harness.lastCounting;
  c.login().CloudLogin("quick@x.io", kPassword, "Email");
  ASSERT_TRUE(harness.until([&] { return !c.data().userID.empty() && counting->reads > 0; }));
  ASSERT_TRUE(harness.until([&] { return c.data().currentEmoteSlot.size() == 4; }));  // the record is in
  harness.run(0.2);
  // The menu scene goes (a practice room's map loads) and its sign-in controller with it.
  c.ctx->world().destroy(c.login().gameObject());
  harness.run(2.0);
  auto& loadouts = interactionManager(*c.ctx);
  EXPECT_EQ(loadouts.currentPoliceChat, c.data().currentQuickslotPolice);
  EXPECT_EQ(loadouts.currentEmoteList, c.data().currentEmoteSlot);
  EXPECT_FALSE(loadouts.currentEmoteList.empty());
}

TEST_F(LoadoutTest, TheQuickchatEditorEditsTheSideOfTheShopsSubTab) {
  seed("side@x.io", {{"Coin", 0}});
  auto& c = signIn("side@x.io");
  auto& shop = *c.ctx->controllers().get<Shop>();
  auto& editor = *c.ctx->controllers().get<CustomizeQuickchat>();
  shop.Open();
  shop.ChangeTab(2);
  shop.ChangeSubTab(1);
  editor.Open();
  EXPECT_EQ(rows(editor)["title"], "Customize Quickchat (Robber)");
  EXPECT_EQ(rows(editor)["rows"][0]["code"], "RQC01");
  EXPECT_EQ(rows(editor)["rows"].size(), 8u) << "disabled phrases are listed too";
  editor.Close();
  shop.ChangeTab(0);
  editor.Open();
  EXPECT_EQ(rows(editor)["title"], "Customize Quickchat (Robber)") << "away from the tab it keeps its side";
}

TEST_F(LoadoutTest, ALockedRowCannotBeChosenSoTheSlotTakesTheLastChoice) {
  seed("lock@x.io", {{"Coin", 0}});
  auto& c = signIn("lock@x.io");
  auto& editor = *c.ctx->controllers().get<CustomizeEmote>();
  editor.Open();
  EXPECT_TRUE(rows(editor)["rows"][6]["isLock"]) << "the disabled emote Sleepy is listed, locked";
  editor.selectRow(1);
  editor.selectRow(6);
  EXPECT_EQ(editor.currentIndex, 1);
  editor.swap(3);
  EXPECT_EQ(interactionManager(*c.ctx).currentEmoteList[3], "Angry");
}

}  // namespace
}  // namespace kop::economy::test
