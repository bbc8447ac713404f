/*
 * Writes a sprite's art reference, colour, horizontal flip and sorting order as JSON keys.
 */
#include "engine/sprite_renderer.h"

#include <nlohmann/json.hpp>

namespace kop::engine {

void SpriteRenderer::describe(nlohmann::json& out) const {
  out["sprite"] = sprite;
  out["color"] = {color.r, color.g, color.b, color.a};
  out["flipX"] = flipX;
  out["sortingOrder"] = sortingOrder;
}

}  // namespace kop::engine
