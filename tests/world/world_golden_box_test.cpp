// The golden box in a match: its button (lobby and match), its ten seconds of life, and a guest's claim,
// which shows dashes and sends nothing.
#include <gtest/gtest.h>

#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "net/notifications.h"
#include "support/recording_os.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/text_keys.h"
#include "world/golden_box.h"
#include "world/world_operations.h"
#include "world_cluster.h"

namespace kop::world {
namespace {

using test::fieldsOf;
using test::WorldCluster;

// Puts golden boxes out in a two-player room and checks what each client's own world then shows.
// SetUp leaves both players with avatars taken but the match not started, so a test that needs a
// box starts the match first. The tests press the button through a client's operations, let the
// cluster run, then count active boxes or read notices and the pop-up. They rely on the order in
// ctx: index 0 is the client set up with permission, index 1 the one without.
class GoldenBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Alice's account may put golden boxes out, and the remote switch allows it.
    ctx.push_back(&cluster.add("ALICE", [](client::ClientContext& c) {
      c.settings().goldenBoxAccounts = {"alice@kopratu.test"};
      c.world().prefs().setString(ui::prefs::kEmail, "alice@kopratu.test");
      c.world().prefs().setString(ui::prefs::kCanSpawnGoldenBox, ui::prefs::kYes);
    }));
    ctx.push_back(&cluster.add("BOB"));
    // The && fixes the order: the room exists before Bob joins it. A fatal failure here makes
    // gtest skip the test body, so the tests can use both clients without checking them again.
    ASSERT_TRUE(cluster.create(*ctx[0]) && cluster.join(*ctx[1]));
    ASSERT_TRUE(cluster.take(*ctx[0], true) && cluster.take(*ctx[1], false));
  }
  static void press(client::ClientContext& c) {
    // A failed ASSERT returns from press only; the calling test is marked failed but runs on.
    ASSERT_TRUE(c.world().ops().invoke(world::ops::kGoldenBoxBtnButtonPressed));
  }
  static size_t boxesOn(client::ClientContext& c) {
    size_t n = 0;
    // An inactive box adds 0, so the count is of boxes a player could see, not of objects that
    // exist.
    for (auto* b : c.world().findComponents<GoldenBox>()) n += b->gameObject().activeInHierarchy();
    return n;
  }
  static std::string lastNotice(client::ClientContext& c) {
    const auto& h = net::notifications(c).history;
    // An empty history gives an empty string, because back() on an empty container is undefined.
    return h.empty() ? std::string() : h.back().text;
  }
  WorldCluster cluster;
  std::vector<client::ClientContext*> ctx;
};

TEST_F(GoldenBoxTest, TheButtonSaysCannotInTheLobbyAndPutsOneBoxOutInAMatchOnce) {
  press(*ctx[0]);
  EXPECT_EQ(lastNotice(*ctx[0]), ctx[0]->text().text(ui::TextKeys::kCANNOTSPAWNLOBBY));
  // Half a second gives a box put out in error time to appear before the count.
  cluster.run(0.5);
  EXPECT_EQ(boxesOn(*ctx[0]), 0u);
  ASSERT_TRUE(cluster.start(*ctx[0]));
  press(*ctx[0]);
  EXPECT_EQ(lastNotice(*ctx[0]), ctx[0]->text().text(ui::TextKeys::kSUCCESSFULSPAWN));
  press(*ctx[0]);  // a second press does nothing
  ASSERT_TRUE(cluster.until([&] { return boxesOn(*ctx[1]) == 1; }));
  EXPECT_EQ(boxesOn(*ctx[0]), 1u);
}

TEST_F(GoldenBoxTest, OnlyAnAllowedAccountWithTheRemoteSwitchOnPutsABoxOut) {
  ASSERT_TRUE(cluster.start(*ctx[0]));
  press(*ctx[1]);  // Bob's account is not in the setting
  ctx[0]->world().prefs().deleteKey(ui::prefs::kCanSpawnGoldenBox);
  press(*ctx[0]);  // the remote switch is off now
  cluster.run(0.5);
  EXPECT_EQ(boxesOn(*ctx[0]), 0u);
  ctx[0]->world().prefs().setString(ui::prefs::kCanSpawnGoldenBox, ui::prefs::kYes);
  // With the switch back on the same press works, so the zero above came from the permission and
  // not from the state of the match.
  press(*ctx[0]);
  EXPECT_TRUE(cluster.until([&] { return boxesOn(*ctx[1]) == 1; }, 1));
}

TEST_F(GoldenBoxTest, ABoxNobodyTouchesShrinksAwayTenSecondsAfterItsCreation) {
  ASSERT_TRUE(cluster.start(*ctx[0]));
  press(*ctx[0]);
  ASSERT_TRUE(cluster.until([&] { return boxesOn(*ctx[1]) == 1; }, 1));
  // Out of the way of both players.
  for (auto* c : ctx) WorldCluster::put(*c, {1000, 1000, 0});
  // Nine seconds leave one in hand before the ten are up; the later 2.5 reach about 11.5, which
  // leaves time for the shrinking.
  cluster.run(9.0);
  EXPECT_EQ(boxesOn(*ctx[1]), 1u) << "still there after nine seconds";
  auto* box = ctx[0]->world().findComponent<GoldenBox>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->canDestroy());
  cluster.run(2.5);
  EXPECT_EQ(boxesOn(*ctx[0]), 0u);
  EXPECT_EQ(boxesOn(*ctx[1]), 0u);
}

TEST_F(GoldenBoxTest, AGuestTouchingTheBoxSeesDashesAndNothingIsSent) {
  ctx[1]->world().prefs().setString(ui::prefs::kPlatform, "Guest");
  ASSERT_TRUE(cluster.start(*ctx[0]));
  press(*ctx[0]);
  ASSERT_TRUE(cluster.until([&] { return boxesOn(*ctx[1]) == 1; }, 1));
  auto* box = ctx[1]->world().findComponent<GoldenBox>();
  ASSERT_NE(box, nullptr);
  // The position comes from Bob's own copy of the box, so the touch happens in his world.
  WorldCluster::put(*ctx[1], box->gameObject().position());
  cluster.run(0.5);
  EXPECT_EQ(box->claimState(), "guest");
  auto* code = ctx[1]->world().ui().find(std::string(kGoldenBoxPopupPath) + "/refCodeText");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text, kGuestCode);
  EXPECT_EQ(ctx[1]->world().ui().find(std::string(kGoldenBoxPopupPath) + "/msgText")->text,
            ctx[1]->text().text(ui::TextKeys::kGBOXPROBLEM));
  const auto* os = dynamic_cast<const kop::test::RecordingOs*>(&ctx[1]->os());
  ASSERT_NE(os, nullptr);
  EXPECT_TRUE(os->openedUrls.empty()) << "no form is opened";
  EXPECT_EQ(ctx[0]->world().ui().find(kGoldenBoxPopupPath), nullptr) << "only the toucher sees the pop-up";
}

}  // namespace
}  // namespace kop::world
