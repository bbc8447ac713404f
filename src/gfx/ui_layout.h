#pragma once
// Where every visible UI node lands on the screen. The canvas is laid out in reference
// pixels (1280x720) and scaled to the window like a canvas scaler matching width and
// height equally; roots span the whole canvas. The same pass serves drawing (in order)
// and hit-testing (in reverse), so what is hit is exactly what is drawn on top.
// No SDL here: tests run it on any tree.
#include <functional>
#include <vector>

#include "engine/ui_node.h"

namespace kop::engine {
class Operations;
class UiTree;
}  // namespace kop::engine

namespace kop::gfx {

inline constexpr float kReferenceWidth = 1280;
inline constexpr float kReferenceHeight = 720;

// A rectangle in window pixels, y down.
struct PixelRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const PixelRect&) const = default;
};

struct LaidOutNode {
  const engine::UiNode* node = nullptr;
  PixelRect rect;  // window pixels
  PixelRect clip;  // the nearest enclosing scroll list's rect (the whole window when none)
  int depth = 0;
};

struct CanvasScale {
  float scale = 1;              // window pixels per reference pixel
  float width = 0, height = 0;  // canvas size in reference pixels
};

CanvasScale canvasScale(int windowWidth, int windowHeight);

// Canvas rect (reference pixels, y up) -> window pixels (y down).
PixelRect toPixels(const engine::UiRect& r, const CanvasScale& cs, int windowHeight);

class UiLayout {
 public:
  // Lays out every node visible in the hierarchy, parents before children, siblings by
  // sorting order (stable). `scrollOffset(node)` shifts a scroll list's content (pixels, down).
  void build(const engine::UiTree& tree, int windowWidth, int windowHeight,
             float (*scrollOffset)(const engine::UiNode&, void*) = nullptr, void* user = nullptr);

  // Nodes the filter refuses are left out with their subtree, as if hidden (controls with nothing to run,
  // touch controls on a desktop). Kept across builds.
  void setFilter(std::function<bool(const engine::UiNode&)> shows) { shows_ = std::move(shows); }
  // A node drawn at `factor` of its size, shrunk towards its anchor with its subtree (1: as laid out).
  void setSizeFactor(std::function<float(const engine::UiNode&)> factor) { factor_ = std::move(factor); }

  const std::vector<LaidOutNode>& nodes() const { return nodes_; }
  const CanvasScale& scale() const { return scale_; }
  // The window the layout was built for, in pixels.
  const PixelRect& screen() const { return screen_; }
  const LaidOutNode* find(const engine::UiNode* node) const;

  // The top-most node under a point that takes pointer input: a visible, interactable
  // button, toggle, slider, dropdown, input field or scroll list (or any node with
  // pointer listeners), inside its clip. nullptr when the point hits none.
  const LaidOutNode* hitTest(float px, float py) const;

 private:
  engine::UiRect resolve(const engine::UiNode& n, const engine::UiRect& parent) const;
  void visit(const engine::UiNode& n, const engine::UiRect& parent, const PixelRect& clip, int depth, float dy,
             int windowHeight, float (*scrollOffset)(const engine::UiNode&, void*), void* user);
  // The same with the node's rectangle already resolved (lines of a feed).
  void visitAt(const engine::UiNode& n, engine::UiRect rect, const PixelRect& clip, int depth, float dy,
               int windowHeight, float (*scrollOffset)(const engine::UiNode&, void*), void* user);
  std::vector<LaidOutNode> nodes_;
  std::function<bool(const engine::UiNode&)> shows_;
  std::function<float(const engine::UiNode&)> factor_;
  CanvasScale scale_;
  PixelRect screen_;
};

// Containers that line their children up: the "Content" of a scroll list stacks its rows
// from the top down; a group whose name ends in "Slots" puts its slots side by side from
// the left. Children keep their own sizes; hidden ones take no room. A node whose name ends
// in "Feed" holds text lines added at run time: each becomes a full-width line of
// kFeedLineHeight, top down, whatever rectangle it was given.
enum class Stacking { None, Vertical, Horizontal, Lines };
Stacking stackingOf(const engine::UiNode& node);
inline constexpr float kStackSpacing = 4;     // reference pixels between stacked children
inline constexpr float kFeedLineHeight = 26;  // reference pixels per feed line

// A child of this name is a modal panel's backdrop: it covers the whole window and is drawn
// right before its parent, whatever its own rectangle says.
inline constexpr const char* kBackdropName = "Backdrop";

// Whether a node draws a background of its own: pictures, and panels with a sprite or a
// colour other than the default opaque white (a plain white panel is a layout container).
// Such nodes hide what lies below them from the pointer.
bool drawsBackground(const engine::UiNode& node);

// Whether a control can do anything: a button runs a registered operation or has a listener; a group of
// buttons has at least one such button. Controls waiting for their feature are left out of the layout.
bool controlWorks(const engine::UiNode& node, const engine::Operations& ops);

// Whether a node kind takes pointer input by itself.
bool takesPointer(const engine::UiNode& node);

}  // namespace kop::gfx
