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
namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::match {

// A string player property; empty when missing or of another type.
std::string playerString(const net::PlayerView& p, const char* key);
// Players of the room whose "Role" reads `side`.
int countRole(const net::Network& net, std::string_view side);
// Avatars of a side ("Robber" / "Police") in the order the scene lists them.
std::vector<engine::GameObject*> sideAvatars(const engine::World& world, std::string_view side);
bool roomIsFull(const net::Network& net);

// Whether the remote call `view` is handling came from the master client, or from this client itself (a
// local run). Anything else is logged and is to be dropped: only the host arms, disarms and starts the lobby.
bool sentByMasterClient(client::ClientContext& ctx, const client::NetView* view, const char* call);

// Where `count` avatars of a side go: the spawn points in turn from `startIndex`, wrapping after the last.
std::vector<Vec3> spawnRotation(const std::vector<Vec3>& points, size_t count, size_t startIndex);

}  // namespace kop::match
