/*
 * Turns input written at arbitrary times into values that hold still for a frame. The setters
 * change only the raw state, latch derives held, down and up from it, and the getters read the
 * latched copy, where an unknown name gives 0 or false. A press is remembered in a flag until a
 * latch consumes it, so one shorter than a frame is not lost.
 */
#include "engine/input.h"

#include <algorithm>

namespace kop::engine {

void Input::setAxis(std::string_view name, float value) {
  if (!(value == value)) value = 0;  // NaN
  rawAxes_[std::string(name)] = std::clamp(value, -1.f, 1.f);
}

void Input::setButton(std::string_view name, bool held) {
  Raw& r = rawButtons_[std::string(name)];
  // Only a change from up to down counts, so repeated reports of a held button add no presses.
  if (held && !r.held) r.pressedSinceLatch = true;
  r.held = held;
}

void Input::tap(std::string_view name) {
  Raw& r = rawButtons_[std::string(name)];
  r.pressedSinceLatch = true;
  r.held = false;
}

void Input::setJoystick(Vec2 v) {
  auto clean = [](float f) { return f == f ? std::clamp(f, -1.f, 1.f) : 0.f; };
  rawJoystick_ = {clean(v.x), clean(v.y)};
}

void Input::releaseAll() {
  for (auto& [name, v] : rawAxes_) v = 0;
  // The press flag is kept: a press not yet latched still shows as down, then up.
  for (auto& [name, r] : rawButtons_) r.held = false;
  rawJoystick_ = {};
}

float Input::axis(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.f : it->second;
}

bool Input::button(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.held;
}

bool Input::buttonDown(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.down;
}

bool Input::buttonUp(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.up;
}

// A tap gives down and held at the first latch, up at the second and nothing at the third.
void Input::latch() {
  axes_ = rawAxes_;
  joystick_ = rawJoystick_;
  for (auto& [name, raw] : rawButtons_) {
    Latched& l = buttons_[name];
    const bool was = l.held;
    l.down = l.up = false;
    if (l.releasePending) {
      // Second half of a quick press. A press made meanwhile waits for the next frame.
      l.releasePending = false;
      l.held = false;
      l.up = true;
      continue;
    }
    if (raw.pressedSinceLatch) {
      raw.pressedSinceLatch = false;
      if (was) {
        // Released and pressed again between two frames: up now, the new press next frame.
        l.held = false;
        l.up = true;
        // Set again so that the next latch, with held now false, reports the new press as down.
        raw.pressedSinceLatch = true;
        continue;
      }
      l.down = true;
      l.held = true;
      l.releasePending = !raw.held;
      continue;
    }
    l.held = raw.held;
    l.up = was && !raw.held;
  }
}

}  // namespace kop::engine
