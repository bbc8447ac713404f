#pragma once
// ButtonStatus: the press state of an in-match action button. Pointer down or a click on an enabled button
// sets `buttonPressed` (for the grab button it also runs the owning avatar's grab); pointer up clears it.
#include <functional>
#include <memory>

#include "engine/handle.h"

namespace kop::engine {
class UiNode;
}

namespace kop::match {

class ButtonStatus {
 public:
  // `grab` runs the grab of `ownerButton` (the grab button only).
  ButtonStatus(engine::UiNode& button, bool grabPoliceButton, std::function<void(engine::ObjectHandle)> grab = {});

  bool buttonPressed = false;
  bool grabPoliceButton;
  engine::ObjectHandle ownerButton;

 private:
  void pressed();
  std::weak_ptr<engine::UiNode> button_;
  std::function<void(engine::ObjectHandle)> grab_;
};

}  // namespace kop::match
