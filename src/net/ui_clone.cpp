/*
 * Copies a UI node field by field, then its children recursively, using the setters without
 * notification for toggle, value, selection and input text so that copying reports no change.
 */
#include "net/ui_clone.h"

#include "engine/ui_node.h"

namespace kop::net {

// `parent` must lie outside the subtree of `src`, or the recursion would keep meeting its own
// copies. Only the top node takes the new name; descendants keep theirs, so relative paths still
// work.
engine::UiNode& cloneUiNode(const engine::UiNode& src, engine::UiNode& parent, std::string name) {
  auto& out = parent.addChild(std::move(name), src.kind());
  out.setVisible(src.visible());
  out.setInteractable(src.interactable());
  out.text = src.text;
  out.color = src.color;
  out.sprite = src.sprite;
  out.fillAmount = src.fillAmount;
  out.sortingOrder = src.sortingOrder;
  out.rect = src.rect;
  out.setIsOnWithoutNotify(src.isOn());
  out.minValue = src.minValue;
  out.maxValue = src.maxValue;
  out.wholeNumbers = src.wholeNumbers;
  out.setValueWithoutNotify(src.value());
  out.options = src.options;
  out.setSelectedWithoutNotify(src.selected());
  out.placeholder = src.placeholder;
  out.characterLimit = src.characterLimit;
  out.setInputTextWithoutNotify(src.inputText());
  out.clickOperation = src.clickOperation;
  out.clickArguments = src.clickArguments;
  for (std::size_t i = 0; i < src.childCount(); ++i) cloneUiNode(*src.child(i), out, src.child(i)->name());
  return out;
}

}  // namespace kop::net
