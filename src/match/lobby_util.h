#pragma once
// Small lookups the match parts share: player properties, side counts, avatars by side, who sent a call.
// Sides are `avatar::E_Team`; their text ("Robber" / "Police") appears only where the room and the scene
// carry it: the player property "Role" and the avatars' tags.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/avatar_types.h"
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

using avatar::E_Team;

inline E_Team otherSide(E_Team team) { return team == E_Team::POLICE ? E_Team::ROBBER : E_Team::POLICE; }
// The side named by the player property "Role", a tag or an operation argument; nothing for other text.
std::optional<E_Team> sideNamed(std::string_view text);

// A string player property; empty when missing or of another type.
std::string playerString(const net::PlayerView& p, const char* key);
// The side a player's "Role" names; nothing before they took one.
std::optional<E_Team> playerSide(const net::PlayerView* p);
// Players of the room on `side`.
int countRole(const net::Network& net, E_Team side);
// Avatars of a side in the order the scene lists them.
std::vector<engine::GameObject*> sideAvatars(const engine::World& world, E_Team side);
// Whether an avatar is on `side` (its tag).
bool isOnSide(const engine::GameObject& avatarObj, E_Team side);
bool roomIsFull(const net::Network& net);
// The room plays with bots (room property "botMatch", set by whoever brought them): its matches pay nothing.
bool isBotMatch(const net::Network& net);

// Whether the remote call `view` is handling came from the master client, or from this client itself (a
// local run). Anything else is logged and is to be dropped.
bool sentByMasterClient(client::ClientContext& ctx, const client::NetView* view, std::string_view call);

// Where `count` avatars of a side go: the spawn points in turn from `startIndex`, wrapping after the last.
std::vector<Vec3> spawnRotation(const std::vector<Vec3>& points, size_t count, size_t startIndex);

}  // namespace kop::match
