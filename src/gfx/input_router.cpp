/*
 * Turns SDL events into game axes, buttons and UI actions, and keeps the focus, drag and drop-down
 * state that links one event to the next. handleEvent translates each event and passes it to the
 * pointer, key and text methods, which can also be called without SDL. A pointer press is
 * hit-tested on the current layout and stored as a drag under its pointer id; later moves and the
 * release look that drag up, so a move or release without a matching press does nothing. Keys go
 * to a focused input field first, then to an open option list, and only then to the avatar.
 */
#include "gfx/input_router.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/world.h"
#include "gfx/ui_renderer.h"

namespace kop::gfx {

using engine::UiKind;
using engine::UiNode;

namespace {

// Both Enter keys become Return. Unlisted keys become Other, which key() drops when no field has
// focus.
Key fromSdl(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_a:
      return Key::A;
    case SDLK_d:
      return Key::D;
    case SDLK_w:
      return Key::W;
    case SDLK_s:
      return Key::S;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_LSHIFT:
      return Key::LShift;
    case SDLK_RSHIFT:
      return Key::RShift;
    case SDLK_e:
      return Key::E;
    case SDLK_f:
      return Key::F;
    case SDLK_q:
      return Key::Q;
    case SDLK_r:
      return Key::R;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    default:
      return Key::Other;
  }
}

// Byte length of the UTF-8 character ending at `pos` (pos > 0).
std::size_t prevCharLength(const std::string& s, std::size_t pos) {
  // Continuation bytes have the form 10xxxxxx, so the loop steps back until it reaches a byte that
  // is not one. For "é" (C3 A9) with pos 2 it passes A9, stops at C3 and returns 2. With pos 0 the
  // first decrement would wrap around.
  std::size_t i = pos;
  do {
    --i;
  } while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
  return pos - i;
}
// Byte length of the UTF-8 character starting at `pos`, which must be below the string's size. The
// scan stops at the next lead byte or at the end of the string.
std::size_t nextCharLength(const std::string& s, std::size_t pos) {
  std::size_t i = pos + 1;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i - pos;
}

}  // namespace

// Null when there is no layout yet or the node is not part of it, so callers have to test the
// result before using its rectangle.
const LaidOutNode* InputRouter::laidOut(const UiNode* n) const { return layout_ ? layout_->find(n) : nullptr; }

bool InputRouter::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusChanged(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusChanged(false);
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Auto-repeat passes only while a field has focus: a held Backspace keeps deleting, while
      // game keys see a single press.
      if (e.key.repeat && e.type == SDL_KEYDOWN && state_.focused.expired()) break;
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) &&
          !state_.focused.expired()) {
        if (clipboardText) insertText(clipboardText());
        break;
      }
      key(fromSdl(e.key.keysym.sym), e.type == SDL_KEYDOWN, (e.key.keysym.mod & KMOD_CTRL) != 0);
      // editField has no case for the arrows, so the caret moves here, after key() has run. It
      // moves by whole UTF-8 characters, because a caret inside a multi-byte sequence would split
      // it on the next edit.
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_LEFT && !state_.focused.expired() && state_.caret > 0) {
        if (auto f = state_.focused.lock()) state_.caret -= prevCharLength(f->inputText(), state_.caret);
      }
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_RIGHT && !state_.focused.expired()) {
        if (auto f = state_.focused.lock())
          if (state_.caret < f->inputText().size()) state_.caret += nextCharLength(f->inputText(), state_.caret);
      }
      break;
    case SDL_TEXTINPUT:
      textInput(e.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under SDL_TOUCH_MOUSEID. They are skipped because
      // the finger events below already deliver the same touch, which would otherwise press twice.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        pointerDown(0, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        pointerUp(0, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        pointerMove(0, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      wheel(static_cast<float>(mx), static_cast<float>(my), static_cast<float>(e.wheel.y));
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Finger positions are 0..1 of the window; ids are offset so they never meet the mouse's 0.
      int w = 0, h = 0;
      // If the window is not found, w and h stay 0 and the touch lands at (0, 0). In a 1280 pixel
      // wide window, x = 0.5 becomes 640.
      if (SDL_Window* win = SDL_GetWindowFromID(e.tfinger.windowID)) SDL_GetWindowSize(win, &w, &h);
      float x = e.tfinger.x * static_cast<float>(w), y = e.tfinger.y * static_cast<float>(h);
      long id = static_cast<long>(e.tfinger.fingerId) + 1;
      touchSeen_ = true;
      if (e.type == SDL_FINGERDOWN)
        pointerDown(id, x, y);
      else if (e.type == SDL_FINGERMOTION)
        pointerMove(id, x, y);
      else
        pointerUp(id, x, y);
      break;
    }
    default:
      break;
  }
  return false;
}

