#pragma once
// Small helpers for the screen objects the account code drives; a missing node is skipped.
#include <string_view>

#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

namespace kop::account::uiaccess {

inline engine::UiNode* node(engine::World& world, std::string_view path) { return world.ui().find(path); }
inline void show(engine::World& world, std::string_view path, bool visible = true) {
  if (auto* n = node(world, path)) n->setVisible(visible);
}
inline void hide(engine::World& world, std::string_view path) { show(world, path, false); }
inline bool shown(engine::World& world, std::string_view path) {
  auto* n = node(world, path);
  return n && n->visible();
}
inline void usable(engine::World& world, std::string_view path, bool on = true) {
  if (auto* n = node(world, path)) n->setInteractable(on);
}

}  // namespace kop::account::uiaccess
