/*
 * Keeps scene builders by name and changes scene in two steps: load() only records the wanted
 * name, and applyPending() later destroys the old objects, runs the builder and fires onLoaded. A
 * caught exception goes through failLoad() like a builder's own report, and onLoaded fires after
 * such a failure too, so listeners tell the cases apart by loadError().
 */
#include "engine/scenes.h"

#include <spdlog/spdlog.h>

#include <cassert>

#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::engine {

void Scenes::add(std::string name, SceneBuilder builder) { builders_[std::move(name)] = std::move(builder); }

void Scenes::addMap(std::string name, MapVocabulary vocabulary, SceneBuilder extra) {
  const std::string mapName = name;
  add(std::move(name), [mapName, vocabulary = std::move(vocabulary), extra = std::move(extra)](World& w) {
    TiledMap map;
    if (Status s = loadTiledMap(w.contentPath("maps/" + mapName + ".json"), map); !s) {
      w.scenes().failLoad("map '" + mapName + "' not loaded: " + s.message);
      return;
    }
    buildMap(w, map, vocabulary);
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

void Scenes::failLoad(std::string why) {
  assert(building_ && "failLoad is for scene builders while they run");
  world_.log().error("{}: scene '{}' failed to load: {}", world_.name(), active_, why);
  // The first reason is kept; later ones in the same build are only logged.
  if (loadError_.empty()) loadError_ = std::move(why);
}

void Scenes::applyPending() {
  if (pending_.empty()) return;
  // Emptied before the builder runs, so a load() made by the builder stays pending for the next
  // applyPending().
  const std::string name = std::exchange(pending_, {});
  world_.destroyAllForSceneLoad();
  active_ = name;
  loadError_.clear();
  building_ = true;
  try {
    builders_[name](world_);
  } catch (const std::exception& e) {
    failLoad(std::string("building the scene threw: ") + e.what());
  }
  building_ = false;
  onLoaded(name);
}

}  // namespace kop::engine