// Acts only on a real change, so repeated notifications neither release input twice nor call
// onFocusChanged again. An input field that was being edited keeps its focus while the window is
// away.
void InputRouter::focusChanged(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  if (!focused) {
    // Keys released while away never arrive: drop everything held.
    held_.clear();
    drags_.clear();
    state_.pressed.reset();
    state_.joystick.reset();
    state_.joystickValue = {};
    // held_ was cleared without applyAxes(), so the world's own input has to be released here as
    // well or the avatar would keep moving.
    world_->input().releaseAll();
  }
  if (onFocusChanged) onFocusChanged(focused);
}

// Recomputes every axis and button from held_ instead of applying one key's change. Opposite keys
// cancel out (Left and D give 1 - 1 = 0), and releasing Space while Shift is down keeps "Dash"
// pressed.
void InputRouter::applyAxes() {
  auto on = [&](Key k) { return held_.count(k) && held_[k]; };
  float h = (on(Key::Right) || on(Key::D) ? 1.0f : 0.0f) - (on(Key::Left) || on(Key::A) ? 1.0f : 0.0f);
  float v = (on(Key::Up) || on(Key::W) ? 1.0f : 0.0f) - (on(Key::Down) || on(Key::S) ? 1.0f : 0.0f);
  auto& in = world_->input();
  in.setAxis("Horizontal", h);
  in.setAxis("Vertical", v);
  in.setButton("Dash", on(Key::Space) || on(Key::LShift) || on(Key::RShift));
  in.setButton("Throw", on(Key::E) || on(Key::F));
  in.setButton("EmoteWheel", on(Key::Q));
  in.setButton("Item", on(Key::R));
}

// The order of the tests decides who gets a key: the focused field, then the option list, then the
// game. Only presses can be taken by the list; a release always reaches held_, so a key pressed
// before the list opened cannot stay down.
void InputRouter::key(Key k, bool down, bool ctrl) {
  if (!state_.focused.expired()) {
    if (down) editField(k, ctrl);
    // Game keys stay up while typing; releases still count so nothing sticks.
    if (!down && held_.count(k)) {
      held_[k] = false;
      applyAxes();
    }
    return;
  }
  if (k == Key::Other) return;
  // An open option list takes the arrows, Enter and Escape; the avatar stays put meanwhile.
  if (down && dropdownKey(k)) return;
  // The earlier state is needed below so that the wheel reacts only to a change. If an open list
  // swallowed the press of Q, its release finds `was` false and fires nothing.
  bool was = held_.count(k) && held_[k];
  held_[k] = down;
  applyAxes();
  if (k == Key::Q && down != was) {
    // The PC emote wheel opens while its key is held and fires on release.
    auto& ops = world_->ops();
    const char* op = down ? "WheelEmoteChat.ShowPCWheel" : "WheelEmoteChat.HidePCWheel";
    if (!ops.has(op)) return;
    // Must come before the hide operation, which fires whichever slot was reported last.
    if (!down) hoverWheelSlot();
    if (auto st = ops.invoke(op); !st) world_->log().warn("{}: {}", op, st.message);
  }
}

