// The update check against a feed server on loopback: the switches reach the preferences, the update and
// maintenance pop-ups, once per run, and a document that cannot be used leaving the last switches alone.
#include <gtest/gtest.h>

#include "account/update_checker.h"
#include "engine/ui_tree.h"
#include "feeds_cluster.h"
#include "ui/preference_keys.h"

namespace kop::feeds {
namespace {

using test::FeedsCluster;
namespace prefs = ui::prefs;

constexpr const char* kPopup = "CanvasRoot/SafeAreaUI/P_UpdatePopup";

// Looked up on each use and not kept, because the checker can still be null while the client
// starts, and a scene load may bring another one.
account::NewUpdatesPopup* checker(client::ClientContext& ctx) {
  return ctx.controllers().get<account::NewUpdatesPopup>();
}

// A path that does not exist counts as not visible. A false result therefore does not prove that
// the node is there and hidden.
bool visible(client::ClientContext& ctx, const std::string& path) {
  auto* n = ctx.world().ui().find(path);
  return n && n->visibleInHierarchy();
}

class UpdateCheck : public ::testing::Test {
 protected:
  // The document is written before the client is added, so the check cannot run ahead of it.
  // Waiting for the flag means the answer has been dealt with, whether it was usable or not,
  // before a test looks at preferences or pop-ups. Tests use prepare to plant preferences left by
  // an earlier run.
  client::ClientContext& start(const std::string& config,
                               const std::function<void(client::ClientContext&)>& prepare = {}) {
    cluster.server.write("config.json", config);
    auto& ctx = cluster.add("ALICE", prepare);
    EXPECT_TRUE(cluster.waitFor([&] { return checker(ctx) && checker(ctx)->isAlreadyCheckedForUpdates; }));
    return ctx;
  }
  engine::Preferences& prefsOf(client::ClientContext& ctx) { return ctx.world().prefs(); }

