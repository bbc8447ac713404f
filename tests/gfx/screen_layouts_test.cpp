#include "gfx/screen_layouts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/world.h"

namespace kop::gfx {
namespace {

const std::filesystem::path kUiDir = std::filesystem::path(KOP_CONTENT_DIR) / "ui";

// The node paths game code looks up on each kind of scene.
TEST(ScreenLayouts, EverySceneBuildsTheNodesTheGameLooksUp) {
  struct Case {
    std::string scene;
    std::vector<std::string> paths;
  };
  const std::string S = "CanvasRoot/SafeAreaUI/";
  const Case cases[] = {
      {"MainMenu",
       {S + "P_MainMenu/MainGroup/EXPBOOST/Icon_ExpBoost/Image/BoostCooldownText",
        S + "P_MainMenu/MainGroup/EXPBOOST/Btn_ExpBoost", S + "P_MainMenu/PlayerCardGroup/PlayerCard/BoostText",
        S + "P_MainMenu/HostPage/ButtonCreate", S + "P_MainMenu/FindRoomPage/CodeInput",
        S + "P_MainMenu/FindRoomPage/RoomList/Content", S + "P_SignIn/AuthorizationPage/PasswordInputField",
        S + "P_SignIn/RegistrationPage/EmailInputField", S + "P_SignIn/ResetPasswordPage/ResetPasswordButton",
        S + "P_SignIn/StartMenu/SignInButtons/SocialAuthorizationPage/AppleButton", S + "P_Settings/ResoDropdown",
        S + "P_Settings/FullscreenToggle"}},
      {"Map07",
       {S + "ControllerGroup/MovementJoystick", S + "ControllerGroup/ButtonDash",
        S + "P_Lobby/SidePickPanel/ButtonRandom", S + "P_Lobby/LobbyButtonGroup/ButtonStart",
        S + "P_Lobby/SlotGroup/SlotTemplate/OptionGroup/KickPlayer", S + "IngameSettings/MuteToogle",
        S + "EndScreen2/RedirectTimeText"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    engine::World world;
    engine::Status s = loadSceneScreens(world.ui(), kUiDir, c.scene);
    EXPECT_TRUE(s.ok) << s.message;
    EXPECT_EQ(world.ui().rootCount(), 1u) << "every screen hangs under the one CanvasRoot";
    for (const auto& p : c.paths) EXPECT_NE(world.ui().find(p), nullptr) << p;
    // The slot template keeps its children in the order the slot refresh relies on.
    if (auto* slot = world.ui().find(S + "P_Lobby/SlotGroup/SlotTemplate")) {
      const char* order[] = {"NameText", "HeadIcon", "JailedMark", "MoneyBagMark", "RankBadge"};
      for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(slot->child(i)->name(), order[i]);
    }
  }
}

TEST(ScreenLayouts, LoadingTwiceMergesInsteadOfDoubling) {
  engine::World world;
  ASSERT_TRUE(loadSceneScreens(world.ui(), kUiDir, "MainMenu").ok);
  auto* safe = world.ui().find("CanvasRoot/SafeAreaUI");
  ASSERT_NE(safe, nullptr);
  std::size_t children = safe->childCount();
  safe->find("P_MainMenu")->setVisible(false);  // state set by the game survives
  ASSERT_TRUE(loadSceneScreens(world.ui(), kUiDir, "MainMenu").ok);
  EXPECT_EQ(world.ui().rootCount(), 1u);
  EXPECT_EQ(safe->childCount(), children);
  EXPECT_FALSE(safe->find("P_MainMenu")->visible());

  // A file that restates the canvas adds only what is new.
  auto layout = nlohmann::json::parse(R"({"name": "CanvasRoot", "children": [{"name": "SafeAreaUI",
      "children": [{"name": "Extra", "kind": "Label", "text": "hi"}]}]})");
  ASSERT_TRUE(mergeLayout(world.ui(), layout, "").ok);
  EXPECT_EQ(world.ui().rootCount(), 1u);
  EXPECT_EQ(safe->childCount(), children + 1);
}

TEST(ScreenLayouts, ProblemsAreReportedNotHidden) {
  engine::World world;
  EXPECT_FALSE(loadSceneScreens(world.ui(), "/nonexistent", "MainMenu").ok);
  auto s = mergeLayout(world.ui(), nlohmann::json::parse(R"([{"kind": "Label"}])"), "");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("without a name"), std::string::npos);
}

TEST(ScreenLayouts, NavigationOperationsShowAndHideByPath) {
  engine::World world;
  registerUiOperations(world.ops(), world.ui());
  auto& root = world.ui().addRoot("CanvasRoot");
  auto& a = root.addChild("MainGroup", engine::UiKind::Panel);
  auto& b = root.addChild("HostPage", engine::UiKind::Panel);
  b.setVisible(false);
  EXPECT_TRUE(world.ops().invoke("UI.Switch", {"CanvasRoot/MainGroup", "CanvasRoot/HostPage"}).ok);
  EXPECT_FALSE(a.visible());
  EXPECT_TRUE(b.visible());
  EXPECT_TRUE(world.ops().invoke("UI.Hide", {"CanvasRoot/HostPage"}).ok);
  EXPECT_FALSE(b.visible());
  EXPECT_TRUE(world.ops().invoke("UI.Show", {"CanvasRoot/MainGroup", "CanvasRoot/HostPage"}).ok);
  EXPECT_TRUE(a.visible() && b.visible());
  for (auto [op, args] : std::vector<std::pair<std::string, engine::OpArgs>>{
           {"UI.Show", {"CanvasRoot/Nope"}}, {"UI.Hide", {}}, {"UI.Switch", {"CanvasRoot/MainGroup"}}}) {
    EXPECT_FALSE(world.ops().invoke(op, args).ok) << op;
  }
}

}  // namespace
}  // namespace kop::gfx