// The PC wheel fires the slot under the mouse when its key is let go: tell the wheel which one that is.
void InputRouter::hoverWheelSlot() {
  auto& ops = world_->ops();
  const LaidOutNode* hit = layout_ ? layout_->hitTest(mouse_.x, mouse_.y) : nullptr;
  const std::string path = hit ? hit->node->path() : std::string();
  const auto ring = path.find("/PCWheelHolder/");
  const auto slot = path.rfind("/Slot");
  if (ring == std::string::npos || slot == std::string::npos) {
    (void)ops.invoke("WheelEmoteChat.HoverExit");
    return;
  }
  // The ring gives the first argument and the text after "/Slot" the second: a path ending in
  // "/PCWheelHolder/EmoteRing/Slot3" sends "2" and "3", and one without "/EmoteRing/" sends "1"
  // first.
  const std::string type = path.find("/EmoteRing/", ring) != std::string::npos ? "2" : "1";
  (void)ops.invoke("WheelEmoteChat.HoverEnter", {type, path.substr(slot + 5)});
}

void InputRouter::insertText(const std::string& utf8) {
  auto f = state_.focused.lock();
  if (!f || utf8.empty()) return;
  std::string t = f->inputText();
  // The text may have become shorter since the caret was set, and std::string::insert throws for a
  // position past the end.
  state_.caret = std::min(state_.caret, t.size());
  t.insert(state_.caret, utf8);
  std::size_t before = f->inputText().size();
  f->setInputText(t);  // cut to the field's limit
  // The caret advances by what the field accepted, not by what was offered. With the caret at 3 in
  // a 5-byte text, inserting 4 bytes that the field cuts to 6 in total gives grown = 1 and caret
  // 4. The comparison keeps the unsigned subtraction from wrapping if the text got shorter.
  std::size_t grown = f->inputText().size() >= before ? f->inputText().size() - before : 0;
  state_.caret = std::min(state_.caret + std::min(grown, utf8.size()), f->inputText().size());
}

void InputRouter::textInput(const std::string& utf8) {
  if (state_.focused.expired()) return;
  std::string clean;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 || (c & 0x80)) clean += c;  // no control characters
  insertText(clean);
}

// Works on a copy of the text and hands it back through setInputText, so the field can apply its
// own rules. The caret is a byte offset, clamped first because the text can change between keys.
void InputRouter::editField(Key k, bool ctrl) {
  auto f = state_.focused.lock();
  if (!f) return;
  std::string t = f->inputText();
  state_.caret = std::min(state_.caret, t.size());
  switch (k) {
    case Key::Backspace:
      if (state_.caret > 0) {
        std::size_t n = prevCharLength(t, state_.caret);
        t.erase(state_.caret - n, n);
        state_.caret -= n;
        f->setInputText(t);
      }
      break;
    case Key::Delete:
      if (state_.caret < t.size()) {
        t.erase(state_.caret, nextCharLength(t, state_.caret));
        f->setInputText(t);
      }
      break;
    case Key::Home:
      state_.caret = 0;
      break;
    case Key::End:
      state_.caret = t.size();
      break;
    case Key::Return: {
      // Enter sends the form the field belongs to, as its action button would.
      unfocus();
      // unfocus() has already run the field's end-edit handler, so the action starts after the
      // edit is finished. `f` keeps the field alive although state_.focused is now empty.
      if (UiNode* action = formAction(*f)) click(*action);
      break;
    }
    case Key::Escape:
      unfocus();
      break;
    default:
      break;
  }
  (void)ctrl;
}

// Takes the first matching sibling in child order, passing over buttons that are hidden, disabled
// or have no operation. A name must be longer than the suffix: "LoginButton" matches, plain
// "Button" does not.
UiNode* formAction(const UiNode& field) {
  const UiNode* form = field.parent();
  if (!form) return nullptr;
  for (std::size_t i = 0; i < form->childCount(); ++i) {
    UiNode* c = form->child(i);
    if (c->kind() != UiKind::Button || !c->visible() || !c->interactable() || c->clickOperation.empty()) continue;
    const std::string& n = c->name();
    const bool action =
        (n.size() > 6 && n.compare(n.size() - 6, 6, "Button") == 0) || n == "ButtonProceed" || n == "ButtonCreate";
    if (action) return c;
  }
  return nullptr;
}

