#pragma once
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/status.h"
#include "engine/ui_node.h"

namespace spdlog {
class logger;
}

namespace kop::engine {

class Operations;

// The retained UI of one world: a forest of root nodes ("CanvasRoot", ...) addressed by '/'-separated paths
// such as "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash".
//
// Layout files (content/ui/<screen>.json) hold one node or an array of nodes:
//   {"name": "ButtonCreate", "kind": "Button", "text": "Create", "visible": true, "interactable": true,
//    "color": "#FFFFFFFF", "sprite": "ui/button", "fill": 1, "sorting": 0,
//    "rect": {"anchorMin": [0.5,0.5], "anchorMax": [0.5,0.5], "pivot": [0.5,0.5], "pos": [0,0], "size": [160,40]},
//    "onClick": "MenuManager.CreateRoom"   (or {"op": "...", "args": ["..."]}),
//    "isOn": false, "value": 0, "min": 0, "max": 1, "wholeNumbers": false, "options": ["a","b"], "selected": 0,
//    "inputText": "", "placeholder": "Name", "characterLimit": 12, "alpha": 1, "dontDestroyOnLoad": false,
//    "children": [ ... ]}
// Only "name" is required ("kind" defaults to Panel). Unknown keys are reported and ignored.
class UiTree {
 public:
  UiTree(Operations& ops, std::shared_ptr<spdlog::logger> log);

  UiNode& addRoot(std::string name, UiKind kind = UiKind::Panel);
  void removeRoot(std::string_view name);
  std::size_t rootCount() const { return roots_.size(); }
  UiNode* root(std::size_t i) const { return i < roots_.size() ? roots_[i].get() : nullptr; }
  void clear();
  // Removes the roots not marked dontDestroyOnLoad (the world calls it on a scene load).
  void removeSceneRoots();

  // The node at a path (the first segment names a root); nullptr when absent.
  UiNode* find(std::string_view path) const;

  // Builds nodes from a layout under `parentPath` (empty: as new roots). Returns the first node built.
  Status loadLayout(const nlohmann::json& layout, std::string_view parentPath = {});
  Status loadLayoutFile(const std::string& file, std::string_view parentPath = {});

  // --- automation: what a player's tap would do. Errors are returned and logged.
  // Clicks a button (listeners, then its named operation) or flips a toggle. The node must be visible in the
  // hierarchy and interactable.
  Status press(std::string_view path);
  // Sets an input field's text (cut to its limit), fires onValueChanged then onEndEdit.
  Status type(std::string_view path, std::string_view text);
  // Sets a slider's value / a dropdown's selection as a drag or a pick would.
  Status slide(std::string_view path, float value);
  Status select(std::string_view path, int index);
  Status pointerDown(std::string_view path);
  Status pointerUp(std::string_view path);

  // Every node, depth first, for snapshots.
  nlohmann::json snapshot() const;

 private:
  Status reachable(std::string_view path, UiNode*& out, bool needInteractable);
  Status fail(std::string message);
  Status build(const nlohmann::json& j, UiNode* parent, UiNode** first);
  Operations& ops_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<std::shared_ptr<UiNode>> roots_;
};

}  // namespace kop::engine
