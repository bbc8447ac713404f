/*
 * Drives a router with synthetic pointers, keys, text and wheel steps, and checks what reaches the
 * UI nodes, the world's named operations and its input. The fixture owns a world, a layout and a
 * router: a test adds nodes, rebuilds the layout so hit testing knows them, then feeds events.
 * Results show up either at once, as callbacks and node values, or in the world's input after a
 * latch() call, which is why axis, button and joystick checks follow one. The last test covers the
 * dropdown geometry on its own, without a router.
 */
#include "gfx/input_router.h"

#include <gtest/gtest.h>

#include "engine/world.h"

namespace kop::gfx {
namespace {

using engine::UiKind;

// One 1280x720 window; controls are placed by their centre in window pixels.
class Router : public ::testing::Test {
 protected:
  // Tests think in window pixels with y growing downwards, but a rect's position counts upwards
  // from the parent's lower-left corner, hence the flip: cy 200 in the 720-high window becomes y
  // 520. The pivot of one half makes the position the control's centre.
  engine::UiNode& add(const std::string& name, UiKind kind, float cx, float cy, float w, float h) {
    auto& n = world.ui().find("CanvasRoot")->addChild(name, kind);
    n.rect.anchorMin = n.rect.anchorMax = {0, 0};
    n.rect.pivot = {0.5f, 0.5f};
    n.rect.position = {cx, 720 - cy};
    n.rect.size = {w, h};
    return n;
  }
  // Must run after nodes are added and before pointer events are sent by hand, because hits are
  // tested against the built layout rather than the live tree.
  void relayout() {
    layout.build(world.ui(), 1280, 720);
    router.setLayout(&layout);
  }
  // Rebuilds the layout first, so a test can add a control and tap it straight away. Press and
  // release share one point and pointer id 0, which makes it a click and not a drag.
  void tap(float x, float y) {
    relayout();
    router.pointerDown(0, x, y);
    router.pointerUp(0, x, y);
  }
  engine::World world;
  // Declared after the world it is created in, since members initialise in declaration order;
  // add() later finds this root by its name.
  engine::UiNode& root = world.ui().addRoot("CanvasRoot");
  UiLayout layout;
  InputRouter router{world};
};

TEST_F(Router, ButtonClicksOnReleaseOverItOnly) {
  auto& b = add("ButtonCreate", UiKind::Button, 200, 200, 100, 50);
  b.clickOperation = "MenuManager.CreateRoom";
  int runs = 0, downs = 0, ups = 0;
  world.ops().addSimple(engine::OperationName{"MenuManager.CreateRoom"}, [&] { ++runs; });
  b.onPointerDown.add([&] { ++downs; });
  b.onPointerUp.add([&] { ++ups; });

  tap(200, 200);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(downs, 1) << "a click delivers one pointer down, not two";
  EXPECT_EQ(ups, 1);

  relayout();
  router.pointerDown(0, 200, 200);
  EXPECT_TRUE(UiState::is(router.state().pressed, &b)) << "drawn pressed while held";
  router.pointerMove(0, 600, 600);
  router.pointerUp(0, 600, 600);  // dragged off before release
  // The release away from the button still ends the press, so ups reaches 2, but the operation
  // does not run again because a click also needs the pointer to be over the button.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ups, 2);
  EXPECT_TRUE(router.state().pressed.expired());

  b.setInteractable(false);
  tap(200, 200);
  EXPECT_EQ(runs, 1) << "a disabled button does nothing";
}

TEST_F(Router, ToggleFlipsAndSliderFollowsTheDrag) {
  auto& t = add("MuteToggle", UiKind::Toggle, 100, 100, 40, 40);
  int changes = 0;
  t.onValueChanged.add([&](engine::UiNode&) { ++changes; });
  tap(100, 100);
  EXPECT_TRUE(t.isOn());
  EXPECT_EQ(changes, 1);

  auto& s = add("SfxSlider", UiKind::Slider, 640, 400, 400, 30);  // x 440..840
  s.minValue = 0.0001f;
  s.maxValue = 1;
  relayout();
  router.pointerDown(0, 640, 400);
  // The value follows the pointer's share of the track: (640 - 440) / 400 is one half. The
  // tolerance absorbs the small shift from a minimum of 0.0001, which makes the exact result
  // 0.50005.
  EXPECT_NEAR(s.value(), 0.5f, 0.001f);
  // y 420 lies below the slider's box (385..415), so this also checks that a drag begun on the
  // slider keeps hold of it when the pointer strays; x gives 300 / 400 = 0.75.
  router.pointerMove(0, 740, 420);
  EXPECT_NEAR(s.value(), 0.75f, 0.001f);
  router.pointerMove(0, 10, 400);  // far left: held at the minimum, never 0
  EXPECT_FLOAT_EQ(s.value(), 0.0001f);
  router.pointerUp(0, 10, 400);
  router.pointerMove(0, 840, 400);  // released: no longer follows
  EXPECT_FLOAT_EQ(s.value(), 0.0001f);
}

TEST_F(Router, JoystickDragSetsTheJoystickAndReleaseCentresIt) {
  auto& stick = add("MovementJoystick", UiKind::Image, 200, 500, 200, 200);  // radius 100
  stick.addChild("Handle", UiKind::Image).sprite = "ui/joystick_handle";
  relayout();
  // 50 px right of the centre with a radius of 100 gives 0.5. The world shows the new joystick
  // value only after the latch that follows.
  router.pointerDown(0, 250, 500);
  world.input().latch();
  EXPECT_NEAR(world.input().joystick().x, 0.5f, 1e-4f);
  EXPECT_NEAR(world.input().joystick().y, 0.0f, 1e-4f);
  // The pointer is 400 px above the centre, four times the radius, so the length is clamped to 1.
  // Up is positive for the joystick although window y shrinks upwards.
  router.pointerMove(0, 200, 100);  // far above the base: direction kept, length 1
  world.input().latch();
  EXPECT_NEAR(world.input().joystick().x, 0.0f, 1e-4f);
  EXPECT_NEAR(world.input().joystick().y, 1.0f, 1e-4f);
  // A second finger on a button does not disturb the drag.
  auto& dash = add("ButtonDash", UiKind::Button, 1100, 500, 100, 100);
  int dashes = 0;
  dash.onClick.add([&] { ++dashes; });
  // The layout is rebuilt while pointer 0 still holds the stick, so the drag has to survive a
  // rebuild as well as the second pointer, id 7.
  relayout();
  router.pointerDown(7, 1100, 500);
  router.pointerUp(7, 1100, 500);
  EXPECT_EQ(dashes, 1);
  world.input().latch();
  EXPECT_NEAR(world.input().joystick().y, 1.0f, 1e-4f);
  router.pointerUp(0, 200, 100);
  world.input().latch();
  EXPECT_EQ(world.input().joystick(), (Vec2{0, 0}));
}

TEST_F(Router, InputFieldTakesTextWhileGameKeysStayQuiet) {
  auto& f = add("NameInput", UiKind::InputField, 640, 300, 300, 40);
  f.characterLimit = 5;
  std::vector<std::string> ended;
  f.onEndEdit.add([&](const std::string& t) { ended.push_back(t); });
  bool textWanted = false;
  router.onTextInputWanted = [&](bool on) { textWanted = on; };

  tap(640, 300);
  ASSERT_TRUE(textWanted);
  router.textInput("ab");
  router.key(Key::D, true);       // typing a 'd' must not walk the avatar
  router.textInput("d\xC3\xA9");  // "dé": the 2-byte character counts as one
  router.textInput("xyz");        // over the limit of 5 characters
  // The count goes 2 after "ab" and 4 after "dé", leaving room for just the x of "xyz". Text that
  // does not fit is cut, not refused as a whole: five characters, six bytes.
  EXPECT_EQ(f.inputText(), "abd\xC3\xA9x");
  world.input().latch();
  EXPECT_EQ(world.input().axis("Horizontal"), 0.0f);

  router.key(Key::Backspace, true);
  router.key(Key::Backspace, true);  // removes the whole "é", not half of it
  EXPECT_EQ(f.inputText(), "abd");
  router.key(Key::Return, true);
  EXPECT_FALSE(textWanted);
  EXPECT_EQ(ended, (std::vector<std::string>{"abd"}));

  // Clicking elsewhere also ends the edit.
  tap(640, 300);
  // Focusing the field again keeps its earlier text and typing appends to it, so the edit ends as
  // "abd!".
  router.textInput("!");
  tap(50, 50);
  EXPECT_EQ(ended.back(), "abd!");
  router.key(Key::D, true);
  world.input().latch();
  EXPECT_EQ(world.input().axis("Horizontal"), 1.0f) << "keys move the avatar again once the field lost focus";
}

TEST_F(Router, KeyboardDrivesAxesAndButtons) {
  // Keys pressed together, then the axis values and button states expected after one latch.
  struct Case {
    std::vector<Key> held;
    float h, v;
    bool dash, thr;
  };
  const Case cases[] = {
      {{Key::Right}, 1, 0, false, false},
      {{Key::A}, -1, 0, false, false},
      {{Key::W, Key::D}, 1, 1, false, false},
      {{Key::Left, Key::Right}, 0, 0, false, false},  // opposite keys cancel
      {{Key::Down, Key::S}, 0, -1, false, false},     // both keys of one direction count once
      {{Key::Space}, 0, 0, true, false},
      {{Key::RShift, Key::F}, 0, 0, true, true},
      {{Key::E}, 0, 0, false, true},
  };
  // The cases share one router and world, so each must let go of its keys or they would leak into
  // the next one.
  for (const auto& c : cases) {
    for (Key k : c.held) router.key(k, true);
    world.input().latch();
    EXPECT_EQ(world.input().axis("Horizontal"), c.h);
    EXPECT_EQ(world.input().axis("Vertical"), c.v);
    EXPECT_EQ(world.input().button("Dash"), c.dash);
    EXPECT_EQ(world.input().button("Throw"), c.thr);
    for (Key k : c.held) router.key(k, false);
    world.input().latch();  // the release is seen before the next case presses
  }
  router.key(Key::Space, true);
  world.input().latch();
  EXPECT_TRUE(world.input().buttonDown("Dash"));
  // Space is still held here; the second latch alone ends the "down" state, which marks the change
  // and not the holding.
  world.input().latch();
  EXPECT_FALSE(world.input().buttonDown("Dash")) << "down only in the first frame";
}

TEST_F(Router, PcEmoteWheelOpensWhileItsKeyIsHeld) {
  std::vector<std::string> calls;
  world.ops().addSimple(engine::OperationName{"WheelEmoteChat.ShowPCWheel"}, [&] { calls.push_back("show"); });
  world.ops().addSimple(engine::OperationName{"WheelEmoteChat.HidePCWheel"}, [&] { calls.push_back("hide"); });
  router.key(Key::Q, true);
  router.key(Key::Q, true);  // key repeat: no second open
  router.key(Key::Q, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"show", "hide"}));
}

