/*
 * Checks how a tree of UI nodes becomes window-pixel rectangles and which node a pointer lands on.
 * Each test builds a small tree inside an engine::World, runs UiLayout::build for a window size,
 * then reads the outcome back through find or hitTest. Any filter or size factor is set before
 * build, because build produces the results the later lookups read. A null from find means the
 * node was left out of the layout, and a null from hitTest means no control takes the touch.
 */
#include "gfx/ui_layout.h"
#include "net/net_operations.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/world.h"

namespace kop::gfx {
namespace {

using nlohmann::json;

// Anchors and pivot share one value, so the rect's own corner or centre sits on the matching point
// of the parent, shifted by pos with y pointing up. With {1, 1} and a 100 x 40 size in a 1280 x
// 720 window, the right edge lands on 1280 and the top on 0, giving x 1180, y 0.
engine::UiRectTransform corner(Vec2 anchor, Vec2 size, Vec2 pos = {}) {
  engine::UiRectTransform r;
  r.anchorMin = r.anchorMax = r.pivot = anchor;
  r.size = size;
  r.position = pos;
  return r;
}

TEST(UiLayout, AnchoredRectsScaleWithTheWindow) {
  struct Case {
    int w, h;
    engine::UiRectTransform rect;
    PixelRect expected;
  };
  // Layout y runs up and window y runs down, so a box 40 high standing 20 above the bottom gets y
  // = 720 - 20 - 40 = 660. In the wide case the scale is sqrt(1920/1280 * 720/720) = 1.2247, which
  // turns 100 x 40 into 122.47 x 48.99.
  const Case cases[] = {
      // Reference size: canvas pixels are window pixels, y flipped.
      {1280, 720, corner({0, 0}, {100, 40}, {10, 20}), {10, 660, 100, 40}},
      {1280, 720, corner({1, 1}, {100, 40}), {1180, 0, 100, 40}},
      {1280, 720, corner({0.5f, 0.5f}, {200, 100}), {540, 310, 200, 100}},
      // Twice the size in both directions: everything doubles.
      {2560, 1440, corner({0, 0}, {100, 40}, {10, 20}), {20, 1320, 200, 80}},
      // A wider window: scale is the geometric mean (sqrt(1.5)), corners stay in their corners.
      {1920, 720, corner({1, 0}, {100, 40}), {1920 - 122.47f, 720 - 48.99f, 122.47f, 48.99f}},
  };
  for (const auto& c : cases) {
    engine::World world;
    world.ui().addRoot("CanvasRoot").addChild("Box", engine::UiKind::Panel).rect = c.rect;
    UiLayout layout;
    layout.build(world.ui(), c.w, c.h);
    const LaidOutNode* n = layout.find(world.ui().find("CanvasRoot/Box"));
    ASSERT_NE(n, nullptr);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The tolerance absorbs the expected values being rounded to two decimals.
    EXPECT_NEAR(n->rect.x, c.expected.x, 0.05f);
    EXPECT_NEAR(n->rect.y, c.expected.y, 0.05f);
    EXPECT_NEAR(n->rect.w, c.expected.w, 0.05f);
    EXPECT_NEAR(n->rect.h, c.expected.h, 0.05f);
  }
}

// Centre-anchored nodes of 200x200 (reference px) at the window centre, 1280x720.
class HitTest : public ::testing::Test {
 protected:
  // Tests keep the returned reference while adding more nodes and later compare addresses, so a
  // node must not move in memory when the tree grows.
  engine::UiNode& add(engine::UiNode& parent, const std::string& name, engine::UiKind kind, Vec2 size = {200, 200}) {
    auto& n = parent.addChild(name, kind);
    n.rect = corner({0.5f, 0.5f}, size);
    return n;
  }
  // Lays the tree out afresh on every call, so a visibility change made between two calls counts.
  // The default point is the window centre, which every node from add covers unless its position
  // is changed.
  const engine::UiNode* hit(float x = 640, float y = 360) {
    layout.build(world.ui(), 1280, 720);
    const LaidOutNode* n = layout.hitTest(x, y);
    return n ? n->node : nullptr;
  }
  engine::World world;
  // Must stay below world: members are initialised in declaration order, and this one calls into
  // world.
  engine::UiNode& root = world.ui().addRoot("CanvasRoot");
  UiLayout layout;
};

// The caption is added last and lies over everything, yet the hit goes to the button nested in the
// group. The rects span x 540..740 and y 260..460, so (100, 100) misses them all.
TEST_F(HitTest, TopmostControlWinsAndContainersLetThePointerThrough) {
  auto& below = add(root, "Below", engine::UiKind::Button);
  auto& group = add(root, "Group", engine::UiKind::Panel);  // plain container: no look
  auto& above = add(group, "Above", engine::UiKind::Button);
  add(root, "Caption", engine::UiKind::Label);
  EXPECT_EQ(hit(), &above);
  above.setVisible(false);
  EXPECT_EQ(hit(), &below);
  EXPECT_EQ(hit(100, 100), nullptr);  // outside every rect
}

TEST_F(HitTest, CoveringPanelsAndDisabledControlsSwallowTheTouch) {
  add(root, "Button", engine::UiKind::Button);
  auto& popup = add(root, "Popup", engine::UiKind::Panel);
  popup.color = engine::Color::rgba8(30, 40, 60);
  EXPECT_EQ(hit(), nullptr) << "a drawn panel on top must block the button below";
  // With the popup still showing, the next null could come from it rather than from the disabled
  // button.
  popup.setVisible(false);
  auto& disabled = add(root, "Disabled", engine::UiKind::Button);
  disabled.setInteractable(false);
  EXPECT_EQ(hit(), nullptr) << "a disabled button on top is not clicked through";
}

// The stick is a plain image that becomes a control through its pointer handler, while the handle
// has a sprite but no handler, so a touch on it goes to its parent. The button added afterwards
// covers the stick and wins in turn.
TEST_F(HitTest, PicturesInsideAControlBelongToIt) {
  auto& stick = add(root, "MovementJoystick", engine::UiKind::Image);
  stick.onPointerDown.add([] {});
  auto& handle = add(stick, "Handle", engine::UiKind::Image, {60, 60});
  handle.sprite = "ui/joystick_handle";
  EXPECT_EQ(hit(), &stick);
  auto& button = add(root, "ButtonDash", engine::UiKind::Button);
  add(button, "Icon", engine::UiKind::Image, {50, 50});
  EXPECT_EQ(hit(), &button);
}

TEST_F(HitTest, ScrollListsClipTheirRows) {
  auto& list = add(root, "List", engine::UiKind::ScrollList, {200, 100});
  auto& row = add(list, "Row", engine::UiKind::Button, {200, 40});
  // The negative y moves the row down from the list's centre: 360 + 40 = 400, give or take 20. At
  // y 415 the point is inside the row but below the list.
  row.rect.position = {0, -40};  // spans y 380..420 on screen; the list ends at 410
  EXPECT_EQ(hit(640, 395), &row);
  EXPECT_EQ(hit(640, 415), nullptr) << "the clipped part of a row is not hittable";
}

// Rows cloned from a template all carry the template's place; the list's content lines them up from
// its top, whatever the content's height and wherever the template was anchored.
TEST(UiLayout, ScrollListContentStacksRowsFromTheTop) {
  struct Case {
    float contentHeight;
    engine::UiRectTransform row;
  } cases[] = {
      {300,
       [] {  // stretched across the top, 40 high (the end screen's rows)
         // Anchors at both sides with a width of 0 make the row exactly as wide as its parent.
         engine::UiRectTransform r;
         r.anchorMin = {0, 1}, r.anchorMax = {1, 1}, r.pivot = {0.5f, 1}, r.size = {0, 40};
         return r;
       }()},
      {40, corner({0.5f, 1}, {200, 40})},
      {500, corner({0.5f, 0.5f}, {200, 40})},  // a centred template still starts at the top
  };
  for (const auto& c : cases) {
    engine::World world;
    auto& list = world.ui().addRoot("CanvasRoot").addChild("List", engine::UiKind::ScrollList);
    list.rect = corner({0.5f, 0.5f}, {200, c.contentHeight});
    auto& content = list.addChild("Content", engine::UiKind::Panel);
    // Stretched to all four edges with no extra size, the content has the same rect as the list,
    // so the top computed below holds for both.
    content.rect.anchorMin = {0, 0}, content.rect.anchorMax = {1, 1}, content.rect.size = {0, 0};
    for (int i = 0; i < 3; ++i) content.addChild("Row" + std::to_string(i), engine::UiKind::Panel).rect = c.row;
    UiLayout layout;
    layout.build(world.ui(), 1280, 720);
    // A height of 300 gives 210, and 40 gives 340. In the 40 case only the first row fits the
    // list, yet the later ones must still be found at their stacked places.
    const float top = 360 - c.contentHeight / 2;  // window pixels, y down
    SCOPED_TRACE(c.contentHeight);
    for (int i = 0; i < 3; ++i) {
      const LaidOutNode* n = layout.find(world.ui().find("CanvasRoot/List/Content/Row" + std::to_string(i)));
      ASSERT_NE(n, nullptr);
      EXPECT_NEAR(n->rect.y, top + static_cast<float>(i) * (40 + kStackSpacing), 0.05f) << "row " << i;
      EXPECT_NEAR(n->rect.h, 40, 0.05f);
    }
  }
}

// Feed lines are added at run time with no place of their own: each becomes a full-width line, top down.
TEST(UiLayout, FeedLinesFillTheFeedTopDown) {
  engine::World world;
  auto& feed = world.ui().addRoot("CanvasRoot").addChild("GameplayFeed", engine::UiKind::Panel);
  feed.rect = corner({0.5f, 0.5f}, {400, 100});
  for (int i = 0; i < 3; ++i) feed.addChild("Line" + std::to_string(i), engine::UiKind::Label);
  // The third line then takes the second slot, one line height below the top.
  feed.child(1)->setVisible(false);  // a hidden line takes no room
  UiLayout layout;
  layout.build(world.ui(), 1280, 720);
  const float top = 360 - 50;
  const LaidOutNode* first = layout.find(feed.child(0));
  const LaidOutNode* third = layout.find(feed.child(2));
  ASSERT_TRUE(first && third);
  EXPECT_EQ(layout.find(feed.child(1)), nullptr);
  EXPECT_NEAR(first->rect.y, top, 0.05f);
  EXPECT_NEAR(third->rect.y, top + kFeedLineHeight, 0.05f);
  for (const auto* n : {first, third}) {
    EXPECT_NEAR(n->rect.x, 440, 0.05f);
    EXPECT_NEAR(n->rect.w, 400, 0.05f);
    EXPECT_NEAR(n->rect.h, kFeedLineHeight, 0.05f);
  }
}

// Seven players joining at once give seven lines: a three-line feed shows the newest three inside its box.
TEST(UiLayout, AFeedShowsOnlyItsNewestLinesThatFitItsBox) {
  engine::World world;
  auto& feed = world.ui().addRoot("CanvasRoot").addChild("ConnectionFeed", engine::UiKind::Panel);
  feed.rect = corner({0.5f, 0.5f}, {400, 3 * kFeedLineHeight});
  for (int i = 0; i < 7; ++i) feed.addChild("Line" + std::to_string(i), engine::UiKind::Label);
  UiLayout layout;
  layout.build(world.ui(), 1280, 720);
  const LaidOutNode* box = layout.find(&feed);
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(layout.find(feed.child(i)), nullptr) << "line " << i;
  for (int i = 4; i < 7; ++i) {
    const LaidOutNode* n = layout.find(feed.child(i));
    ASSERT_NE(n, nullptr) << "line " << i;
    EXPECT_NEAR(n->rect.y, box->rect.y + static_cast<float>(i - 4) * kFeedLineHeight, 0.05f);
    EXPECT_LE(n->rect.y + n->rect.h, box->rect.y + box->rect.h + 0.05f);
  }
}

TEST(UiLayout, ControlsWithNothingToRunAreLeftOutWithTheirGroups) {
  engine::World world;
  auto& canvas = world.ui().addRoot("CanvasRoot");
  // The handler is empty because only its being registered matters to controlWorks.
  world.ops().addSimple(net::ops::kMenuManagerQuickJoin, [] {});
  auto& works = canvas.addChild("ButtonQuickJoin", engine::UiKind::Button);
  works.clickOperation = "MenuManager.QuickJoin";
  auto& waits = canvas.addChild("Btn_ExpBoost", engine::UiKind::Button);
  waits.clickOperation = "CoinBoost.WatchAdvert";                           // no controller registered it
  auto& bare = canvas.addChild("ButtonChikyBank", engine::UiKind::Button);  // runs nothing at all
  auto& bound = canvas.addChild("Slot", engine::UiKind::Button);
  bound.onClick.add([] {});  // bound by code
  // The group's only button names an unregistered operation, so the whole group counts as not
  // working, and its icon does not save it.
  auto& group = canvas.addChild("EXPBOOST", engine::UiKind::Panel);
  group.addChild("Btn", engine::UiKind::Button).clickOperation = "CoinBoost.WatchAdvert";
  group.addChild("Icon", engine::UiKind::Image);
  auto& label = canvas.addChild("Title", engine::UiKind::Label);
  // The label is expected to pass because it is no control and needs nothing to run.
  struct Case {
    const engine::UiNode* node;
    bool works;
  } cases[] = {{&works, true}, {&waits, false}, {&bare, false}, {&bound, true}, {&group, false}, {&label, true}};
  for (const auto& c : cases) EXPECT_EQ(controlWorks(*c.node, world.ops()), c.works) << c.node->name();

  UiLayout layout;
  layout.setFilter([&](const engine::UiNode& n) { return controlWorks(n, world.ops()); });
  layout.build(world.ui(), 1280, 720);
  EXPECT_NE(layout.find(&works), nullptr);
  EXPECT_EQ(layout.find(&waits), nullptr);
  EXPECT_EQ(layout.find(group.child(1)), nullptr) << "a left-out group takes its icons along";
}

TEST(UiLayout, AModalBackdropCoversTheWindowJustBelowItsPanel) {
  engine::World world;
  auto& canvas = world.ui().addRoot("CanvasRoot");
  auto& behind = canvas.addChild("ButtonHost", engine::UiKind::Button);
  behind.rect = corner({0, 0}, {200, 60}, {20, 20});
  auto& form = canvas.addChild("NameForm", engine::UiKind::Panel);
  form.rect = corner({0.5f, 0.5f}, {460, 220});
  form.color = engine::Color::rgba8(38, 54, 90);
  auto& ok = form.addChild("NameButton", engine::UiKind::Button);
  // Added after the button and given no rect, yet it must fill the window and lie beneath the form
  // and its button.
  auto& backdrop = form.addChild("Backdrop", engine::UiKind::Image);
  backdrop.color = engine::Color{0, 0, 0, 0.6f};
  UiLayout layout;
  layout.build(world.ui(), 1280, 720);
  const LaidOutNode* b = layout.find(&backdrop);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rect, (PixelRect{0, 0, 1280, 720}));
  // Compares addresses, which stands for draw order only while the laid-out nodes sit in one array
  // in the order they are drawn.
  EXPECT_LT(b, layout.find(&form)) << "drawn before the panel it dims for";
  // The host button spans x 20..220 and y 640..700, so this point would hit it if the backdrop let
  // touches through.
  EXPECT_EQ(layout.hitTest(50, 680), nullptr) << "the button behind the backdrop takes no touch";
  EXPECT_EQ(layout.hitTest(640, 360)->node, &ok);
}

// The factor scales the offset from the anchor as well as the size: 190 becomes 95 and 40 becomes
// 20, so the box starts at x 1165, y 605. Halving is exact in floating point, which lets the rects
// be compared for equality.
TEST(UiLayout, ASizeFactorShrinksANodeTowardsItsAnchor) {
  engine::World world;
  auto& dash = world.ui().addRoot("CanvasRoot").addChild("ButtonDash", engine::UiKind::Button);
  dash.rect = corner({1, 0}, {190, 190}, {-40, 40});
  UiLayout layout;
  layout.setSizeFactor([](const engine::UiNode& n) { return n.name() == "ButtonDash" ? 0.5f : 1.0f; });
  layout.build(world.ui(), 1280, 720);
  // Full size: x 1280-40-190 .. 1240; half of it, measured from the corner.
  EXPECT_EQ(layout.find(&dash)->rect, (PixelRect{1280 - 20 - 95, 720 - 20 - 95, 95, 95}));
}

}  // namespace
}  // namespace kop::gfx
