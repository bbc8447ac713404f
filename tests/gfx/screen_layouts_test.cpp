/*
 * Runs the real layout files of the content folder through loadSceneScreens and mergeLayout, then
 * looks nodes up by path in the world's UI tree. The central rule is that loading merges into
 * nodes that already exist, so pointers and state held by game code survive. Further tests walk
 * the raw JSON to hold its texts against the language tables, invoke the UI operations by name,
 * and show labels to a LabelTranslator. Problems are expected back as a failed Status, not as an
 * exception.
 */
#include "gfx/screen_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/world.h"
#include "gfx/label_translator.h"
#include "ui/localisation.h"

namespace kop::gfx {
namespace {

namespace fs = std::filesystem;
// KOP_CONTENT_DIR has to be defined by the build as a string literal. These are the files the
// tests read, so renaming a node in a layout can fail a test here without any code change.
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
    // A new world for each scene, so nodes left by one cannot satisfy the lookups of the next.
    engine::World world;
    engine::Status s = loadSceneScreens(world.ui(), kUiDir, c.scene);
    EXPECT_TRUE(s.ok) << s.message;
    // Every screen hangs under the one CanvasRoot; the notices have a canvas of their own above it.
    EXPECT_EQ(world.ui().rootCount(), 2u);
    EXPECT_NE(world.ui().find("NoticeCanvas/NoticeBox/ButtonClose"), nullptr);
    // EXPECT rather than ASSERT, so one run lists every missing path.
    for (const auto& p : c.paths) EXPECT_NE(world.ui().find(p), nullptr) << p;
    // The slot template keeps its children in the order the slot refresh relies on.
    if (auto* slot = world.ui().find(S + "P_Lobby/SlotGroup/SlotTemplate")) {
      const char* order[] = {"NameText", "HeadIcon", "JailedMark", "MoneyBagMark", "RankBadge"};
      // The bound 5 is the length of the order array and has to grow with it. The silent skip for
      // a scene without the template does not hide a loss on Map07, whose path list already holds
      // a node below SlotTemplate.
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
  // The safe pointer from before this load is used again below, so the merge has to keep the node
  // itself; replacing it with an equal one would leave the pointer dangling.
  ASSERT_TRUE(loadSceneScreens(world.ui(), kUiDir, "MainMenu").ok);
  EXPECT_EQ(world.ui().rootCount(), 2u);
  EXPECT_EQ(safe->childCount(), children);
  EXPECT_FALSE(safe->find("P_MainMenu")->visible());

  // A file that restates the canvas adds only what is new.
  auto layout = nlohmann::json::parse(R"({"name": "CanvasRoot", "children": [{"name": "SafeAreaUI",
      "children": [{"name": "Extra", "kind": "Label", "text": "hi"}]}]})");
  ASSERT_TRUE(mergeLayout(world.ui(), layout, "").ok);
  // CanvasRoot was matched by name: a second root of that name would make this 3.
  EXPECT_EQ(world.ui().rootCount(), 2u);
  EXPECT_EQ(safe->childCount(), children + 1);
}

// The merge decides property by property. A rectangle or sprite still at its default comes from
// the file, while a text, hidden state, click operation or colour that code has set stays. The
// nodes must therefore exist before loadSceneScreens runs.
TEST(ScreenLayouts, ANodeCodeMadeBareTakesTheFilesPlaceAndLookAndKeepsWhatCodeSet) {
  engine::World world;
  // The notices' canvas as code makes it before any screen is loaded: default rectangles, plain white.
  auto& canvas = world.ui().addRoot("NoticeCanvas");
  auto& notice = canvas.addChild("Notice", engine::UiKind::Label);
  notice.text = "Room code copied!";
  notice.setVisible(false);
  auto& close = canvas.addChild("NoticeBox", engine::UiKind::Panel).addChild("ButtonClose", engine::UiKind::Button);
  close.clickOperation = "Notifications.CloseBox";
  close.color = engine::Color::rgba8(10, 20, 30);  // a look of its own: left alone
  ASSERT_TRUE(loadSceneScreens(world.ui(), kUiDir, "MainMenu").ok);
  EXPECT_EQ(notice.sprite, "ui/panel");
  EXPECT_GT(notice.rect.size.x, 400.0f) << "room for a sentence on one line";
  EXPECT_EQ(notice.text, "Room code copied!");
  EXPECT_FALSE(notice.visible());
  EXPECT_EQ(close.color, engine::Color::rgba8(10, 20, 30));
  EXPECT_EQ(close.clickOperation, "Notifications.CloseBox");
  // Code above never made Backdrop, so finding it shows that the file's children are added beneath
  // a node that code created.
  EXPECT_NE(world.ui().find("NoticeCanvas/NoticeBox/Backdrop"), nullptr);
}

