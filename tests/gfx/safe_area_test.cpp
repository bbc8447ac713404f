/*
 * Checks that SafeAreaUI::update fits a panel to the safe rectangle by setting its anchors to
 * fractions of the window, and returns true when it did so. Each update test keeps one SafeAreaUI
 * across its calls, since whether a call applies depends on the calls before it. Rectangles come
 * from desktopSafeArea, and results are read back from the panel in the world's UI tree.
 */
#include "gfx/safe_area.h"

#include <gtest/gtest.h>

#include "engine/world.h"

namespace kop::gfx {
namespace {

engine::UiNode& makePanel(engine::World& w) {
  return w.ui().addRoot("CanvasRoot").addChild("SafeAreaUI", engine::UiKind::Panel);
}

TEST(SafeArea, AnchorsFollowTheSafeRectangleAndApplyOnlyOnChange) {
  engine::World world;
  auto& panel = makePanel(world);
  SafeAreaUI safe;
  // First call always applies: the whole window.
  EXPECT_TRUE(safe.update(world.ui(), desktopSafeArea(1280, 720, 0), 1280, 720, Orientation::Landscape));
  EXPECT_EQ(panel.rect.anchorMin, (Vec2{0, 0}));
  EXPECT_EQ(panel.rect.anchorMax, (Vec2{1, 1}));
  EXPECT_EQ(panel.rect.size, (Vec2{0, 0}));

  // A marker value: another apply would put it back to 0.
  panel.rect.anchorMin = {0.3f, 0.3f};  // not re-applied while nothing changed
  EXPECT_FALSE(safe.update(world.ui(), desktopSafeArea(1280, 720, 0), 1280, 720, Orientation::Landscape));
  EXPECT_EQ(panel.rect.anchorMin, (Vec2{0.3f, 0.3f}));

  // An inset of 64 px on a 1280x720 window.
  EXPECT_TRUE(safe.update(world.ui(), desktopSafeArea(1280, 720, 64), 1280, 720, Orientation::Landscape));
  // Each axis is divided by its own size, so 64 px gives 0.05 across but about 0.089 up.
  EXPECT_FLOAT_EQ(panel.rect.anchorMin.x, 64.0f / 1280);
  EXPECT_FLOAT_EQ(panel.rect.anchorMin.y, 64.0f / 720);
  EXPECT_FLOAT_EQ(panel.rect.anchorMax.x, 1216.0f / 1280);
  EXPECT_FLOAT_EQ(panel.rect.anchorMax.y, 656.0f / 720);

  // Rotating alone re-applies.
  EXPECT_TRUE(safe.update(world.ui(), desktopSafeArea(1280, 720, 64), 1280, 720, Orientation::Portrait));
}

TEST(SafeArea, AFreshPanelFromANewScreenIsFittedAgain) {
  engine::World world;
  makePanel(world);
  SafeAreaUI safe;
  auto area = desktopSafeArea(800, 600, 10);
  EXPECT_TRUE(safe.update(world.ui(), area, 800, 600, Orientation::Landscape));
  world.ui().clear();
  EXPECT_FALSE(safe.update(world.ui(), area, 800, 600, Orientation::Landscape)) << "no panel: nothing to do";
  auto& again = makePanel(world);
  // The area is the same as before, so comparing rectangles alone would wrongly skip the new
  // panel.
  EXPECT_TRUE(safe.update(world.ui(), area, 800, 600, Orientation::Landscape));
  EXPECT_FLOAT_EQ(again.rect.anchorMin.x, 10.0f / 800);
}

TEST(SafeArea, AnInsetLargerThanTheWindowNeverInverts) {
  SafeRect r = desktopSafeArea(100, 60, 500);
  EXPECT_GE(r.w, 0);
  EXPECT_GE(r.h, 0);
  // The rectangle must collapse around the middle, 100 / 2 = 50.
  EXPECT_FLOAT_EQ(r.x + r.w / 2, 50);
}

}  // namespace
}  // namespace kop::gfx
