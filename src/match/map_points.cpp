/*
 * Sorts a map's objects by type into the points that spawning uses, and splits a room's size into
 * places per side.
 */
#include "match/map_points.h"

#include "engine/tiled_map.h"
#include "engine/world.h"

namespace kop::match {

MapPoints findMapPoints(const engine::TiledMap& map) {
  MapPoints p;
  for (const auto& o : map.objects) {
    const Vec3 at{o.position.x, o.position.y, 0};
    // The first waiting point wins, whereas a later jail point replaces an earlier one.
    if (o.type == "WaitingPoint" && !p.hasWaitingPoint) {
      p.waitingSpawnPoint = at;
      p.hasWaitingPoint = true;
    } else if (o.type == "SpawnRobber") {
      p.robberSpawnpoints.push_back(at);
    } else if (o.type == "SpawnPolice") {
      p.policeSpawnpoints.push_back(at);
    } else if (o.type == "JailPoint") {
      p.jailSpawnPoint = at;
    }
  }
  return p;
}

MapPoints findMapPoints(const engine::World& world) {
  if (auto* data = world.findComponent<engine::MapData>(true)) return findMapPoints(data->map);
  return {};
}

std::optional<SidePlaces> placesForRoomSize(int maxPlayers) {
  static constexpr SidePlaces kTable[] = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {5, 3}, {5, 4}, {6, 4}};
  if (maxPlayers < 2 || maxPlayers > 10) return std::nullopt;
  // The table starts at a room of 2: a room of 5 reads entry 3, which is 3 robbers and 2 police.
  // Each pair adds up to the room's size.
  return kTable[maxPlayers - 2];
}

}  // namespace kop::match
