/*
 * Turns a pixel rectangle into anchor fractions of the canvas and writes them to the panel,
 * remembering rectangle, orientation and node so that an unchanged frame costs little more than a
 * lookup.
 */
#include "gfx/safe_area.h"

#include <algorithm>

#include "engine/ui_tree.h"

namespace kop::gfx {

SafeRect desktopSafeArea(int windowWidth, int windowHeight, float inset) {
  float w = static_cast<float>(std::max(0, windowWidth)), h = static_cast<float>(std::max(0, windowHeight));
  // At most half the shorter side: an 800 x 600 window with inset 400 gets 300, leaving 200 x 0.
  inset = std::clamp(inset, 0.0f, std::min(w, h) / 2.0f);
  return {inset, inset, w - 2 * inset, h - 2 * inset};
}

void SafeAreaUI::apply(engine::UiNode& panel, const SafeRect& a, int cw, int ch) {
  if (cw <= 0 || ch <= 0) return;
  float w = static_cast<float>(cw), h = static_cast<float>(ch);
  panel.rect.anchorMin = {a.x / w, a.y / h};
  panel.rect.anchorMax = {(a.x + a.w) / w, (a.y + a.h) / h};
  // The panel spans its anchors exactly.
  panel.rect.position = {0, 0};
  panel.rect.size = {0, 0};
}

bool SafeAreaUI::update(engine::UiTree& ui, const SafeRect& safeArea, int cw, int ch, Orientation orientation) {
  engine::UiNode* panel = ui.find(kPanelPath);
  if (!panel) return false;
  // A panel rebuilt by a scene load starts from its layout again: apply to it once.
  auto current = panel_.lock();
  // lock() gives null once the old node is gone, so a new panel at the same address still counts
  // as fresh.
  bool fresh = !current || current.get() != panel;
  if (!fresh && safeArea == currentSafeArea_ && orientation == currentOrientation_) return false;
  apply(*panel, safeArea, cw, ch);
  currentSafeArea_ = safeArea;
  currentOrientation_ = orientation;
  panel_ = panel->weak();
  return true;
}

}  // namespace kop::gfx
