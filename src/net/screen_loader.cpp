/*
 * Merges JSON screen layouts into the live UI tree by node path. A node that exists already is
 * left as it is and only its children are looked at, while a missing one is loaded whole with
 * everything below it. A failure does not stop the remaining siblings, and the first one is what
 * the caller gets back.
 */
#include "net/screen_loader.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/ui_tree.h"
#include "engine/world.h"

namespace kop::net {
namespace {

using nlohmann::json;

engine::Status mergeNode(engine::UiTree& ui, const json& node, const std::string& parentPath) {
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
    return engine::Status::failure("layout node without a name under \"" + parentPath + "\"");
  const std::string name = node["name"].get<std::string>();
  const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  // With "A" present and "A/B" missing, a layout A{B{C}} descends into A and hands B, with C
  // inside it, to loadLayout.
  if (!ui.find(path)) return ui.loadLayout(node, parentPath);
  engine::Status result;
  if (node.contains("children") && node["children"].is_array())
    for (const auto& child : node["children"])
      if (auto s = mergeNode(ui, child, path); !s && result) result = s;
  return result;
}

}  // namespace

void ensureCanvas(engine::World& world) {
  auto& ui = world.ui();
  if (ui.find("CanvasRoot/SafeAreaUI")) return;
  // A file that loads but does not define the node also falls through to the bare nodes below.
  if (mergeScreen(world, "canvas.json", "") && ui.find("CanvasRoot/SafeAreaUI")) return;
  engine::UiNode* root = ui.find("CanvasRoot");
  if (!root) root = &ui.addRoot("CanvasRoot");
  if (!root->findChild("SafeAreaUI")) root->addChild("SafeAreaUI", engine::UiKind::Panel);
}

engine::Status mergeScreen(engine::World& world, const std::string& file, const std::string& parentPath) {
  const auto path = world.contentDir() / "ui" / file;
  std::ifstream in(path);
  if (!in) return engine::Status::failure("cannot open " + path.string());
  // The `false` turns exceptions off, so bad JSON comes back as a discarded value.
  json layout = json::parse(in, nullptr, false);
  if (layout.is_discarded()) return engine::Status::failure("not valid JSON: " + path.string());
  auto& ui = world.ui();
  if (!layout.is_array()) return mergeNode(ui, layout, parentPath);
  engine::Status result;
  for (const auto& node : layout)
    if (auto s = mergeNode(ui, node, parentPath); !s && result) result = s;
  return result;
}

}  // namespace kop::net