TEST_F(Router, ReleasingThePcWheelKeyNamesTheSlotUnderTheMouse) {
  auto& holder = add("PCWheelHolder", UiKind::Panel, 640, 360, 600, 500);
  auto& emoteRing = holder.addChild("EmoteRing", UiKind::Panel);
  auto& slot = emoteRing.addChild("Slot3", UiKind::Button);
  slot.rect.size = {96, 96};  // at the holder's centre
  relayout();
  std::vector<std::string> calls;
  world.ops().addSimple(engine::OperationName{"WheelEmoteChat.ShowPCWheel"}, [] {});
  world.ops().addSimple(engine::OperationName{"WheelEmoteChat.HidePCWheel"}, [&] { calls.push_back("hide"); });
  world.ops().addSimple(engine::OperationName{"WheelEmoteChat.HoverExit"}, [&] { calls.push_back("exit"); });
  // Records both arguments, so the final comparison checks which ring and which slot were named:
  // EmoteRing arrives as 2 and Slot3 as 3.
  world.ops().addTyped<int, int>(engine::OperationName{"WheelEmoteChat.HoverEnter"}, [&](int type, int n) {
    calls.push_back("enter " + std::to_string(type) + " " + std::to_string(n));
  });
  router.key(Key::Q, true);
  router.pointerMove(0, 640, 360);
  router.key(Key::Q, false);
  router.key(Key::Q, true);
  router.pointerMove(0, 20, 20);  // over nothing
  router.key(Key::Q, false);
  // The order matters: the slot, or the lack of one, is reported before the wheel is hidden. The
  // second round must send "exit", otherwise the slot from the first round would still count as
  // hovered.
  EXPECT_EQ(calls, (std::vector<std::string>{"enter 2 3", "hide", "exit", "hide"}));
}

