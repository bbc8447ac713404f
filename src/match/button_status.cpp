/*
 * Hooks a button's pointer and click events to one pressed flag; a press on a disabled or
 * destroyed button is ignored, so neither the flag nor the grab reacts.
 */
#include "match/button_status.h"

#include "engine/ui_node.h"

namespace kop::match {

ButtonStatus::ButtonStatus(engine::UiNode& button, bool grabButton, std::function<void()> grab)
    : grabButton_(grabButton), button_(button.weak()), grab_(std::move(grab)) {
  button.onPointerDown.add([this] { press(); });
  button.onClick.add([this] { press(); });
  button.onPointerUp.add([this] {
    if (auto b = button_.lock(); b && b->interactable()) pressed_ = false;
  });
}

void ButtonStatus::press() {
  auto b = button_.lock();
  if (!b || !b->interactable()) return;
  pressed_ = true;
  if (grabButton_ && grab_) grab_();
}

}  // namespace kop::match
