/*
 * Gathers the map's scene objects into one JSON snapshot. awake registers the view with the
 * context's controllers, and describe then searches the world afresh on each call, so nothing is
 * cached between snapshots.
 */
#include "world/map_world_view.h"

#include <nlohmann/json.hpp>

#include "avatar/mud_floor.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "world/ice_floor.h"
#include "world/particles.h"
#include "world/vehicle.h"
#include "world/walker.h"

namespace kop::world {
namespace {

// One entry per component of type T: its object's name and position, then the component's own fields.
template <class T>
nlohmann::json entriesOf(engine::World& world) {
  auto out = nlohmann::json::array();
  for (T* c : world.findComponents<T>(true)) {
    nlohmann::json e;
    // The component writes first, so name, active and position set below replace any fields it
    // wrote under those keys.
    c->describe(e);
    const auto& o = c->gameObject();
    e["name"] = o.name();
    e["active"] = o.activeInHierarchy();
    e["position"] = {{"x", o.position().x}, {"y", o.position().y}};
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

MapWorldView::~MapWorldView() {
  // Undoes only a registration that awake reported as successful, before this object's memory
  // goes.
  if (registered_) ctx_.controllers().unregisterInstance<MapWorldView>(this);
}

void MapWorldView::awake() { registered_ = ctx_.controllers().registerDescribed(this, "MapWorld"); }

void MapWorldView::describe(nlohmann::json& out) const {
  auto& world = ctx_.world();
  out["ice"] = entriesOf<IceFloor>(world);
  out["mud"] = entriesOf<avatar::MudFloor>(world);
  out["vehicles"] = entriesOf<Vehicle>(world);
  out["walkers"] = entriesOf<SimpleObjectWaypoint>(world);
  out["particles"] = entriesOf<ParticleSystem>(world);
}

}  // namespace kop::world
