#pragma once
// Loads a screen layout (content/ui/<file>) under a parent path, merging into nodes that exist already, so
// the game logic can build the nodes it drives in a headless client and the graphical front end's own
// screen load later finds them in place instead of doubling them.
#include <string>

#include "engine/status.h"

namespace kop::engine {
class World;
}

namespace kop::net {

// Makes sure "CanvasRoot/SafeAreaUI" exists (from canvas.json, or bare nodes when that file is missing).
void ensureCanvas(engine::World& world);

// Merges content/ui/<file> under `parentPath`. A node already at its path is kept and only what the file puts
// below it is added.
engine::Status mergeScreen(engine::World& world, const std::string& file, const std::string& parentPath);

}  // namespace kop::net
