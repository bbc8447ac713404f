/*
 * Builds a scene's screens by merging JSON layouts into a UI tree that code may already have put
 * nodes in, and registers the operations that show and hide nodes. Each layout walks down from its
 * parent path: a missing node is loaded whole, while an existing one is kept and at most given the
 * file's look before its children are merged. Failures travel up as a Status while the siblings
 * are still tried, so one bad node does not cost the rest of a screen.
 */
#include "gfx/screen_layouts.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/operations.h"
#include "engine/ui_tree.h"
#include "gfx/gfx_operations.h"
#include "net/net_operations.h"

namespace kop::gfx {

using engine::Status;
using nlohmann::json;

namespace {

std::string join(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// A node code made without saying where or how it looks: the default rectangle, plain white, no picture.
bool hasDefaultLook(const engine::UiNode& n) {
  const engine::UiRectTransform plain;
  return n.rect.anchorMin == plain.anchorMin && n.rect.anchorMax == plain.anchorMax && n.rect.pivot == plain.pivot &&
         n.rect.position == plain.position && n.rect.size == plain.size && n.color == engine::Color::white() &&
         n.sprite.empty();
}

// The file's place and look for a node code made bare; what code set (text, visibility, operations) stays.
Status applyLook(engine::UiNode& existing, const json& node) {
  // A throwaway tree lets the normal loader read the look without touching the live node, so a
  // failed load leaves that node unchanged.
  engine::Operations scratchOps;
  engine::UiTree scratch(scratchOps, nullptr);
  json bare = node;
  // mergeNode walks the children itself, so they must not be built here.
  bare.erase("children");
  if (Status s = scratch.loadLayout(bare, ""); !s) return s;
  const engine::UiNode* look = scratch.root(0);
  existing.rect = look->rect;
  existing.color = look->color;
  existing.sprite = look->sprite;
  existing.fillAmount = look->fillAmount;
  // Without the key, the loader's default would replace an order set by code.
  if (node.contains("sorting")) existing.sortingOrder = look->sortingOrder;
  if (existing.text.empty()) existing.text = look->text;
  return Status::success();
}

Status mergeNode(engine::UiTree& ui, const json& node, const std::string& parentPath) {
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string())
    return Status::failure("layout node without a name under \"" + parentPath + "\"");
  std::string path = join(parentPath, node["name"].get<std::string>());
  engine::UiNode* existing = ui.find(path);
  if (!existing) return ui.loadLayout(node, parentPath);
  // The node exists: keep it, add what the file puts below it.
  Status result;
  if (hasDefaultLook(*existing) && (node.contains("rect") || node.contains("sprite") || node.contains("color")))
    result = applyLook(*existing, node);
  if (node.contains("children") && node["children"].is_array())
    for (const auto& child : node["children"]) {
      // A failed child does not stop the loop; the first failure is the one reported.
      Status s = mergeNode(ui, child, path);
      if (!s && result) result = s;
    }
  return result;
}

Status readJson(const std::filesystem::path& file, json& out) {
  std::ifstream in(file);
  if (!in) return Status::failure("cannot open " + file.string());
  // The last argument turns parse exceptions off, so bad JSON comes back as a discarded value.
  out = json::parse(in, nullptr, false);
  if (out.is_discarded()) return Status::failure("not valid JSON: " + file.string());
  return Status::success();
}

}  // namespace

Status mergeLayout(engine::UiTree& ui, const json& layout, const std::string& parentPath) {
  if (layout.is_array()) {
    Status result;
    for (const auto& node : layout) {
      Status s = mergeNode(ui, node, parentPath);
      if (!s && result) result = s;
    }
    return result;
  }
  return mergeNode(ui, layout, parentPath);
}

// A scene listed by name uses its own entry; any other except MainMenu shares the one named "map".
// The loop goes on after a file fails and joins the messages with "; ", so a failure result can
// still mean that part of the screens is there.
Status loadSceneScreens(engine::UiTree& ui, const std::filesystem::path& uiDir, const std::string& sceneName) {
  json manifest;
  if (Status s = readJson(uiDir / "screens.json", manifest); !s) return s;
  const json* entry = nullptr;
  if (manifest.contains(sceneName))
    entry = &manifest[sceneName];
  else if (sceneName != "MainMenu" && manifest.contains("map"))
    entry = &manifest["map"];
  if (!entry || !entry->is_array()) return Status::failure("no screens listed for scene \"" + sceneName + "\"");
  std::string problems;
  for (const auto& item : *entry) {
    std::string file = item.value("file", "");
    std::string parent = item.value("parent", "");
    json layout;
    Status s = readJson(uiDir / file, layout);
    if (s) s = mergeLayout(ui, layout, parent);
    if (!s) problems += (problems.empty() ? "" : "; ") + s.message;
  }
  return problems.empty() ? Status::success() : Status::failure(problems);
}

void registerUiOperations(engine::Operations& ops, engine::UiTree& ui) {
  // Paths are handled in order and a missing one stops the run, so nodes before it keep their new
  // state. The handlers hold a reference to ui, which must outlive their use.
  auto setAll = [&ui](const engine::OpArgs& args, bool visible) -> Status {
    if (args.empty()) return Status::failure("expects at least one node path");
    for (const auto& path : args) {
      engine::UiNode* n = ui.find(path);
      if (!n) return Status::failure("no UI node at " + path);
      n->setVisible(visible);
    }
    return Status::success();
  };
  ops.add(net::ops::kUIShow, [setAll](const engine::OpArgs& a) { return setAll(a, true); });
  ops.add(net::ops::kUIHide, [setAll](const engine::OpArgs& a) { return setAll(a, false); });
  ops.add(net::ops::kUISwitch, [&ui](const engine::OpArgs& a) -> Status {
    if (a.size() != 2) return Status::failure("expects the path to hide and the path to show");
    engine::UiNode* from = ui.find(a[0]);
    engine::UiNode* to = ui.find(a[1]);
    // Both ends are checked before either changes, so a wrong path cannot hide one node without
    // showing the other.
    if (!from || !to) return Status::failure("no UI node at " + (from ? a[1] : a[0]));
    from->setVisible(false);
    to->setVisible(true);
    return Status::success();
  });
}

}  // namespace kop::gfx
