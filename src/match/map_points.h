#pragma once
// The places of a loaded map that the match controller uses: the waiting area where new avatars appear, the
// spawn points of each side in map order, and the jail point. Read from the map objects "WaitingPoint",
// "SpawnRobber", "SpawnPolice" and "JailPoint".
#include <optional>
#include <vector>

#include "core/vec.h"

namespace kop::engine {
class World;
struct TiledMap;
}  // namespace kop::engine

namespace kop::match {

struct MapPoints {
  Vec3 waitingSpawnPoint;
  bool hasWaitingPoint = false;
  std::vector<Vec3> robberSpawnpoints;
  std::vector<Vec3> policeSpawnpoints;
  Vec3 jailSpawnPoint;
};

MapPoints findMapPoints(const engine::TiledMap& map);
// From the map built in `world` (its MapData); empty points when no map is loaded.
MapPoints findMapPoints(const engine::World& world);

// Places per side for a room of `maxPlayers`; nothing outside 2..10 (the scene's own values then hold).
struct SidePlaces {
  int robber = 0;
  int police = 0;
};
std::optional<SidePlaces> placesForRoomSize(int maxPlayers);

}  // namespace kop::match