// Focus is cleared before onEndEdit runs, so a handler that looks at the state finds no focused
// field. The local shared pointer keeps the node alive for that call.
void InputRouter::unfocus() {
  auto f = state_.focused.lock();
  state_.focused.reset();
  if (onTextInputWanted) onTextInputWanted(false);
  if (f) f->onEndEdit(f->inputText());
}

// Maps x linearly onto the slider's range and clamps at both ends, so a drag may leave the track.
// With a track at 100 that is 200 wide and a range of 0 to 10, x = 150 gives t = 0.25 and 2.5, or
// 3 with wholeNumbers. A track without width gives the minimum.
void InputRouter::slideTo(UiNode& node, const PixelRect& r, float x) {
  float t = r.w > 0 ? std::clamp((x - r.x) / r.w, 0.0f, 1.0f) : 0.0f;
  float v = node.minValue + t * (node.maxValue - node.minValue);
  if (node.wholeNumbers) v = std::round(v);
  if (auto st = world_->ui().slide(node.path(), v); !st) world_->log().warn("'{}': {}", node.path(), st.message);
}

// The offset from the centre is scaled so that each edge is 1, with y flipped because window y
// grows downwards. Lengths above 1 are cut back to the unit circle: the top right corner gives (1,
// 1), which becomes about (0.71, 0.71), so diagonals are no faster.
void InputRouter::joystickTo(UiNode&, const PixelRect& r, float x, float y) {
  float rx = r.w / 2, ry = r.h / 2;
  Vec2 v{rx > 0 ? (x - (r.x + rx)) / rx : 0.0f, ry > 0 ? ((r.y + ry) - y) / ry : 0.0f};
  float len = v.length();
  if (len > 1.0f) v = v * (1.0f / len);
  state_.joystickValue = v;
  world_->input().setJoystick(v);
}

void InputRouter::pointerDown(long id, float x, float y) {
  if (!layout_) return;
  // An open option list takes the next touch: pick an option, scroll it, or close.
  std::shared_ptr<UiNode> open;
  if (DropdownList list({}, 0, 0); openList(open, list)) {
    // A touch on the list picks on release unless it became a drag that scrolls the list.
    if (list.rect().contains(x, y)) {
      drags_[id] = Drag{Drag::Kind::DropdownList, open, y};
      return;
    }
    closeDropdown();
    // The touch ends here without a drag, since passing it on would open the same list again on
    // release. A touch anywhere else goes on to press what lies under it.
    if (const LaidOutNode* box = laidOut(open.get()); box && box->rect.contains(x, y)) return;  // closes only
  } else {
    // openList also fails when a drop-down is still recorded but is hidden or no longer laid out;
    // this clears that leftover state.
    closeDropdown();
  }
  const LaidOutNode* hit = layout_->hitTest(x, y);
  auto focused = state_.focused.lock();
  // The old field ends its edit before the new control hears of the press. Touching the focused
  // field itself keeps both focus and caret.
  if (focused && (!hit || hit->node != focused.get())) unfocus();
  if (!hit) return;
  UiNode& node = const_cast<UiNode&>(*hit->node);
  std::shared_ptr<UiNode> strong = node.shared_from_this();
  node.onPointerDown();
  // The drag holds the node weakly, so a control removed from the UI in mid-drag is not kept
  // alive; later moves then find nothing to act on.
  Drag drag{Drag::Kind::Press, strong, y};
  if (isJoystick(node)) {
    drag.kind = Drag::Kind::Joystick;
    state_.joystick = strong;
    joystickTo(node, hit->rect, x, y);
  } else {
    switch (node.kind()) {
      case UiKind::Slider:
        drag.kind = Drag::Kind::Slider;
        slideTo(node, hit->rect, x);
        break;
      case UiKind::Dropdown:
        drag.kind = Drag::Kind::Dropdown;
        state_.pressed = strong;
        break;
      case UiKind::InputField:
        if (!focused || focused.get() != &node) {
          state_.focused = strong;
          state_.caret = node.inputText().size();
          if (onTextInputWanted) onTextInputWanted(true);
        }
        break;
      case UiKind::ScrollList:
        drag.kind = Drag::Kind::Scroll;
        break;
      default:
        state_.pressed = strong;
        break;
    }
  }
  drags_[id] = drag;
}

