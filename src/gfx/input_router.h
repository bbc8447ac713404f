#pragma once
// Turns window events into game input. Keyboard: arrows and WASD drive the axes
// "Horizontal"/"Vertical", Space/Shift the button "Dash", E/F "Throw", Q the PC emote
// wheel (button "EmoteWheel", and the wheel's show/hide operations when a match has
// them). Mouse and touch go to the UI first, hit-tested on the layout last drawn:
// buttons and toggles click on release over them, sliders and the movement joystick
// follow a drag, drop-downs open their option list, input fields take focus and text.
// While an input field has focus, keys edit it instead of moving the avatar.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/vec.h"
#include "gfx/dropdown_list.h"
#include "gfx/ui_layout.h"
#include "gfx/ui_state.h"

union SDL_Event;

namespace kop::engine {
class World;
class UiNode;
}  // namespace kop::engine

namespace kop::gfx {

// Keys the router knows, independent of SDL's numbering so the logic is testable.
enum class Key {
  Left,
  Right,
  Up,
  Down,
  A,
  D,
  W,
  S,
  Space,
  LShift,
  RShift,
  E,
  F,
  Q,
  R,
  Backspace,
  Delete,
  Return,
  Escape,
  Home,
  End,
  Other
};

// The button Enter presses in a focused input field: the form's action button beside it (a sibling named
// "...Button", "ButtonProceed" or "ButtonCreate" that runs an operation); nullptr when the form has none.
engine::UiNode* formAction(const engine::UiNode& field);

class InputRouter {
 public:
  explicit InputRouter(engine::World& world) : world_(&world) {}
  void setWorld(engine::World& world) { world_ = &world; }

  // The layout the pointer is tested against (the frame last drawn).
  void setLayout(const UiLayout* layout) { layout_ = layout; }
  UiState& state() { return state_; }
  const UiState& state() const { return state_; }

  // Feeds one SDL event; returns true when the window asked to close.
  bool handleEvent(const SDL_Event& event);

  // --- the same, without SDL (tests, and handleEvent underneath). Pointer ids tell
  // fingers apart; the mouse is id 0. Coordinates in window pixels.
  void pointerDown(long id, float x, float y);
  void pointerMove(long id, float x, float y);
  void pointerUp(long id, float x, float y);
  void wheel(float x, float y, float dy);  // dy > 0: scroll up
  void key(Key key, bool down, bool ctrl = false);
  void textInput(const std::string& utf8);
  void focusChanged(bool focused);

  bool windowFocused() const { return focused_; }
  // Whether a finger has touched the window in this run (the touch controls show from then on).
  bool touchSeen() const { return touchSeen_; }
  // Called on every focus change of the window (true: gained).
  std::function<void(bool)> onFocusChanged;
  // Text entry starts/stops (SDL_StartTextInput/StopTextInput in the front end).
  std::function<void(bool)> onTextInputWanted;
  // Source of pasted text (Ctrl+V); empty result pastes nothing.
  std::function<std::string()> clipboardText;

  // Removes focus from the input field (firing its end-edit).
  void unfocus();

 private:
  struct Drag {
    enum class Kind { Press, Slider, Joystick, Scroll, Dropdown, DropdownList } kind;
    std::weak_ptr<engine::UiNode> node;
    float lastY = 0;
    float travelled = 0;  // how far a drag on an option list has scrolled it, pixels
  };
  // The open drop-down's option list as last laid out; false when none is open or shown.
  bool openList(std::shared_ptr<engine::UiNode>& node, DropdownList& list) const;
  void openDropdown(const std::shared_ptr<engine::UiNode>& node);
  void closeDropdown();
  bool dropdownKey(Key key);
  const LaidOutNode* laidOut(const engine::UiNode* n) const;
  void applyAxes();
  void slideTo(engine::UiNode& node, const PixelRect& r, float x);
  void joystickTo(engine::UiNode& node, const PixelRect& r, float x, float y);
  void editField(Key key, bool ctrl);
  void insertText(const std::string& utf8);
  void click(engine::UiNode& node);
  void hoverWheelSlot();

  engine::World* world_;
  const UiLayout* layout_ = nullptr;
  UiState state_;
  std::map<long, Drag> drags_;
  std::map<Key, bool> held_;
  bool focused_ = true;
  bool touchSeen_ = false;
  struct {
    float x = -1, y = -1;
  } mouse_;  // where the mouse was last seen, window pixels
};

}  // namespace kop::gfx