  FeedsCluster cluster;
};

TEST_F(UpdateCheck, TheSwitchesReachThePreferences) {
  auto& ctx = start(R"({"HolloweenEvent": true, "CristmasEvent": false, "CanSpawnGoldenBox": "Yes",
                        "TempDisableBuyGold": "Yes"})");
  // The switches are stored in different forms: Holloween as the integer 1, Christmas as the text
  // "false", the golden box as the document's own "Yes". The gold switch is read from the checker
  // itself.
  EXPECT_EQ(prefsOf(ctx).getInt(prefs::kEventHolloween), 1);
  EXPECT_EQ(prefsOf(ctx).getString(prefs::kCristmasEvent), "false");
  EXPECT_EQ(prefsOf(ctx).getString(prefs::kCanSpawnGoldenBox), "Yes");
  EXPECT_EQ(checker(ctx)->tempDisableBuyGold, "Yes");
  EXPECT_FALSE(visible(ctx, kPopup)) << "no published version, no pop-up";
}

TEST_F(UpdateCheck, ANewerVersionAsksOnceAndTheButtonOpensTheStorePage) {
  auto& ctx = start(R"({"Version": "99.0", "Description": "New maps!", "UrlPlaystore": "https://store.example/k"})");
  ASSERT_TRUE(visible(ctx, kPopup));
  EXPECT_EQ(ctx.world().ui().find(std::string(kPopup) + "/DescriptionText")->text, "New maps!");
  EXPECT_TRUE(visible(ctx, std::string(kPopup) + "/ButtonNotNow"));
  ASSERT_TRUE(ctx.world().ui().press(std::string(kPopup) + "/ButtonUpdate"));
  EXPECT_EQ(FeedsCluster::os(ctx).openedUrls, std::vector<std::string>{"https://store.example/k"});
  EXPECT_FALSE(visible(ctx, kPopup));

  // Back at the menu later in the same run: no second request, no second pop-up.
  ASSERT_TRUE(ctx.loadScene("MainMenu"));
  cluster.run(1);
  EXPECT_FALSE(visible(ctx, kPopup));
  // The pointer is used right below, so a missing checker has to end the test here.
  ASSERT_NE(checker(ctx), nullptr);
  nlohmann::json d;
  checker(ctx)->describe(d);
  // The first pass showed one pop-up and had a link. A count of 0 and an empty url show that the
  // checker found after the scene load has done neither.
  EXPECT_EQ(d["popupsShown"], 0);
  EXPECT_EQ(d["url"], "");
}

// ButtonNotNow serves two purposes: it declines an update, and under maintenance it becomes
// "Close" or "Quit". A forced update hides it, which leaves ButtonUpdate as the only choice; its
// empty dismissText is never compared.
TEST_F(UpdateCheck, PopUpButtonsByDocument) {
  struct Case {
    const char* what;
    const char* config;
    bool update, dismiss;
    const char* dismissText;
  } cases[] = {
      {"forced update", R"({"Version": "99.0", "ForceUpdate": "Yes"})", true, false, ""},
      {"maintenance that closes", R"({"Maintenance": "Yes", "MaintenanceMessage": "Back soon"})", false, true, "Close"},
      {"maintenance that quits", R"({"Maintenance": "Yes", "MaintenanceForceClose": "Yes"})", false, true, "Quit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The check happens once per run, so each row needs a client and server of its own and not the
    // fixture's cluster.
    FeedsCluster own;
    own.server.write("config.json", c.config);
    auto& ctx = own.add("BOB");
    ASSERT_TRUE(own.waitFor([&] { return checker(ctx) && checker(ctx)->isAlreadyCheckedForUpdates; }));
    ASSERT_TRUE(visible(ctx, kPopup));
    EXPECT_EQ(visible(ctx, std::string(kPopup) + "/ButtonUpdate"), c.update);
    EXPECT_EQ(visible(ctx, std::string(kPopup) + "/ButtonNotNow"), c.dismiss);
    if (c.dismiss) {
      EXPECT_EQ(ctx.world().ui().find(std::string(kPopup) + "/ButtonNotNow")->text, c.dismissText);
      ASSERT_TRUE(ctx.world().ui().press(std::string(kPopup) + "/ButtonNotNow"));
      EXPECT_FALSE(visible(ctx, kPopup));
      // Both texts close the pop-up, but only "Quit" also asks the system to end the game, giving
      // 1 quit against 0 for "Close".
      EXPECT_EQ(FeedsCluster::os(ctx).quits, std::string(c.dismissText) == "Quit" ? 1 : 0);
    }
  }
}

TEST_F(UpdateCheck, MaintenanceWinsOverANewerVersion) {
  auto& ctx = start(R"({"Maintenance": "Yes", "MaintenanceMessage": "Servers are being moved",
                        "Version": "99.0", "TempDisableBuyGold": "Yes"})");
  ASSERT_TRUE(visible(ctx, kPopup));
  EXPECT_EQ(ctx.world().ui().find(std::string(kPopup) + "/DescriptionText")->text, "Servers are being moved");
  EXPECT_FALSE(visible(ctx, std::string(kPopup) + "/ButtonUpdate"));
  // The document says "Yes", yet the field stays empty: under maintenance this switch is not taken
  // over.
  EXPECT_EQ(checker(ctx)->tempDisableBuyGold, "");
}

TEST_F(UpdateCheck, AnUnusableDocumentLeavesTheLastSwitches) {
  // These values differ from the 0, "false" and missing key that the golden box test below reads
  // back, so a bad body treated as an empty document would show up.
  auto earlierRun = [](client::ClientContext& ctx) {
    ctx.world().prefs().setInt(prefs::kEventHolloween, 1);
    ctx.world().prefs().setString(prefs::kCristmasEvent, "true");
    ctx.world().prefs().setString(prefs::kCanSpawnGoldenBox, "Yes");
  };
  // In turn: cut-off JSON, an array where an object is needed, and two fields of the wrong type.
  // One wrong field is enough to refuse the whole document.
  for (const char* body : {"{", "[]", R"({"HolloweenEvent": "no"})", R"({"Version": 3})"}) {
    SCOPED_TRACE(body);
    FeedsCluster own;
    own.server.write("config.json", body);
    auto& ctx = own.add("CAROL", earlierRun);
    ASSERT_TRUE(own.waitFor([&] { return checker(ctx) && checker(ctx)->isAlreadyCheckedForUpdates; }));
    EXPECT_EQ(ctx.world().prefs().getInt(prefs::kEventHolloween), 1);
    EXPECT_EQ(ctx.world().prefs().getString(prefs::kCristmasEvent), "true");
    EXPECT_EQ(ctx.world().prefs().getString(prefs::kCanSpawnGoldenBox), "Yes");
    EXPECT_FALSE(visible(ctx, kPopup));
  }
}

TEST_F(UpdateCheck, GoldenBoxPermissionWithdrawn) {
  auto& ctx = start(R"({"CanSpawnGoldenBox": "No"})",
                    [](client::ClientContext& c) { c.world().prefs().setString(prefs::kCanSpawnGoldenBox, "Yes"); });
  // "No" removes the key instead of storing the text, so hasKey alone tells whether permission is
  // given. Switches the document leaves out read back as off.
  EXPECT_FALSE(prefsOf(ctx).hasKey(prefs::kCanSpawnGoldenBox));
  EXPECT_EQ(prefsOf(ctx).getInt(prefs::kEventHolloween), 0);
  EXPECT_EQ(prefsOf(ctx).getString(prefs::kCristmasEvent), "false");
}

TEST_F(UpdateCheck, AStoreLinkThatIsNoWebAddressIsNotOpened) {
  // The bad link does not hold back the pop-up. Pressing the button still closes it, and only the
  // opening of the page is dropped.
  auto& ctx = start(R"({"Version": "99.0", "UrlPlaystore": "file:///etc/passwd"})");
  ASSERT_TRUE(ctx.world().ui().press(std::string(kPopup) + "/ButtonUpdate"));
  EXPECT_TRUE(FeedsCluster::os(ctx).openedUrls.empty());
  EXPECT_FALSE(visible(ctx, kPopup));
}

}  // namespace
}  // namespace kop::feeds