void InputRouter::pointerMove(long id, float x, float y) {
  if (id == 0) mouse_ = {x, y};
  auto it = drags_.find(id);
  if (it == drags_.end()) return;
  auto node = it->second.node.lock();
  if (!node) return;
  const LaidOutNode* n = laidOut(node.get());
  if (!n) return;
  switch (it->second.kind) {
    case Drag::Kind::Slider:
      slideTo(*node, n->rect, x);
      break;
    case Drag::Kind::Joystick:
      joystickTo(*node, n->rect, x, y);
      break;
    case Drag::Kind::Scroll:
      // Content follows the pointer: from offset 50, moving up from y 200 to 180 gives 70. Only
      // the top end is limited here.
      state_.scroll[node.get()] = std::max(0.0f, state_.scrollOf(*node) - (y - it->second.lastY));
      it->second.lastY = y;
      break;
    case Drag::Kind::DropdownList: {
      std::shared_ptr<UiNode> open;
      DropdownList list({}, 0, 0);
      if (!openList(open, list) || open != node) break;
      // dropdownScroll counts rows, not pixels, hence the division by the row height.
      state_.dropdownScroll = list.clampScroll(state_.dropdownScroll - (y - it->second.lastY) / list.rowHeight());
      // Sums the distance in both directions, so dragging away and back still counts as scrolling
      // and not as a pick.
      it->second.travelled += std::fabs(y - it->second.lastY);
      it->second.lastY = y;
      break;
    }
    default:
      break;
  }
}

void InputRouter::pointerUp(long id, float x, float y) {
  auto it = drags_.find(id);
  if (it == drags_.end()) return;
  Drag drag = it->second;
  // Removed before any handler runs, with `drag` as a copy because erasing invalidates the
  // iterator.
  drags_.erase(it);
  auto node = drag.node.lock();
  if (drag.kind == Drag::Kind::DropdownList) {
    std::shared_ptr<UiNode> open;
    DropdownList list({}, 0, 0);
    if (!openList(open, list) || open != node) return;
    // Less than 0.3 of a row counts as a tap: with rows of 40 pixels that is anything under 12. A
    // tap that hits no option leaves the list open.
    if (drag.travelled < list.rowHeight() * 0.3f) {
      const int index = list.optionAt(x, y, state_.dropdownScroll);
      if (index >= 0) {
        closeDropdown();
        if (auto st = world_->ui().select(open->path(), index); !st)
          world_->log().warn("'{}': {}", open->path(), st.message);
      }
    } else {
      state_.dropdownScroll = std::round(state_.dropdownScroll);  // settle on whole rows
    }
    return;
  }
  if (UiState::is(state_.pressed, node.get())) state_.pressed.reset();
  if (!node) return;
  if (drag.kind == Drag::Kind::Joystick) {
    state_.joystick.reset();
    state_.joystickValue = {};
    world_->input().setJoystick({0, 0});
  }
  // Sent wherever the release happens, to match the onPointerDown of the press; only the click
  // below depends on the position.
  node->onPointerUp();
  const LaidOutNode* n = laidOut(node.get());
  bool over = n && n->rect.contains(x, y) && node->visibleInHierarchy() && node->interactable();
  if (!over) return;  // released elsewhere (or the control went away): no click, as with any button
  if (drag.kind == Drag::Kind::Dropdown) {
    openDropdown(node);
  } else if (drag.kind == Drag::Kind::Press) {
    click(*node);
  }
}

