#include "engine/scenes.h"

#include <spdlog/spdlog.h>

#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::engine {

void Scenes::add(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

void Scenes::addMap(std::string name, MapVocabulary vocabulary, SceneBuilder extra) {
  const std::string mapName = name;
  add(std::move(name), [mapName, vocabulary = std::move(vocabulary), extra = std::move(extra)](World& w) {
    const auto file = w.contentPath("maps/" + mapName + ".json");
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      TiledMap map;
      if (Status s = loadTiledMap(file, map); s)
        buildMap(w, map, vocabulary);
      else
        w.log().error("{}: map '{}' not loaded: {}", w.name(), mapName, s.message);
    }
    if (extra) extra(w);
  });
}

bool Scenes::has(std::string_view name) const { return builders_.find(name) != builders_.end(); }

Status Scenes::load(std::string_view name) {
  if (!has(name)) {
    world_.log().error("{}: no scene named '{}'", world_.name(), name);
    return Status::failure("no scene named '" + std::string(name) + "'");
  }
  pending_ = std::string(name);
  return Status::success();
}

void Scenes::applyPending() {
  if (pending_.empty()) return;
  const std::string name = std::exchange(pending_, {});
  world_.destroyAllForSceneLoad();
  active_ = name;
  try {
    builders_[name](world_);
  } catch (const std::exception& e) {
    world_.log().error("{}: building scene '{}' failed: {}", world_.name(), name, e.what());
  }
  onLoaded(name);
}

}  // namespace kop::engine