// Every label a layout shows goes through the text tables: a text with a letter in it is a key of every
// language's table (so a language switch reaches it), and no table lacks it.
TEST(ScreenLayouts, EveryLayoutTextIsATextKeyOfEveryLanguage) {
  std::vector<nlohmann::json> tables;
  // A further language is checked only once its file name is added to this list.
  for (const char* lang : {"en", "jp"}) {
    std::ifstream in(fs::path(KOP_CONTENT_DIR) / "text" / (std::string(lang) + ".json"));
    tables.push_back(nlohmann::json::parse(in));
  }
  int checked = 0;
  // A std::function, because the lambda calls itself by name to go down into the children.
  std::function<void(const nlohmann::json&, const std::string&, const std::string&)> walk =
      [&](const nlohmann::json& n, const std::string& file, const std::string& path) {
        const std::string here = path + "/" + n.value("name", "?");
        for (const char* field : {"text", "placeholder"}) {
          const std::string t = n.value(field, "");
          // A missing field reads as an empty text, for which none_of is true, so it is skipped
          // just like "42". The unsigned char parameter matters: isalpha is undefined for the
          // negative values that UTF-8 bytes can take as plain char.
          if (std::none_of(t.begin(), t.end(), [](unsigned char c) { return std::isalpha(c); })) continue;
          ++checked;
          EXPECT_TRUE(looksLikeTextKey(t)) << file << ": " << here << " shows \"" << t << "\" instead of a text key";
          for (const auto& table : tables) EXPECT_TRUE(table.contains(t)) << file << ": " << here << ": " << t;
        }
        if (n.contains("children"))
          for (const auto& c : n["children"]) walk(c, file, here);
      };
  for (const auto& e : fs::directory_iterator(kUiDir)) {
    if (e.path().extension() != ".json" || e.path().filename() == "screens.json") continue;
    auto j = nlohmann::json::parse(std::ifstream(e.path()));
    // A file may hold one node or an array of them; a single node is wrapped as a one-element
    // array so both take the same loop.
    for (const auto& n : j.is_array() ? j : nlohmann::json::array({j})) walk(n, e.path().filename().string(), "");
  }
  // Guards against passing with nothing checked: the other expectations sit inside the walk and
  // would never run if no text were found. A text counts once, however many tables it is looked up
  // in.
  EXPECT_GT(checked, 50);
}

TEST(ScreenLayouts, ProblemsAreReportedNotHidden) {
  engine::World world;
  EXPECT_FALSE(loadSceneScreens(world.ui(), "/nonexistent", "MainMenu").ok);
  // Nodes are matched by name when merging, so one without a name has to be refused.
  auto s = mergeLayout(world.ui(), nlohmann::json::parse(R"([{"kind": "Label"}])"), "");
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.message.find("without a name"), std::string::npos);
}

TEST(ScreenLayouts, NavigationOperationsShowAndHideByPath) {
  engine::World world;
  // Registration comes first, since invoke finds operations by name; they act on the UI tree
  // passed here.
  registerUiOperations(world.ops(), world.ui());
  auto& root = world.ui().addRoot("CanvasRoot");
  auto& a = root.addChild("MainGroup", engine::UiKind::Panel);
  auto& b = root.addChild("HostPage", engine::UiKind::Panel);
  b.setVisible(false);
  // The first path is hidden and the second shown, so both starting states have to flip.
  EXPECT_TRUE(world.ops().invoke("UI.Switch", {"CanvasRoot/MainGroup", "CanvasRoot/HostPage"}).ok);
  EXPECT_FALSE(a.visible());
  EXPECT_TRUE(b.visible());
  EXPECT_TRUE(world.ops().invoke("UI.Hide", {"CanvasRoot/HostPage"}).ok);
  EXPECT_FALSE(b.visible());
  EXPECT_TRUE(world.ops().invoke("UI.Show", {"CanvasRoot/MainGroup", "CanvasRoot/HostPage"}).ok);
  EXPECT_TRUE(a.visible() && b.visible());
  // Three kinds of bad call: a path that finds no node, no path at all, and a switch with only one
  // of its two paths.
  for (auto [op, args] : std::vector<std::pair<std::string, engine::OpArgs>>{
           {"UI.Show", {"CanvasRoot/Nope"}}, {"UI.Hide", {}}, {"UI.Switch", {"CanvasRoot/MainGroup"}}}) {
    EXPECT_FALSE(world.ops().invoke(op, args).ok) << op;
  }
}

TEST(LabelTranslator, ShownLabelsTranslateOnceAndKeepWhatCodeWritesLater) {
  ui::Localisation texts({fs::path(KOP_CONTENT_DIR) / "text", "en", "jpFont", "jpFontRich", [](std::string_view) {}});
  // ASSERT, because the expected texts below come from this same table.
  ASSERT_TRUE(texts.setLanguage("en"));
  LabelTranslator labels(texts);
  engine::World world;
  auto& root = world.ui().addRoot("CanvasRoot");
  auto& title = root.addChild("Title", engine::UiKind::Label);
  title.text = "YOUWIN";
  auto& input = root.addChild("NameInput", engine::UiKind::InputField);
  input.placeholder = "UINICKNAME3LETTERS";
  auto& plain = root.addChild("RoomName", engine::UiKind::Label);
  plain.text = "asia";  // not a key: left alone
  for (auto* n : {&title, &input, &plain}) labels.shown(*n);
  // Compared with the table's entry instead of a written-out text, so rewording the translation
  // does not break the test.
  EXPECT_EQ(title.text, texts.labelText("YOUWIN"));
  EXPECT_EQ(input.placeholder, texts.labelText("UINICKNAME3LETTERS"));
  EXPECT_EQ(plain.text, "asia");
  // A nickname written later that spells a key stays as the player typed it.
  title.text = "START";
  // The same node is shown a second time, now holding START. Translating at every showing would
  // turn a player's name into a menu word.
  labels.shown(title);
  EXPECT_EQ(title.text, "START");
  EXPECT_TRUE(looksLikeTextKey("REGION_ASIA"));
  EXPECT_FALSE(looksLikeTextKey("You Win!"));
  // Digits alone are no key, which agrees with the layout walk above skipping texts without a
  // letter.
  EXPECT_FALSE(looksLikeTextKey("42"));
}

}  // namespace
}  // namespace kop::gfx
