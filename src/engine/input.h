#pragma once
#include <map>
#include <string>
#include <string_view>

#include "core/vec.h"

namespace kop::engine {

// Input state of one world. An input source (the window's keyboard, an automation script, a test) writes the
// raw state at any time; the world latches it once at the start of each frame, and game code reads only the
// latched values, so a frame sees one consistent state.
//
// Known names: axes "Horizontal" and "Vertical" (-1..1), buttons "Dash" and "Throw". Any other name works
// the same way. The on-screen joystick is kept apart from the keyboard axes.
class Input {
 public:
  // --- written by input sources
  void setAxis(std::string_view name, float value);  // clamped to -1..1
  void setButton(std::string_view name, bool held);
  // A press and release between two frames: reads as down in the next frame, up in the one after.
  void tap(std::string_view name);
  void setJoystick(Vec2 value);  // each component clamped to -1..1
  void releaseAll();             // all axes 0, buttons up, joystick centred

  // --- read by game code (latched values)
  float axis(std::string_view name) const;
  bool button(std::string_view name) const;      // held this frame
  bool buttonDown(std::string_view name) const;  // went down this frame
  bool buttonUp(std::string_view name) const;    // went up this frame
  Vec2 joystick() const { return joystick_; }

  void latch();  // called by the world at the start of each frame

 private:
  struct Raw {
    bool held = false;
    bool pressedSinceLatch = false;  // went down (and maybe up again) since the last latch
  };
  struct Latched {
    bool held = false, down = false, up = false;
    bool releasePending = false;  // a tap: release at the next latch
  };
  std::map<std::string, float, std::less<>> rawAxes_, axes_;
  std::map<std::string, Raw, std::less<>> rawButtons_;
  std::map<std::string, Latched, std::less<>> buttons_;
  Vec2 rawJoystick_, joystick_;
};

}  // namespace kop::engine
