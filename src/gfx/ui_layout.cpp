#include "gfx/ui_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/operations.h"
#include "engine/ui_tree.h"

namespace kop::gfx {

using engine::UiKind;
using engine::UiNode;
using engine::UiRect;

CanvasScale canvasScale(int windowWidth, int windowHeight) {
  CanvasScale cs;
  if (windowWidth <= 0 || windowHeight <= 0) return cs;
  // Geometric mean of both ratios: the log-space midpoint a 0.5 width/height match gives.
  const float w = static_cast<float>(windowWidth), h = static_cast<float>(windowHeight);
  cs.scale = std::sqrt((w / kReferenceWidth) * (h / kReferenceHeight));
  cs.width = w / cs.scale;
  cs.height = h / cs.scale;
  return cs;
}

PixelRect toPixels(const UiRect& r, const CanvasScale& cs, int windowHeight) {
  return {r.x * cs.scale, static_cast<float>(windowHeight) - (r.y + r.h) * cs.scale, r.w * cs.scale, r.h * cs.scale};
}

static PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void UiLayout::build(const engine::UiTree& tree, int windowWidth, int windowHeight,
                     float (*scrollOffset)(const UiNode&, void*), void* user) {
  nodes_.clear();
  scale_ = canvasScale(windowWidth, windowHeight);
  UiRect canvas{0, 0, scale_.width, scale_.height};
  PixelRect screen{0, 0, static_cast<float>(windowWidth), static_cast<float>(windowHeight)};
  screen_ = screen;
  std::vector<const UiNode*> roots;
  for (std::size_t i = 0; i < tree.rootCount(); ++i) roots.push_back(tree.root(i));
  std::stable_sort(roots.begin(), roots.end(),
                   [](const UiNode* a, const UiNode* b) { return a->sortingOrder < b->sortingOrder; });
  for (const UiNode* r : roots) {
    if (!r || !r->visible()) continue;
    // A root is a canvas: it spans the window whatever its own rectangle says.
    nodes_.push_back({r, screen, screen, 0});
    std::vector<const UiNode*> kids;
    for (std::size_t i = 0; i < r->childCount(); ++i) kids.push_back(r->child(i));
    std::stable_sort(kids.begin(), kids.end(),
                     [](const UiNode* a, const UiNode* b) { return a->sortingOrder < b->sortingOrder; });
    for (const UiNode* k : kids) visit(*k, canvas, screen, 1, 0, windowHeight, scrollOffset, user);
  }
}

void UiLayout::visit(const UiNode& n, const UiRect& parent, const PixelRect& clip, int depth, float dy,
                     int windowHeight, float (*scrollOffset)(const UiNode&, void*), void* user) {
  if (!n.visible()) return;
  visitAt(n, resolve(n, parent), clip, depth, dy, windowHeight, scrollOffset, user);
}

UiRect UiLayout::resolve(const UiNode& n, const UiRect& parent) const {
  UiRect r = engine::resolveRect(n.rect, parent);
  const float k = factor_ ? factor_(n) : 1.0f;
  if (k == 1.0f) return r;
  const float ax = parent.x + parent.w * n.rect.anchorMin.x, ay = parent.y + parent.h * n.rect.anchorMin.y;
  return {ax + (r.x - ax) * k, ay + (r.y - ay) * k, r.w * k, r.h * k};
}

void UiLayout::visitAt(const UiNode& n, UiRect r, const PixelRect& clip, int depth, float dy, int windowHeight,
                       float (*scrollOffset)(const UiNode&, void*), void* user) {
  if (!n.visible() || (shows_ && !shows_(n))) return;
  r.y += dy;  // scroll offset travels in canvas units (y up: scrolling down moves content up)
  PixelRect px = toPixels(r, scale_, windowHeight);
  // A modal panel's backdrop dims the whole window just below the panel, and takes every touch
  // the panel does not.
  const UiNode* backdrop = n.findChild(kBackdropName);
  if (backdrop && backdrop->visible()) nodes_.push_back({backdrop, screen_, screen_, depth + 1});
  nodes_.push_back({&n, px, clip, depth});
  PixelRect childClip = clip;
  float childDy = 0;
  if (n.kind() == UiKind::ScrollList) {
    childClip = intersect(clip, px);
    if (scrollOffset) childDy = scrollOffset(n, user) / scale_.scale;
  }
  UiRect inner = r;
  inner.y -= dy;  // children resolve against the unshifted parent, then take the shift once
  std::vector<const UiNode*> kids;
  for (std::size_t i = 0; i < n.childCount(); ++i) kids.push_back(n.child(i));
  Stacking stack = stackingOf(n);
  if (stack == Stacking::None)
    std::stable_sort(kids.begin(), kids.end(),
                     [](const UiNode* a, const UiNode* b) { return a->sortingOrder < b->sortingOrder; });
  float along = 0;  // how far the stack has grown, reference pixels
  // A feed keeps to its box: a burst of lines (everyone joining at once) shows its newest ones and does
  // not spill over the buttons below.
  std::size_t olderLines = 0;
  if (stack == Stacking::Lines) {
    const auto shown = static_cast<std::size_t>(
        std::count_if(kids.begin(), kids.end(), [&](const UiNode* k) { return k != backdrop && k->visible(); }));
    const auto fit = static_cast<std::size_t>(std::max(1.0f, inner.h / kFeedLineHeight));
    olderLines = shown > fit ? shown - fit : 0;
  }
  for (const UiNode* k : kids) {
    if (k == backdrop) continue;
    if (stack == Stacking::Lines && k->visible() && olderLines > 0) {
      --olderLines;
      continue;
    }
    if (stack == Stacking::None || !k->visible()) {
      visit(*k, inner, childClip, depth + 1, dy + childDy, windowHeight, scrollOffset, user);
      continue;
    }
    // Rows and slots made from templates all sit at the template's place: line them up in
    // child order, each keeping its own size and its anchoring across the stack.
    if (stack == Stacking::Lines) {
      UiRect line{inner.x, inner.y + inner.h - along - kFeedLineHeight, inner.w, kFeedLineHeight};
      along += kFeedLineHeight;
      visitAt(*k, line, childClip, depth + 1, dy + childDy, windowHeight, scrollOffset, user);
      continue;
    }
    UiRect own = resolve(*k, inner);
    UiRect frame = inner;
    if (stack == Stacking::Vertical) {
      // Shift the child so its top sits `along` below the container's top, whatever its height.
      frame.y = inner.y - along - ((own.y + own.h) - (inner.y + inner.h));
      along += own.h + kStackSpacing;
    } else {
      frame.x = inner.x + along - (own.x - inner.x);
      along += own.w + kStackSpacing;
    }
    visit(*k, frame, childClip, depth + 1, dy + childDy, windowHeight, scrollOffset, user);
  }
}

Stacking stackingOf(const UiNode& node) {
  const std::string& name = node.name();
  if (name == "Content" && node.parent() && node.parent()->kind() == UiKind::ScrollList) return Stacking::Vertical;
  if (name.size() > 5 && name.compare(name.size() - 5, 5, "Slots") == 0) return Stacking::Horizontal;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, "Feed") == 0) return Stacking::Lines;
  return Stacking::None;
}

