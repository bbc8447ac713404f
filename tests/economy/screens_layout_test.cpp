// The economy's screens laid out at 1280x720 as the graphical client draws them: every control and label
// they show, in each state a player reaches (shop tabs, the dialog, the reward panel, the loadout editors,
// the selection and the wheels), lies inside the window. Rows scrolled out of a list are not drawn and do
// not count.
#include "comms/wheel/wheel_emote_chat.h"
#include "economy/loadouts/loadout_editor.h"
#include "economy/rewards/notification_manager.h"
#include "economy/selection/change_character_manager.h"
#include "economy/shop/shop.h"
#include "economy_fixture.h"
#include "gfx/ui_layout.h"
#include "lobby/lobby_cluster.h"

namespace kop::economy::test {
namespace {

// Every shown node below `screen` that is drawn (inside its list's clip) and sticks out of the window.
std::string outside(const engine::UiTree& ui, const std::string& screen, int minDrawn = 5) {
  gfx::UiLayout layout;
  layout.build(ui, 1280, 720);
  std::string out;
  int drawn = 0;
  for (const auto& n : layout.nodes()) {
    const std::string path = n.node->path();
    if (path.rfind(screen, 0) != 0) continue;
    const auto& r = n.rect;
    const auto& c = n.clip;
    const bool clipped = r.x >= c.x + c.w || r.y >= c.y + c.h || r.x + r.w <= c.x || r.y + r.h <= c.y;
    if (clipped) continue;
    ++drawn;
    if (r.x < -0.5f || r.y < -0.5f || r.x + r.w > 1280.5f || r.y + r.h > 720.5f) out += path + " ";
  }
  if (drawn < minDrawn) out += "(only " + std::to_string(drawn) + " nodes drawn under " + screen + ")";
  return out;
}

class ScreensLayoutTest : public EconomyFixture {};

TEST_F(ScreensLayoutTest, TheMenuScreensKeepTheirControlsInsideTheWindow) {
  seed("layout@x.io", {{"Coin", 9000}, {"Diamond", 500}});
  auto& c = signIn("layout@x.io");
  auto& ui = c.world().ui();
  auto& shop = *c.ctx->controllers().get<Shop>();
  shop.Open();
  struct State {
    const char* name;
    int tab, sub;
  };
  for (const State& s : std::initializer_list<State>{{"police characters", 0, 0},
                                                     {"robber characters", 0, 1},
                                                     {"pets", 1, 0},
                                                     {"police phrases", 2, 0},
                                                     {"emotes", 2, 2},
                                                     {"goldbar packs", 3, 0},
                                                     {"kesh packs", 3, 1},
                                                     {"bundles", 4, 0}}) {
    SCOPED_TRACE(s.name);
    shop.ChangeTab(s.tab);
    shop.ChangeSubTab(s.sub);
    EXPECT_EQ(outside(ui, kShopPanel), "");
  }
  shop.ChangeTab(0);
  shop.ChangeCharacter(1);
  shop.BuyViaKesh();
  EXPECT_EQ(outside(ui, std::string(kShopPanel) + "/ConfirmBuy"), "");
  shop.DeductKesh();
  EXPECT_TRUE(notificationManager(*c.ctx).panelShown());
  EXPECT_EQ(outside(ui, kItemReceivedPanel), "");
  c.ctx->controllers().get<CustomizeQuickchat>()->Open();
  EXPECT_EQ(outside(ui, "CanvasRoot/SafeAreaUI/P_CustomizeQuickchat"), "");
  c.ctx->controllers().get<CustomizeEmote>()->Open();
  EXPECT_EQ(outside(ui, "CanvasRoot/SafeAreaUI/P_CustomizeEmote"), "");
  EXPECT_EQ(outside(ui, "CanvasRoot/SafeAreaUI/P_MainMenu/ButtonShop", 1), "");
}

TEST(ScreensLayoutMapTest, TheSelectionAndTheWheelsKeepTheirControlsInsideTheWindow) {
  lobby::test::LobbyCluster cluster;
  auto& a = cluster.add("ALICE");
  ASSERT_TRUE(cluster.inLobby(a));
  ASSERT_FALSE(cluster.create(a, 4).empty());
  ASSERT_TRUE(cluster.take(a, true));
  cluster.run(1.5);
  auto& ui = a.world().ui();
  ASSERT_TRUE(a.world().ops().invoke("GameManager.OpenCharacterChange").ok);
  EXPECT_EQ(outside(ui, kSelectionPanel), "");
  a.controllers().get<ChangeCharacterManager>()->TabChangePet();
  EXPECT_EQ(outside(ui, kSelectionPanel), "");
  ASSERT_TRUE(a.world().ops().invoke("ChangeCharacterManager.Close").ok);
  auto& wheel = *a.controllers().get<comms::WheelEmoteChat>();
  wheel.ShowHideQuickchat();
  EXPECT_EQ(outside(ui, comms::kWheelPanel), "");
  wheel.ShowHideEmote();
  EXPECT_EQ(outside(ui, comms::kWheelPanel), "");
  wheel.ShowPCWheel();
  EXPECT_EQ(outside(ui, comms::kWheelPanel), "");
}

}  // namespace
}  // namespace kop::economy::test
