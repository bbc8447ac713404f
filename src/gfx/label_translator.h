#pragma once
// Labels placed by layouts carry a text key and translate themselves when first shown: the text (and an input
// field's placeholder) that is a key of the player's text table becomes that key's text. A node is translated
// once, so what code writes into it later (a nickname that happens to spell a key) stays as written. A language
// switch restarts the client at its first scene, whose fresh nodes are translated anew.
#include <map>
#include <memory>

#include "engine/ui_node.h"

namespace kop::ui {
class Localisation;
}

namespace kop::gfx {

// Whether a text could be a text key at all: upper-case letters, digits and underscores.
bool looksLikeTextKey(const std::string& text);

class LabelTranslator {
 public:
  explicit LabelTranslator(const ui::Localisation& texts) : texts_(texts) {}

  // Translates `node` unless it was seen before.
  void shown(engine::UiNode& node);
  // Forgets nodes that are gone (call now and then, e.g. on scene loads).
  void prune();

 private:
  void translate(std::string& text) const;
  const ui::Localisation& texts_;
  std::map<const engine::UiNode*, std::weak_ptr<engine::UiNode>> seen_;
};

}  // namespace kop::gfx
