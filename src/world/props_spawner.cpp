/*
 * Puts out waves of random props from the master client and registers the templates they are built
 * from. switchOn runs the first wave, then update counts down and calls Spawning again until the
 * match ends or this client stops being master. One table of looks supplies both the default name
 * list and the registered templates, so a new row reaches both.
 */
#include "world/props_spawner.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/pickup_life.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "world/match_phase_view.h"
#include "world/wave_draw.h"
#include "world/world_art.h"

namespace kop::world {

namespace {
struct PropLook {
  const char* resource;
  const char* sprite;
  // Size of the trigger box.
  Vec2 solid;  // world units
};
constexpr PropLook kPropLooks[] = {
    {"prop_barrel01", "props/barrel", {1.2f, 1.0f}}, {"prop_crate01", "props/crate", {1.4f, 1.2f}},
    {"prop_cone01", "props/cone", {0.6f, 0.6f}},     {"prop_hydrant01", "props/hydrant", {0.7f, 0.7f}},
    {"prop_bush01", "props/bush", {1.4f, 1.0f}},     {"prop_bin01", "props/bin", {1.0f, 1.0f}},
};
}  // namespace

std::vector<std::string> propTemplateNames() {
  std::vector<std::string> out;
  for (const auto& look : kPropLooks) out.emplace_back(look.resource);
  return out;
}

void PropsRandomSpawner::describe(nlohmann::json& out) const {
  out["switchedOn"] = on_;
  out["spawnAmount"] = def_.spawnAmount;
  out["randomSpawnIndex"] = randomSpawnIndex_;
  out["newSpawnDuration"] = def_.newSpawnDuration;
  out["newSpawnTimer"] = newSpawnTimer_;
  out["propsToSpawnLists"] = def_.propsToSpawnLists;
  out["propsPut"] = propsPut_;
}

void PropsRandomSpawner::switchOn() {
  auto& net = ctx_.net();
  if (on_ || !net.inRoom() || !net.isMasterClient()) return;
  on_ = true;
  Spawning();
}

void PropsRandomSpawner::update() {
  if (!on_) return;
  if (matchEnded(ctx_) || !ctx_.net().isMasterClient()) {
    // Clearing the flag lets a later switchOn start again, with a wave at once.
    on_ = false;
    return;
  }
  newSpawnTimer_ -= ctx_.world().clock().deltaTime();
  if (newSpawnTimer_ <= 0) Spawning();
}

void PropsRandomSpawner::Spawning() {
  // Restarted before the early return, so a map without templates or points tries again once per
  // period and not every frame.
  newSpawnTimer_ = def_.newSpawnDuration;
  randomSpawnIndex_.clear();
  const auto& templates = def_.propsToSpawnLists;
  const auto& points = def_.propsRandomSpawnPoint;
  if (templates.empty() || points.empty()) return;
  auto& rnd = ctx_.world().random();
  randomSpawnIndex_ =
      drawWavePoints(static_cast<int>(points.size()), def_.spawnAmount, [&](int n) { return rnd.range(0, n); });
  for (int index : randomSpawnIndex_) {
    // Drawn anew for each point, so one wave can hold the same prop more than once.
    const auto& pick = templates[static_cast<size_t>(rnd.range(0, static_cast<int>(templates.size())))];
    const std::string name = ctx_.resources().propName(pick);
    const float s = def_.scatter;
    const Vec3 at = points[static_cast<size_t>(index)] + Vec3{rnd.range(-s, s), rnd.range(-s, s), 0};
    // A bad name costs only its own prop; the rest of the wave goes on. The template and scatter
    // draws are already made by then, so a skipped prop uses as many of these random numbers as a
    // placed one.
    if (name.empty() || !ctx_.resources().has(name)) {
      ctx_.log().warn("prop wave: no prop named '{}'", pick);
      continue;
    }
    auto prop = ctx_.instantiate(name, at);
    // Counts only props that really came into being.
    if (prop.get()) ++propsPut_;
  }
}

// Fills the prop name table and adds a builder for each look. The built prop's life is taken from
// the default definition, 20 - 1.5 = 18.5 s, whatever newSpawnDuration a spawner was given.
void registerPropTemplates(client::ClientContext& ctx) {
  for (const auto& look : kPropLooks) {
    ctx.resources().addTableName(client::ResourceTable::Prop, look.resource);
    // Keeps a template already registered under this name; its table name has been added by then.
    if (ctx.resources().has(look.resource)) continue;
    // The builder runs later, so it carries its own copy of the row and does not refer to the loop
    // variable.
    const PropLook l = look;
    ctx.resources().add(look.resource, [l](client::ClientContext& c, engine::GameObject& obj) {
      obj.setTag("Prop");
      // A touchable area only: a prop that blocked the way could wall a player in where it appears.
      engine::BoxColliderDef box;
      box.size = l.solid;
      box.offset = {0, -0.3f};
      box.isTrigger = true;
      obj.addComponent<engine::BoxCollider>(box);
      auto& shadow = c.world().create("Shadow", &obj);
      // Child position, relative to the prop, so the shadow sits 0.8 below its centre; sorting
      // order -1 draws it beneath the prop's sprite.
      shadow.setLocalPosition({0, -0.8f, 0});
      shadow.addComponent<engine::SpriteRenderer>(std::string(art::kShadow)).sortingOrder = -1;
      obj.addComponent<engine::SpriteRenderer>(l.sprite);
      // Every copy lives the same short life; the owner removes the object when it is over.
      obj.addComponent<avatar::PickupLife>(c, PropsSpawnerDef{}.newSpawnDuration - kPropLifeShortening);
    });
  }
}

}  // namespace kop::world
