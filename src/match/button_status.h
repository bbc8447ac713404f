#pragma once
// ButtonStatus: the press state of an in-match action button. Pointer down or a click on an enabled button
// sets it (the grab button also runs the local avatar's grab); pointer up clears it.
#include <functional>
#include <memory>

namespace kop::engine {
class UiNode;
}

namespace kop::match {

class ButtonStatus {
 public:
  // `grab` runs on each press of the grab button (`grabButton`); other buttons only keep their state.
  ButtonStatus(engine::UiNode& button, bool grabButton, std::function<void()> grab = {});

  bool pressed() const { return pressed_; }

 private:
  void press();
  bool pressed_ = false;
  bool grabButton_;
  std::weak_ptr<engine::UiNode> button_;
  std::function<void()> grab_;
};

}  // namespace kop::match
