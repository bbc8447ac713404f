// The language picker of the settings panel: the stored choice shown, a new choice stored and the client
// restarted at its first scene with every label of the new table.
#include <gtest/gtest.h>

#include "engine/ui_tree.h"
#include "engine/world.h"
#include "settings/language_panel.h"
#include "support/client_cluster.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::settings {
namespace {

const std::string kPicker = "CanvasRoot/SafeAreaUI/P_Settings/LanguageDropdown";

TEST(LanguagePanel, AChoiceIsStoredAndTheMenuComesBackInThatLanguage) {
  test::ClientCluster cluster;
  auto& ctx = cluster.add("ALICE");
  cluster.run(0.3);
  auto* picker = ctx.world().ui().find(kPicker);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->options, (std::vector<std::string>{"English", "Japanese"}));
  EXPECT_EQ(picker->selected(), 0);
  EXPECT_EQ(ctx.text().labelText("UINEWS"), "News");

  ASSERT_TRUE(ctx.world().ui().find("CanvasRoot/SafeAreaUI/P_Settings"));
  ctx.world().ui().find("CanvasRoot/SafeAreaUI/P_Settings")->setVisible(true);
  ASSERT_TRUE(ctx.world().ui().select(kPicker, 1));
  cluster.run(0.3);
  EXPECT_EQ(ctx.world().prefs().getString(ui::prefs::kLanguage), "jp");
  EXPECT_EQ(ctx.world().prefs().getInt(ui::prefs::kLanguageIndex), 1);
  EXPECT_EQ(ctx.text().language(), "jp");
  EXPECT_NE(ctx.text().labelText("UINEWS"), "News");

  // The menu scene was built again: a fresh picker showing the stored choice, named in Japanese now.
  picker = ctx.world().ui().find(kPicker);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selected(), 1);
  EXPECT_EQ(picker->options.at(1), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(ctx.sceneName(), "MainMenu");
}

TEST(LanguagePanel, ChoosingTheCurrentLanguageAgainStillStoresItAndRestarts) {
  test::ClientCluster cluster;
  auto& ctx = cluster.add("ALICE");
  cluster.run(0.3);
  ASSERT_FALSE(ctx.world().prefs().hasKey(ui::prefs::kLanguage));
  ctx.world().ui().find(kPicker)->placeholder = "the old scene's picker";
  ASSERT_TRUE(ctx.world().ops().invoke("LanguagePanel.Select", {"0"}));
  cluster.run(0.3);
  EXPECT_EQ(ctx.world().prefs().getString(ui::prefs::kLanguage), "en");
  EXPECT_EQ(ctx.world().ui().find(kPicker)->placeholder, "") << "the menu scene was built again";
  EXPECT_FALSE(ctx.world().ops().invoke("LanguagePanel.Select", {"x"}));
}

TEST(LanguagePanel, AStoredPositionOutsideThePickerShowsTheFirst) {
  test::ClientCluster cluster;
  auto& ctx =
      cluster.add("ALICE", [](client::ClientContext& c) { c.world().prefs().setInt(ui::prefs::kLanguageIndex, 7); });
  cluster.run(0.3);
  EXPECT_EQ(ctx.world().ui().find(kPicker)->selected(), 0);
}

}  // namespace
}  // namespace kop::settings
