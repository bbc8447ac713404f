/*
 * Builds the living part of a map scene from the tagged objects placed on it. setUpMapWorld
 * creates one MapWorld root, then the helpers look up objects by tag, read their settings as typed
 * map properties with fallbacks, and either add components to the object itself (zones,
 * decorations, particles) or create new objects under the root (cars, walkers). The spawners and
 * the blackboard manager follow, and last they are hooked to the match start, so the match
 * controller must exist before the call. Templates are registered separately by
 * registerWorldTemplates.
 */
#include "world/world_scene.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "client/context.h"
#include "engine/animation_set.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "world/blackboard_manager.h"
#include "world/golden_box.h"
#include "world/ice_floor.h"
#include "world/kupang_coin.h"
#include "world/kupang_spawner.h"
#include "world/lamp_checker.h"
#include "world/map_world_view.h"
#include "world/particles.h"
#include "world/props_spawner.h"
#include "world/touch_zones.h"
#include "world/vehicle.h"
#include "world/walker.h"
#include "world/world_art.h"

namespace kop::world {
namespace {

// May be null for an object without map data; the property helpers then return their fallback or
// an empty string.
const engine::MapObjectInfo* infoOf(const engine::GameObject& o) { return o.getComponent<engine::MapObjectInfo>(); }

float floatProperty(const engine::GameObject& o, const char* key, float fallback) {
  const auto* info = infoOf(o);
  const auto* p = info ? info->property(key) : nullptr;
  // Integers and fractions both count as numbers; text such as "5" gives the fallback.
  return p && p->is_number() ? p->get<float>() : fallback;
}

bool boolProperty(const engine::GameObject& o, const char* key, bool fallback) {
  const auto* info = infoOf(o);
  const auto* p = info ? info->property(key) : nullptr;
  // Only a JSON boolean is taken: 1 or "true" as text gives the fallback.
  return p && p->is_boolean() ? p->get<bool>() : fallback;
}

std::string stringProperty(const engine::GameObject& o, const char* key) {
  const auto* info = infoOf(o);
  return info ? info->stringProperty(key) : std::string();
}

// Copies the positions once, so a marker moved later does not shift its spawn point.
std::vector<Vec3> pointsTagged(engine::World& world, const char* type) {
  std::vector<Vec3> out;
  for (auto* o : world.findAllByTag(type, true)) out.push_back(o->position());
  return out;
}

// The map property "propsToSpawn": resource names separated by commas; absent, every prop template.
std::vector<std::string> propsOfMap(engine::World& world) {
  const auto* data = world.findComponent<engine::MapData>(true);
  std::string list;
  if (data && data->map.properties.contains("propsToSpawn") && data->map.properties["propsToSpawn"].is_string())
    list = data->map.properties["propsToSpawn"].get<std::string>();
  // A missing, non-text or empty property all arrive here as an empty list.
  if (list.empty()) return propTemplateNames();
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');) {
    // "a, b ,," gives a and b. For a name of spaces only, the first search returns npos and the
    // erase clears it; the second search then returns npos too, and npos + 1 wraps to 0, a valid
    // position even in an empty string.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (!name.empty()) out.push_back(name);
  }
  return out;
}

std::vector<Vec2> routeOf(const engine::GameObject& o) {
  const auto* info = infoOf(o);
  std::vector<Vec2> out;
  if (info)
    for (Vec2 p : info->points()) out.push_back(p);
  // Keeps the route non-empty: a car or walker whose object has no points stays at that object's
  // position.
  if (out.empty()) out.push_back(o.position().xy());
  return out;
}

// Decorations carry their picture as a property; the spotlight also gets its seasonal switch.
void dressDecorations(client::ClientContext& ctx, engine::GameObject& root) {
  auto& world = ctx.world();
  for (auto* o : world.findAllByTag("Decoration", true)) {
    const std::string sprite = stringProperty(*o, "sprite");
    // A renderer the object already has is kept with its own sorting order; only one added here is
    // set to -1.
    if (!sprite.empty() && !o->getComponent<engine::SpriteRenderer>())
      o->addComponent<engine::SpriteRenderer>(sprite).sortingOrder = -1;
    // The checker sits on the root, not on the spotlight, and reaches it through the handle.
    if (o->name() == "Spotlight") root.addComponent<LampChecker>(ctx, o->handle());
  }
  // The hologram screens stay closed until an avatar of their side stands at the computer.
  for (auto* o : world.findAllByTag("Hologram", true)) {
    const std::string sprite = stringProperty(*o, "sprite");
    if (!sprite.empty() && !o->getComponent<engine::SpriteRenderer>()) o->addComponent<engine::SpriteRenderer>(sprite);
    o->setActive(false);
  }
}

void addZones(engine::World& world) {
  for (auto* o : world.findAllByTag("Ice", true)) o->addComponent<IceFloor>();
  for (auto* o : world.findAllByTag("NoPass", true)) o->addComponent<ForbiddenArea>();
  for (auto* o : world.findAllByTag("Computer", true)) o->addComponent<ComputerHologram>();
  for (auto* o : world.findAllByTag("Blackboard", true)) o->addComponent<BlackboardProp>();
}

void addVehicles(client::ClientContext& ctx, engine::GameObject& root) {
  auto& world = ctx.world();
  for (auto* route : world.findAllByTag("VehicleRoute", true)) {
    auto& car = world.create(route->name().empty() ? "Vehicle" : route->name() + " car", &root);
    car.setTag("Vehicle");
    engine::RigidbodyDef body;
    // Vehicle::update sets the position directly, so the body is kinematic and without gravity.
    // That update also puts the car on its route, which is why no position is given here.
    body.type = engine::BodyType::Kinematic;
    body.gravityScale = 0;
    car.addComponent<engine::Rigidbody>(body);
    engine::BoxColliderDef box;
    box.size = {3.6f, 1.6f};
    // Vehicle reacts in onTriggerEnter, so its box has to be a trigger.
    box.isTrigger = true;
    car.addComponent<engine::BoxCollider>(box);
    const std::string sprite = stringProperty(*route, "sprite");
    car.addComponent<engine::SpriteRenderer>(sprite.empty() ? std::string("world/car") : sprite);
    car.addComponent<Vehicle>(ctx, routeOf(*route), floatProperty(*route, "speed", 8));
  }
}

void addWalkers(client::ClientContext& ctx, engine::GameObject& root) {
  auto& world = ctx.world();
  for (auto* route : world.findAllByTag("WalkerRoute", true)) {
    WalkerDef def;
    def.waypoints = routeOf(*route);
    // The defaults of WalkerDef serve as fallbacks: a route without these properties walks at 5
    // and pauses for 1 second.
    def.moveSpeed = floatProperty(*route, "moveSpeed", def.moveSpeed);
    def.pauseMove = floatProperty(*route, "pauseMove", def.pauseMove);
    def.hitPlayerPause = floatProperty(*route, "hitPlayerPause", def.hitPlayerPause);
    def.startSpawnDelay = floatProperty(*route, "startSpawnDelay", def.startSpawnDelay);
    def.randomMove = boolProperty(*route, "randomMove", false);
    def.firstSpawnRandom = boolProperty(*route, "firstSpawnRandom", false);
    auto& walker = world.create(route->name().empty() ? "Walker" : route->name(), &root);
    walker.setTag("Walker");
    engine::RigidbodyDef body;
    body.type = engine::BodyType::Kinematic;
    body.gravityScale = 0;
    walker.addComponent<engine::Rigidbody>(body);
    engine::BoxColliderDef box;
    box.size = {0.6f, 0.5f};
    box.offset = {0, -0.6f};
    // Not set as a trigger like the car's box, because the walker handles bumps in
    // onCollisionEnter.
    walker.addComponent<engine::BoxCollider>(box);
    // The art sits on a child: setRun looks for the Animator through the children, and mirroring
    // the walker's scale turns the child with it.
    auto& sprite = world.create("Sprite", &walker);
    const std::string sheet = stringProperty(*route, "sprite");
    sprite.addComponent<engine::SpriteRenderer>();
    sprite.addComponent<engine::Animator>(engine::AnimationSet::standard(sheet.empty() ? "world/walker" : sheet));
    walker.addComponent<SimpleObjectWaypoint>(def);
  }
}

// Particle effects placed on the map: a rectangle to emit from and the look and motion of its particles.
void addParticles(engine::World& world) {
  for (auto* o : world.findAllByTag("Particles", true)) {
    const auto* info = infoOf(*o);
    ParticleSystemDef def;
    def.sprite = stringProperty(*o, "sprite");
    // Without a picture the object gets neither a particle system nor a controller.
    if (def.sprite.empty()) continue;
    // Only the width is tested, so an object of no width, such as a point, keeps the default area.
    if (info && info->object.size.x > 0) def.area = info->object.size;
    def.rate = floatProperty(*o, "rate", def.rate);
    // Read as a number and cut towards zero, so 2.9 gives 2.
    def.burst = static_cast<int>(floatProperty(*o, "burst", static_cast<float>(def.burst)));
    def.lifetime = floatProperty(*o, "lifetime", def.lifetime);
    def.velocity = {floatProperty(*o, "velocityX", def.velocity.x), floatProperty(*o, "velocityY", def.velocity.y)};
    def.spread = {floatProperty(*o, "spreadX", def.spread.x), floatProperty(*o, "spreadY", def.spread.y)};
    def.maxParticles = static_cast<int>(floatProperty(*o, "maxParticles", static_cast<float>(def.maxParticles)));
    o->addComponent<ParticleSystem>(def);
    o->addComponent<ParticlesController>(boolProperty(*o, "autoDeactived", false), floatProperty(*o, "duration", 0));
  }
}

}  // namespace