TEST_F(Router, LosingFocusReleasesEverythingHeld) {
  auto& stick = add("MovementJoystick", UiKind::Image, 200, 500, 200, 200);
  (void)stick;
  std::vector<bool> seen;
  router.onFocusChanged = [&](bool f) { seen.push_back(f); };
  router.key(Key::Right, true);
  relayout();
  // At the stick's right edge, so it is fully deflected when focus goes. Neither the key nor the
  // pointer gets a release event afterwards; the focus change alone has to reset both.
  router.pointerDown(0, 300, 500);
  router.focusChanged(false);
  world.input().latch();
  EXPECT_EQ(world.input().axis("Horizontal"), 0.0f);
  EXPECT_EQ(world.input().joystick(), (Vec2{0, 0}));
  EXPECT_FALSE(router.windowFocused());
  router.focusChanged(false);  // repeated notices are not reported twice
  router.focusChanged(true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(Router, DropdownOpensAndPicksAnOption) {
  auto& d = add("ResoDropdown", UiKind::Dropdown, 640, 200, 300, 40);  // options drop below: y 220.., 40 each
  d.options = {"800 x 600 (60 Hz)", "1280 x 720 (60 Hz)", "1920 x 1080 (60 Hz)"};
  int changes = 0;
  d.onValueChanged.add([&](engine::UiNode&) { ++changes; });
  tap(640, 200);
  ASSERT_TRUE(UiState::is(router.state().openDropdown, &d));
  // Rows start at the box's lower edge, y 220, so (310 - 220) / 40 = 2.25 falls in row 2.
  tap(640, 310);  // third option: y 300..340
  EXPECT_EQ(d.selected(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(router.state().openDropdown.expired());
  tap(640, 200);
  tap(50, 700);  // outside: closes without a change
  EXPECT_TRUE(router.state().openDropdown.expired());
  EXPECT_EQ(d.selected(), 2);
}

// The birth-date years: far more options than fit below (or above) the box.
class LongDropdown : public Router {
 protected:
  void SetUp() override {
    // Newest year first, so an option's index is 2026 minus the year: 127 options, from index 0
    // for 2026 to 126 for 1900.
    for (int y = 2026; y >= 1900; --y) d.options.push_back(std::to_string(y));
    d.setSelectedWithoutNotify(30);  // 1996
    relayout();
  }
  // Computes the open list's geometry from the box's current layout rect, so call it after a
  // relayout. The tests use it to find where rows are and expect the router to agree.
  DropdownList list() { return DropdownList(layout.find(&d)->rect, static_cast<int>(d.options.size()), 720); }
  engine::UiNode& d = add("YearDropdown", UiKind::Dropdown, 640, 300, 200, 40);
};

TEST_F(LongDropdown, OpensScrollableWithTheCurrentValueInView) {
  tap(640, 300);
  ASSERT_TRUE(UiState::is(router.state().openDropdown, &d));
  DropdownList l = list();
  EXPECT_LE(l.rect().y + l.rect().h, 720.0f) << "the list stays inside the window";
  EXPECT_GE(l.rect().y, 0.0f);
  EXPECT_LT(l.visibleRows(), l.optionCount());
  // The list must open already scrolled: row 30 would start 1200 px down an unscrolled list, far
  // beyond the 400 px between the box and the window's lower edge.
  PixelRect current = l.rowRect(30, router.state().dropdownScroll);
  EXPECT_GE(current.y, l.rect().y);
  EXPECT_LE(current.y + current.h, l.rect().y + l.rect().h);
}

TEST_F(LongDropdown, WheelKeysAndDragReachOptionsBeyondTheFirstPage) {
  tap(640, 300);
  // Wheel down to the end: the last year can be tapped.
  for (int i = 0; i < 200; ++i) router.wheel(640, 500, -1);
  DropdownList l = list();
  EXPECT_FLOAT_EQ(router.state().dropdownScroll, l.maxScroll());
  PixelRect lastRow = l.rowRect(l.optionCount() - 1, router.state().dropdownScroll);
  tap(640, lastRow.y + lastRow.h / 2);
  EXPECT_EQ(d.options[static_cast<std::size_t>(d.selected())], "1900");
  EXPECT_TRUE(router.state().openDropdown.expired());

  // Keys: up from 1900 three times, Enter picks 1903; the avatar does not move meanwhile.
  tap(640, 300);
  // The highlight starts at the selected option, index 126, and three steps up lead to 123, which
  // is 2026 - 123 = 1903.
  for (int i = 0; i < 3; ++i) {
    router.key(Key::Up, true);
    router.key(Key::Up, false);
  }
  world.input().latch();
  EXPECT_EQ(world.input().axis("Vertical"), 0.0f);
  router.key(Key::Return, true);
  EXPECT_EQ(d.options[static_cast<std::size_t>(d.selected())], "1903");

  // A finger drag scrolls without picking; a tap after it picks what is under it.
  tap(640, 300);
  l = list();
  float before = router.state().dropdownScroll;
  float y0 = l.rect().y + 10;
  router.pointerDown(1, 640, y0);
  // Moving down by 200 px pulls earlier rows into view, so the scroll offset shrinks. The list
  // opened near its end, which leaves room to scroll that way.
  router.pointerMove(1, 640, y0 + 200);
  router.pointerUp(1, 640, y0 + 200);
  EXPECT_EQ(d.options[static_cast<std::size_t>(d.selected())], "1903") << "a drag picks nothing";
  EXPECT_LT(router.state().dropdownScroll, before);
  ASSERT_FALSE(router.state().openDropdown.expired());
  // Worked out before the tap, while the list is still open at the scroll offset the drag left
  // behind.
  int under = l.optionAt(640, l.rect().y + 5, router.state().dropdownScroll);
  tap(640, l.rect().y + 5);
  EXPECT_EQ(d.selected(), under);
}

// The first box spans y 600..640, leaving 80 px below and 600 above; ten rows of 40 px put the
// list's top at 600 - 400 = 200. The second has ample room below: its three rows cover y 140..260,
// so nothing scrolls, 225 falls in row 2, and 265 is past the end and yields -1.
TEST(DropdownListGeometry, OpensUpwardsWhenThereIsMoreRoomAbove) {
  DropdownList low({100, 600, 200, 40}, 10, 720);
  EXPECT_TRUE(low.opensUpwards());
  EXPECT_EQ(low.visibleRows(), 10);
  EXPECT_FLOAT_EQ(low.rect().y, 200.0f);
  DropdownList high({100, 100, 200, 40}, 3, 720);
  EXPECT_FALSE(high.opensUpwards());
  EXPECT_FLOAT_EQ(high.maxScroll(), 0.0f);
  EXPECT_EQ(high.optionAt(150, 145, 0), 0);
  EXPECT_EQ(high.optionAt(150, 225, 0), 2);
  EXPECT_EQ(high.optionAt(150, 265, 0), -1);
}

}  // namespace
}  // namespace kop::gfx
