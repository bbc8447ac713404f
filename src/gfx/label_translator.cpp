/*
 * Swaps text keys in a node's text and placeholder for their table entries. The record of seen
 * nodes pairs each address with a weak pointer, so an address used again by a new node still gets
 * translated.
 */
#include "gfx/label_translator.h"

#include "ui/localisation.h"

namespace kop::gfx {

bool looksLikeTextKey(const std::string& text) {
  if (text.empty()) return false;
  bool letter = false;
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z')
      letter = true;
    else if (!(c >= '0' && c <= '9') && c != '_')
      return false;
  }
  // Digits and underscores alone are no key, so "2024" stays as written.
  return letter;
}

void LabelTranslator::translate(std::string& text) const {
  if (looksLikeTextKey(text) && texts_.has(text)) text = texts_.labelText(text);
}

void LabelTranslator::shown(engine::UiNode& node) {
  auto [it, fresh] = seen_.try_emplace(&node, node.weak());
  if (!fresh) {
    if (!it->second.expired()) return;
    it->second = node.weak();  // a new node where a removed one was
  }
  translate(node.text);
  translate(node.placeholder);
}

void LabelTranslator::prune() {
  for (auto it = seen_.begin(); it != seen_.end();) it = it->second.expired() ? seen_.erase(it) : std::next(it);
}

}  // namespace kop::gfx
