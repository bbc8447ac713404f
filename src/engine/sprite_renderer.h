#pragma once
#include <string>

#include "engine/color.h"
#include "engine/component.h"

namespace kop::engine {

// What the renderer draws for an object: a sprite (art reference) or, with an Animator on the same object,
// the animator's current frame of its set's sheet. Visible = this component enabled in an active object.
class SpriteRenderer : public Component {
 public:
  explicit SpriteRenderer(std::string art = {}) : sprite(std::move(art)) {}
  std::string_view typeName() const override { return "SpriteRenderer"; }
  void describe(nlohmann::json& out) const override;

  std::string sprite;
  Color color = Color::white();
  bool flipX = false, flipY = false;
  int sortingOrder = 0;
  bool visible() const { return isActiveAndEnabled(); }
  void setVisible(bool v) { setEnabled(v); }
  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
};

}  // namespace kop::engine
