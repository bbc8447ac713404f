#pragma once
// What the pointer and keyboard are doing to the UI right now: the pressed control, the
// focused input field and its caret, the open drop-down, scroll positions and the
// joystick knob. Written by the input router, read by the UI renderer. Nodes are held
// weakly: a screen may be torn down at any time.
#include <map>
#include <memory>

#include "core/vec.h"
#include "engine/ui_node.h"

namespace kop::gfx {

struct UiState {
  std::weak_ptr<engine::UiNode> pressed;          // pointer went down here and is still held
  std::weak_ptr<engine::UiNode> focused;          // input field receiving text
  std::size_t caret = 0;                          // byte offset into the focused field's text
  std::weak_ptr<engine::UiNode> openDropdown;     // drop-down whose option list is shown
  float dropdownScroll = 0;                       // its list's first shown row (fractional while dragged)
  int dropdownHighlight = -1;                     // the option the arrow keys are on
  std::weak_ptr<engine::UiNode> joystick;         // the movement joystick being dragged
  Vec2 joystickValue;                             // -1..1 each, shown as the knob offset
  std::map<const engine::UiNode*, float> scroll;  // scroll lists: content offset in pixels, down
  double time = 0;                                // seconds, for the caret blink
  bool keyHints = false;                          // match controls show the key that does the same

  static bool is(const std::weak_ptr<engine::UiNode>& w, const engine::UiNode* n) {
    auto s = w.lock();
    return s && s.get() == n;
  }
  float scrollOf(const engine::UiNode& n) const {
    auto it = scroll.find(&n);
    return it == scroll.end() ? 0.0f : it->second;
  }
};

}  // namespace kop::gfx