const LaidOutNode* UiLayout::find(const UiNode* node) const {
  for (const auto& n : nodes_)
    if (n.node == node) return &n;
  return nullptr;
}

bool takesPointer(const UiNode& node) {
  if (node.name() == "MovementJoystick") return true;  // dragged, whatever its kind
  switch (node.kind()) {
    case UiKind::Button:
    case UiKind::Toggle:
    case UiKind::Slider:
    case UiKind::Dropdown:
    case UiKind::InputField:
    case UiKind::ScrollList:
      return true;
    default:
      return !node.onPointerDown.empty() || !node.onPointerUp.empty() || !node.onClick.empty();
  }
}

bool drawsBackground(const UiNode& node) {
  if (node.color.a <= 0.0f) return false;
  if (node.kind() == UiKind::Image) return true;
  if (node.kind() == UiKind::Panel) return !node.sprite.empty() || !(node.color == engine::Color::white());
  return false;
}

static bool interactableInHierarchy(const UiNode& n) {
  // A button inside a non-interactable parent stays pressable here: only the node's own
  // flag counts, as with a single selectable.
  return n.interactable();
}

const LaidOutNode* UiLayout::hitTest(float px, float py) const {
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    const auto& n = *it;
    if (n.depth == 0) continue;  // the canvas itself never takes the pointer
    if (!n.rect.contains(px, py) || !n.clip.contains(px, py)) continue;
    if (!takesPointer(*n.node)) {
      if (!drawsBackground(*n.node)) continue;  // containers and labels let the pointer through
      // A picture inside a control (a knob, an icon) hands the touch to that control, as
      // pointer events bubble up; any other picture or panel covers what lies below.
      for (const engine::UiNode* up = n.node->parent(); up; up = up->parent()) {
        if (!takesPointer(*up)) continue;
        const LaidOutNode* owner = find(up);
        return owner && interactableInHierarchy(*up) ? owner : nullptr;
      }
      return nullptr;
    }
    if (!interactableInHierarchy(*n.node)) return nullptr;  // a disabled control on top swallows the touch
    return &n;
  }
  return nullptr;
}

namespace {
bool buttonWorks(const UiNode& button, const engine::Operations& ops) {
  if (!button.clickOperation.empty()) return ops.has(button.clickOperation);
  return !button.onClick.empty() || !button.onPointerDown.empty() || !button.onPointerUp.empty();
}
}  // namespace

bool controlWorks(const UiNode& node, const engine::Operations& ops) {
  if (node.kind() == UiKind::Button) return buttonWorks(node, ops);
  if (!node.clickOperation.empty()) return ops.has(node.clickOperation);
  // A group made for one feature (its controls and their icons) waits unseen with its controls.
  bool anyButton = false;
  for (std::size_t i = 0; i < node.childCount(); ++i) {
    const UiNode* c = node.child(i);
    if (c->kind() != UiKind::Button || !c->visible()) continue;  // templates and hidden ones do not count
    anyButton = true;
    if (buttonWorks(*c, ops)) return true;
  }
  return !anyButton;
}

}  // namespace kop::gfx