void registerWorldTemplates(client::ClientContext& ctx) {
  registerKupangCoinTemplate(ctx);
  registerPropTemplates(ctx);
  registerGoldenBoxTemplate(ctx);
}

void setUpMapWorld(client::ClientContext& ctx) {
  auto& world = ctx.world();
  auto& root = world.create("MapWorld");
  dressDecorations(ctx, root);
  addZones(world);
  addVehicles(ctx, root);
  addWalkers(ctx, root);
  addParticles(world);

  KupangSpawnerDef coins;
  coins.itemSpawnpoints = pointsTagged(world, "KupangSpawn");
  auto& kupang = world.create("KupangRandomSpawner", &root).addComponent<KupangRandomSpawner>(ctx, coins);
  PropsSpawnerDef props;
  props.propsRandomSpawnPoint = pointsTagged(world, "PropSpawn");
  props.propsToSpawnLists = propsOfMap(world);
  auto& propWaves = world.create("PropsRandomSpawner", &root).addComponent<PropsRandomSpawner>(ctx, props);

  root.addComponent<GoldenBoxBtn>(ctx);
  root.addComponent<MapWorldView>(ctx);
  // Stays empty on a map without a blackboard, and the match start handler then skips the board.
  engine::ComponentRef<BlackboardManager> boardRef;
  if (!world.findAllByTag("Blackboard", true).empty())
    boardRef = &world.create("BlackboardManager", &root).addComponent<BlackboardManager>(ctx);

  auto* gm = ctx.controllers().get<match::GameManager>();
  // Without a match controller the spawners still exist, but nothing here switches them on.
  if (!gm) return;
  // The handler runs long after this function returns, so it holds refs and asks each for its
  // component at match start, skipping one that gives null.
  engine::ComponentRef<KupangRandomSpawner> kupangRef(&kupang);
  engine::ComponentRef<PropsRandomSpawner> propsRef(&propWaves);
  gm->onMatchStart().add(
      [kupangRef, propsRef, boardRef] {
        if (auto* k = kupangRef.get()) k->switchOn();
        if (auto* p = propsRef.get()) p->switchOn();
        if (auto* b = boardRef.get()) b->closePanel();
      },
      root.handle());
}

}  // namespace kop::world