void InputRouter::click(UiNode& node) {
  // What a tap does, as UiTree::press does it, without repeating the pointer down/up
  // this router already delivered.
  if (node.kind() == UiKind::Toggle) {
    // Switched before onClick, so the handler sees the new state. A toggle returns without running
    // clickOperation.
    node.setIsOn(!node.isOn());
    node.onClick();
    return;
  }
  node.onClick();
  if (!node.clickOperation.empty()) {
    engine::Status s = world_->ops().invoke(node.clickOperation, node.clickArguments);
    if (!s) world_->log().warn("'{}': {}", node.path(), s.message);
  }
}

void InputRouter::wheel(float x, float y, float dy) {
  if (!layout_) return;
  std::shared_ptr<UiNode> open;
  if (DropdownList list({}, 0, 0); openList(open, list)) {
    // The open list is on top of everything: the wheel scrolls it, one row a notch.
    state_.dropdownScroll = list.clampScroll(std::round(state_.dropdownScroll) - dy);
    return;
  }
  // The innermost scroll list under the pointer scrolls.
  for (auto it = layout_->nodes().rbegin(); it != layout_->nodes().rend(); ++it) {
    if (it->node->kind() != UiKind::ScrollList || !it->rect.contains(x, y)) continue;
    float step = 40 * layout_->scale().scale;
    state_.scroll[it->node] = std::max(0.0f, state_.scrollOf(*it->node) - dy * step);
    return;
  }
}

// Rebuilds the list from the current layout on each call, so its position follows the drop-down's
// box. `node` may be set even when the result is false; `list` is filled only on true.
bool InputRouter::openList(std::shared_ptr<UiNode>& node, DropdownList& list) const {
  node = state_.openDropdown.lock();
  if (!node || !layout_ || !node->visibleInHierarchy()) return false;
  const LaidOutNode* box = laidOut(node.get());
  if (!box) return false;
  list = DropdownList(box->rect, static_cast<int>(node->options.size()), layout_->screen().h);
  return true;
}

void InputRouter::openDropdown(const std::shared_ptr<UiNode>& node) {
  // Has to be set before openList below, which reads the open drop-down from the state.
  state_.openDropdown = node;
  state_.dropdownHighlight = node->selected();
  state_.dropdownScroll = 0;
  std::shared_ptr<UiNode> open;
  // The current value is in view when the list opens.
  if (DropdownList list({}, 0, 0); openList(open, list)) state_.dropdownScroll = list.scrollShowing(node->selected());
}

void InputRouter::closeDropdown() {
  state_.openDropdown.reset();
  state_.dropdownHighlight = -1;
  state_.dropdownScroll = 0;
}

// Returns true when the key was used up, which keeps it away from the avatar. Without an open list
// it returns false and changes nothing.
bool InputRouter::dropdownKey(Key k) {
  std::shared_ptr<UiNode> open;
  DropdownList list({}, 0, 0);
  if (!openList(open, list)) return false;
  const int count = list.optionCount();
  int& at = state_.dropdownHighlight;
  switch (k) {
    case Key::Up:
    case Key::W:
      // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs a range
      // whose low end is not above its high end.
      at = std::clamp(at - 1, 0, std::max(0, count - 1));
      break;
    case Key::Down:
    case Key::S:
      at = std::clamp(at + 1, 0, std::max(0, count - 1));
      break;
    case Key::Home:
      at = 0;
      break;
    case Key::End:
      at = count - 1;
      break;
    case Key::Return:
      if (at >= 0 && at < count) {
        // `at` refers to dropdownHighlight, which closeDropdown() sets to -1, so the choice is
        // copied first.
        const int pick = at;
        closeDropdown();
        if (auto st = world_->ui().select(open->path(), pick); !st)
          world_->log().warn("'{}': {}", open->path(), st.message);
        return true;
      }
      closeDropdown();
      return true;
    case Key::Escape:
      closeDropdown();
      return true;
    default:
      return true;  // other keys do nothing while the list is open
  }
  // Reached only by the keys that move the highlight; the scroll is adjusted to the new row.
  state_.dropdownScroll = list.scrollKeeping(at, state_.dropdownScroll);
  return true;
}

}  // namespace kop::gfx
