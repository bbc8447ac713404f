#pragma once
// Small lookups the lobby files share: player properties, side counts, avatars by side.
#include <string>
#include <string_view>
#include <vector>

#include "core/vec.h"
#include "platform/network.h"

namespace kop::engine {
class World;
class GameObject;
}  // namespace kop::engine

namespace kop::match {

// A string player property; empty when missing or of another type.
std::string playerString(const net::PlayerView& p, const char* key);
// Players of the room whose "Role" reads `side`.
int countRole(const net::Network& net, std::string_view side);
// Avatars of a side ("Robber" / "Police") in the order the scene lists them.
std::vector<engine::GameObject*> sideAvatars(const engine::World& world, std::string_view side);
bool roomIsFull(const net::Network& net);

// Where `count` avatars of a side go: the spawn points in turn from `startIndex`, wrapping after the last.
std::vector<Vec3> spawnRotation(const std::vector<Vec3>& points, size_t count, size_t startIndex);

}  // namespace kop::match
