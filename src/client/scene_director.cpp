/*
 * Registers builders for the menu and the catalog's map scenes, then turns load requests into
 * scene changes. A request goes through `load`, which may pause the network's incoming queue; once
 * the scene is loaded, the world's callback reaches `afterLoad`, which resumes it.
 * `pausedForLoad_` links the two ends. Content hooks run inside the builders, for a map only after
 * its tiles have been built.
 */
#include "client/scene_director.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/world.h"

namespace kop::client {

SceneDirector::SceneDirector(ClientContext& ctx) : ctx_(ctx) {
  registerScenes();
  // The callback holds `this`, so the director must still exist whenever a scene finishes loading.
  ctx_.world().scenes().onLoaded.add([this](const std::string& name) { afterLoad(name); });
}

void SceneDirector::registerScenes() {
  auto& scenes = ctx_.world().scenes();
  scenes.add(kMenuScene, [this](engine::World&) {
    if (const auto& hook = ctx_.content().setUpMenuScene) hook(ctx_);
  });
  for (const auto& map : ctx_.catalogs().maps.mapDetails) {
    std::string name = map.mapScene;
    // Several maps may name the same scene: the first registers it and the rest are skipped.
    if (name.empty() || scenes.has(name)) continue;
    scenes.add(name, [this, name](engine::World&) { buildMapScene(name); });
  }
}

bool SceneDirector::isMapScene(const std::string& name) const { return ctx_.catalogs().maps.mapDetails.contains(name); }

void SceneDirector::buildMapScene(const std::string& name) {
  auto& world = ctx_.world();
  engine::TiledMap map;
  const engine::Status read =
      ctx_.maps() ? ctx_.maps()(name, map) : engine::loadTiledMap(world.contentPath("maps/" + name + ".json"), map);
  if (!read) {
    // No controllers either: a match on a map without walls, spawn points or a jail cannot be played.
    world.scenes().failLoad("map scene " + name + ": " + read.message);
    return;
  }
  engine::buildMap(world, map, ctx_.content().mapVocabulary);
  if (const auto& hook = ctx_.content().setUpMapScene) hook(ctx_);
}

bool SceneDirector::load(const std::string& name) {
  auto& net = ctx_.net();
  if (!ctx_.world().scenes().has(name)) {
    ctx_.log().error("cannot load scene '{}': no such scene", name);
    return false;
  }
  if (auto st = ctx_.world().scenes().load(name); !st) {
    ctx_.log().error("cannot load scene '{}': {}", name, st.message);
    return false;
  }
  // Hold what arrives until the new scene exists (resumed in afterLoad).
  if (net.inRoom() && !net.isIncomingPaused()) {
    net.pauseIncoming();
    // Records that the pause was made here, so `afterLoad` leaves alone a pause that other code
    // had already made.
    pausedForLoad_ = true;
  }
  return true;
}

void SceneDirector::afterLoad(const std::string& name) {
  ctx_.log().info("scene {} loaded", name);
  if (pausedForLoad_) {
    pausedForLoad_ = false;
    ctx_.net().resumeIncoming();
  }
}

void SceneDirector::onSceneLoadRequested(const std::string& scene) {
  if (!ctx_.net().settings().automaticallySyncScene) return;
  load(scene);
}

}  // namespace kop::client
