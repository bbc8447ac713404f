#pragma once
// Keeps "CanvasRoot/SafeAreaUI" inside the display's safe area. On a desktop window the
// safe area is the whole window, shrunk by an optional inset on every side. The panel's
// anchors become the safe rectangle divided by the canvas's pixel size; nothing is
// touched again until the rectangle or the orientation changes. No SDL here.
#include "engine/ui_node.h"

namespace kop::engine {
class UiTree;
}

namespace kop::gfx {

enum class Orientation { AutoRotation, Portrait, Landscape };

// A rectangle in screen pixels with its origin at the bottom left, as display safe areas are given.
struct SafeRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const SafeRect&) const = default;
};

// The desktop's safe area: the window minus `inset` pixels on each side (clamped so it never inverts).
SafeRect desktopSafeArea(int windowWidth, int windowHeight, float inset);

class SafeAreaUI {
 public:
  static constexpr const char* kPanelPath = "CanvasRoot/SafeAreaUI";

  // Applies when the area or orientation differs from the last applied one (the first
  // call always applies). Returns true when the anchors were written.
  bool update(engine::UiTree& ui, const SafeRect& safeArea, int canvasPixelWidth, int canvasPixelHeight,
              Orientation orientation);
  // Writes the anchors now, to a given node.
  static void apply(engine::UiNode& panel, const SafeRect& safeArea, int canvasPixelWidth, int canvasPixelHeight);

  const SafeRect& currentSafeArea() const { return currentSafeArea_; }
  Orientation currentOrientation() const { return currentOrientation_; }
  // Forget what was applied (a new screen brought a fresh panel).
  void reset() {
    currentOrientation_ = Orientation::AutoRotation;
    panel_.reset();
  }

 private:
  SafeRect currentSafeArea_;
  Orientation currentOrientation_ = Orientation::AutoRotation;
  std::weak_ptr<engine::UiNode> panel_;
};

}  // namespace kop::gfx
