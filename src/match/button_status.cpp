#include "match/button_status.h"

#include "engine/ui_node.h"

namespace kop::match {

ButtonStatus::ButtonStatus(engine::UiNode& button, bool grab, std::function<void(engine::ObjectHandle)> grabFn)
    : grabPoliceButton(grab), button_(button.weak()), grab_(std::move(grabFn)) {
  button.onPointerDown.add([this] { pressed(); });
  button.onClick.add([this] { pressed(); });
  button.onPointerUp.add([this] {
    if (auto b = button_.lock(); b && b->interactable()) buttonPressed = false;
  });
}

void ButtonStatus::pressed() {
  auto b = button_.lock();
  if (!b || !b->interactable()) return;
  buttonPressed = true;
  if (grabPoliceButton && grab_) grab_(ownerButton);
}

}  // namespace kop::match
