/*
 * Checks the tree of UI nodes, the calls that imitate player input, layouts built from JSON, text
 * markup and the table of named operations. Input calls find a node by its slash-separated path,
 * run its listeners on success and return a Status, whose message the tests search for a telling
 * phrase. A layout ties a button to an operation by name, and the name is looked up when the
 * button is pressed, so loading a layout does not prove that its operations exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/ui_markup.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class UiTest : public ::testing::Test {
 protected:
  // The pointers are taken while siblings are still being added, so nodes must keep their address
  // when their parent gains children.
  UiTest() {
    UiNode& root = world.ui().addRoot("CanvasRoot");
    UiNode& group = root.addChild("SafeAreaUI", UiKind::Panel).addChild("ControllerGroup", UiKind::Panel);
    dash = &group.addChild("ButtonDash", UiKind::Button);
    pet = &group.addChild("TogglePet", UiKind::Toggle);
    name = &root.addChild("NameInput", UiKind::InputField);
  }
  World world;
  // These point into the tree owned by the world's UI and dangle once their node is removed.
  UiNode* dash;
  UiNode* pet;
  UiNode* name;
};

TEST_F(UiTest, PressClicksVisibleInteractableButtonsAndExplainsWhyNot) {
  int clicks = 0;
  dash->onClick.add([&] { ++clicks; });
  EXPECT_EQ(world.ui().find("CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash"), dash);
  EXPECT_EQ(dash->path(), "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash");
  ASSERT_TRUE(world.ui().press("CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash"));
  EXPECT_EQ(clicks, 1);

  struct Case {
    std::function<void()> setup;
    std::string path;
    std::string why;
  };
  // The setups run in order and are never undone. In the third case the button is still not
  // interactable, yet the message must say "hidden", so visibility is judged first. The input
  // field of the last case lies outside the hidden branch and therefore gets the complaint about
  // its kind.
  const std::vector<Case> cases = {
      {[] {}, "CanvasRoot/SafeAreaUI/Nope", "no UI node"},
      {[&] { dash->setInteractable(false); }, "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash", "not interactable"},
      {[&] { world.ui().find("CanvasRoot/SafeAreaUI")->setVisible(false); },
       "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash", "hidden"},
      {[] {}, "CanvasRoot/NameInput", "not a button"},
  };
  for (const Case& c : cases) {
    c.setup();
    Status s = world.ui().press(c.path);
    EXPECT_FALSE(s) << c.path;
    EXPECT_THAT(s.message, HasSubstr(c.why));
  }
  // The one click comes from the successful press before the loop; a refused press must not reach
  // the listeners.
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, TogglesSlidersDropdownsAndInputsNotifyOnChange) {
  std::vector<std::string> events;
  pet->onValueChanged.add([&](UiNode& n) { events.push_back(n.isOn() ? "on" : "off"); });
  // Pressing a toggle flips it, here from off to on, which gives the one event expected below.
  EXPECT_TRUE((world.ui().press("CanvasRoot/SafeAreaUI/ControllerGroup/TogglePet")).ok);
  pet->setIsOn(true);  // unchanged: no event
  pet->setIsOnWithoutNotify(false);
  EXPECT_THAT(events, ElementsAre("on"));

  name->characterLimit = 5;
  std::string ended;
  name->onEndEdit.add([&](const std::string& t) { ended = t; });
  // In UTF-8 the Ü takes two bytes, so a cut after 5 bytes would leave "SÜPE". Typing also ends
  // the edit, and that listener receives the shortened text.
  ASSERT_TRUE(world.ui().type("CanvasRoot/NameInput", "SÜPERLONG"));
  EXPECT_EQ(name->inputText(), "SÜPER") << "the limit counts characters, not bytes";
  EXPECT_EQ(ended, "SÜPER");

  UiNode& vol = world.ui().find("CanvasRoot")->addChild("Volume", UiKind::Slider);
  float seen = -1;
  vol.onValueChanged.add([&](UiNode& n) { seen = n.value(); });
  // The slider was given no range, and 3 ends up as 1. The listener must already see the clamped
  // value.
  EXPECT_TRUE((world.ui().slide("CanvasRoot/Volume", 3.f)).ok);
  EXPECT_FLOAT_EQ(seen, 1) << "clamped to max";

  UiNode& region = world.ui().find("CanvasRoot")->addChild("Region", UiKind::Dropdown);
  region.options = {"asia", "eu", "us"};
  // Indices start at 0, so 2 picks "us", and 3 is refused because there are just three options.
  EXPECT_TRUE(world.ui().select("CanvasRoot/Region", 2));
  EXPECT_EQ(region.selected(), 2);
  EXPECT_FALSE(world.ui().select("CanvasRoot/Region", 3));
}

TEST_F(UiTest, AListenerMayRemoveItsOwnNode) {
  int after = 0;
  // The node leaves the tree while its own listeners are being called. The listener after it must
  // still run, so the node and its list have to stay alive until the round is over.
  pet->onValueChanged.add([&](UiNode& n) { n.parent()->removeChild(n); });
  pet->onValueChanged.add([&](UiNode&) { ++after; });
  pet->setIsOn(true);  // not through press(): nothing else holds the node
  EXPECT_EQ(after, 1);
  // From here on the pet pointer must not be used; the path lookup shows that the node is gone.
  EXPECT_EQ(world.ui().find("CanvasRoot/SafeAreaUI/ControllerGroup/TogglePet"), nullptr);
}

TEST_F(UiTest, ListenersOfDeadOwnersNeverRun) {
  GameObject& controller = world.create("GameManager");
  int calls = 0;
  // The handle ties the listener to the controller's life: pressing the button still succeeds, but
  // the call is left out.
  dash->onClick.add([&] { ++calls; }, controller.handle());
  world.destroy(controller);
  world.frame(0.02f);
  EXPECT_TRUE((world.ui().press("CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash")).ok);
  EXPECT_EQ(calls, 0);
  // The dead listener has been removed from the list by now, not just passed over.
  EXPECT_TRUE(dash->onClick.empty());
}

TEST_F(UiTest, ALayoutBuildsNodesAndClicksRunNamedOperations) {
  std::vector<std::string> created;
  world.ops().add(OperationName{"MenuManager.CreateRoom"}, [&](const OpArgs& args) {
    created.push_back(args.empty() ? "" : args[0]);
    return Status::success();
  });
  const auto layout = nlohmann::json::parse(R"({
    "name": "MainMenu", "kind": "Panel",
    "children": [
      {"name": "ButtonCreate", "kind": "Button", "text": "<color=#2FF100>Create</color>", "onClick": "MenuManager.CreateRoom"},
      {"name": "ButtonJoin", "kind": "Button", "onClick": {"op": "MenuManager.CreateRoom", "args": ["private"]}},
      {"name": "ButtonBroken", "kind": "Button", "onClick": "MenuManager.Missing"},
      {"name": "Ping", "kind": "Label", "visible": false, "color": "#FF000080",
       "rect": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "pos": [10, -10], "size": [100, 20]}}
    ]})");
  // The second argument is the path of the node that the layout is hung under, hence the
  // "CanvasRoot/" before its names.
  ASSERT_TRUE(world.ui().loadLayout(layout, "CanvasRoot"));
  EXPECT_TRUE(world.ui().press("CanvasRoot/MainMenu/ButtonCreate"));
  EXPECT_TRUE(world.ui().press("CanvasRoot/MainMenu/ButtonJoin"));
  // The plain string form of onClick passes no arguments, which is recorded as "", while the
  // object form hands over its args.
  EXPECT_THAT(created, ElementsAre("", "private"));
  // The unknown name did not stop the layout from loading; it comes to light when the button is
  // pressed.
  Status broken = world.ui().press("CanvasRoot/MainMenu/ButtonBroken");
  EXPECT_FALSE(broken);
  EXPECT_THAT(broken.message, HasSubstr("unknown operation"));

  UiNode* ping = world.ui().find("CanvasRoot/MainMenu/Ping");
  ASSERT_NE(ping, nullptr);
  EXPECT_FALSE(ping->visible());
  // The last two digits of the colour are the alpha: hex 80 is 128 of 255.
  EXPECT_NEAR(ping->alpha(), 128 / 255.f, 1e-5);
  // y grows upwards and the result is the lower edge: the anchor at the top gives 600, pos takes
  // 10 off, and with the pivot at the node's own top its height of 20 leads down to 570.
  const UiRect r = resolveRect(ping->rect, {0, 0, 800, 600});
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.y, 570) << "top-left anchored, 10 px in, 20 px tall";

  // Refused in turn: a node without a name, a kind that does not exist, and a file that is not
  // there.
  EXPECT_FALSE(world.ui().loadLayout(nlohmann::json::parse(R"({"kind": "Button"})")));
  EXPECT_FALSE(world.ui().loadLayout(nlohmann::json::parse(R"({"name": "X", "kind": "Spinner"})")));
  EXPECT_FALSE(world.ui().loadLayoutFile("/nonexistent/layout.json"));
}

TEST(UiScreens, LoadFromTheContentFolder) {
  const auto content = std::filesystem::path(KOP_BINARY_DIR) / "engine_ui_content";
  std::filesystem::create_directories(content / "ui");
  // A screen file may hold an array of roots, and a root may leave out its kind.
  std::ofstream(content / "ui/Lobby.json")
      << R"([{"name": "LobbyCanvas", "children": [{"name": "Code", "kind": "Label"}]}])";
  std::ofstream(content / "ui/Broken.json") << "{";
  WorldDef def;
  def.contentDir = content;
  World world(def);
  // The screen name stands for ui/Lobby.json below the content directory.
  ASSERT_TRUE(world.loadUiScreen("Lobby"));
  EXPECT_EQ(world.ui().find("LobbyCanvas/Code")->kind(), UiKind::Label);
  Status broken = world.loadUiScreen("Broken");
  EXPECT_FALSE(broken);
  EXPECT_THAT(broken.message, HasSubstr("not valid JSON"));
  EXPECT_FALSE(world.loadUiScreen("Missing"));
}

TEST(UiMarkup, StripsAndSplitsKnownTagsOnly) {
  EXPECT_EQ(stripMarkup("<color=#2FF100>52</color> ms"), "52 ms");
  EXPECT_EQ(stripMarkup("<size=40><b>BIG</b></size>"), "BIG");
  // Unknown tags and lone angle brackets are ordinary text and must survive unchanged.
  EXPECT_EQ(stripMarkup("a < b <notatag> c>"), "a < b <notatag> c>");
  // An opening tag with a bad colour stays visible as text, while the closing tag is known and
  // still removed.
  EXPECT_EQ(stripMarkup("<color=#nothex>x</color>"), "<color=#nothex>x");

  const auto runs = markupRuns("Ping <color=#2FF100>52</color> ms", Color::white());
  // The text is split wherever the style changes, and the closing tag brings back the base colour
  // for " ms".
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "Ping ");
  EXPECT_EQ(runs[1].text, "52");
  EXPECT_EQ(runs[1].color, Color::rgba8(0x2F, 0xF1, 0x00));
  EXPECT_EQ(runs[2].color, Color::white());

  const auto nested = markupRuns("<color=red>a<size=20>b</size></color>");
  // "b" keeps the red of the outer tag and adds its own size. Nothing follows the inner closing
  // tag, so no empty third run appears.
  ASSERT_EQ(nested.size(), 2u);
  EXPECT_EQ(nested[1].size, 20.f);
  EXPECT_EQ(nested[1].color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(colorize("x", Color::rgba8(255, 0, 16)), "<color=#FF0010>x</color>");
}

TEST(Operations, InvokeChecksNamesArgumentsAndOwners) {
  World world;
  Operations& ops = world.ops();
  int total = 0;
  // The text arguments are converted to the listed types first, and the function runs only if
  // their number and form fit.
  ops.addTyped<int, std::string>(OperationName{"Shop.Buy"}, [&](int n, const std::string& code) {
    total += n;
    return code == "PET01" ? Status::success() : Status::failure("unknown code " + code);
  });
  EXPECT_TRUE(ops.invoke("Shop.Buy", {"3", "PET01"}));
  EXPECT_EQ(total, 3);

  struct Case {
    std::string name;
    OpArgs args;
    std::string why;
  };
  // The first three cases fail before the function is called. The last one reaches it and adds 1
  // to the total of 3 before it reports the bad code, hence 4. Arguments are numbered from 1 in
  // the messages.
  for (const Case& c : std::vector<Case>{{"Shop.Missing", {}, "unknown operation"},
                                         {"Shop.Buy", {"3"}, "expects 2 argument"},
                                         {"Shop.Buy", {"three", "PET01"}, "bad argument 1"},
                                         {"Shop.Buy", {"1", "PET99"}, "unknown code PET99"}}) {
    Status s = ops.invoke(c.name, c.args);
    EXPECT_FALSE(s) << c.name;
    EXPECT_THAT(s.message, HasSubstr(c.why));
  }
  EXPECT_EQ(total, 4) << "only the call with good arguments but a bad code ran";

  GameObject& gm = world.create("GameManager");
  bool ran = false;
  ops.addSimple(
      OperationName{"GameManager.HostStartOrCancel"}, [&] { ran = true; }, gm.handle());
  // The operation is bound to gm through its handle, so once the object is destroyed, has() and
  // invoke() must treat the name as unknown.
  EXPECT_TRUE(ops.has("GameManager.HostStartOrCancel"));
  world.destroy(gm);
  world.frame(0.02f);
  EXPECT_FALSE(ops.has("GameManager.HostStartOrCancel"));
  EXPECT_FALSE(ops.invoke("GameManager.HostStartOrCancel"));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kop::engine
