#pragma once
// Builds a scene's screens from the layout files named in content/ui/screens.json:
//   {"MainMenu": [{"file": "canvas.json", "parent": ""}, {"file": "main_menu.json", "parent":
//   "CanvasRoot/SafeAreaUI"}],
//    "map": [...]}                       ("map" serves every scene without an entry of its own)
// A node that already exists at its path is merged into (its children are added to the
// existing node), so a file may restate "CanvasRoot/SafeAreaUI" without doubling it.
// Also the navigation operations layouts bind their buttons to: "UI.Show" and "UI.Hide"
// (each argument a node path) and "UI.Switch" (hide the first path, show the second).
// Engine only: no SDL.
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/status.h"

namespace kop::engine {
class UiTree;
class Operations;
}  // namespace kop::engine

namespace kop::gfx {

// Loads one layout (a node or an array of nodes) under `parentPath`, merging into nodes that exist.
engine::Status mergeLayout(engine::UiTree& ui, const nlohmann::json& layout, const std::string& parentPath);

// Loads every layout of the scene's entry. Missing files are reported in the status but do
// not stop the others from loading.
engine::Status loadSceneScreens(engine::UiTree& ui, const std::filesystem::path& uiDir, const std::string& sceneName);

void registerUiOperations(engine::Operations& ops, engine::UiTree& ui);

}  // namespace kop::gfx
