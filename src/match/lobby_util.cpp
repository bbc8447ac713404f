/*
 * Stateless lookups over the room's properties and the scene's tags. Player counts come from the
 * "Role" property while avatar lists come from tags, so the two can differ for a moment, for
 * instance when a player has taken a side and the avatar does not exist yet.
 */
#include "match/lobby_util.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::match {

std::optional<E_Team> sideNamed(std::string_view text) {
  if (text == avatar::kRobberText) return E_Team::ROBBER;
  if (text == avatar::kPoliceText) return E_Team::POLICE;
  return std::nullopt;
}

std::string playerString(const net::PlayerView& p, const char* key) {
  auto it = p.properties.find(key);
  if (it == p.properties.end()) return {};
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

std::optional<E_Team> playerSide(const net::PlayerView* p) {
  if (!p) return std::nullopt;
  return sideNamed(playerString(*p, "Role"));
}

// A player without a side gives an empty optional, which equals neither side, so the undecided are
// not counted.
int countRole(const net::Network& net, E_Team side) {
  int n = 0;
  for (const auto& p : net.players())
    if (playerSide(&p) == side) ++n;
  return n;
}

std::vector<engine::GameObject*> sideAvatars(const engine::World& world, E_Team side) {
  auto all = world.findAllByTag(avatar::teamName(side));
  // An avatar about to be destroyed still carries its tag; left in, it would be given a spawn
  // point.
  std::erase_if(all, [](engine::GameObject* o) { return o->pendingDestroy(); });
  return all;
}

bool isOnSide(const engine::GameObject& avatarObj, E_Team side) { return avatarObj.compareTag(avatar::teamName(side)); }

bool isBotMatch(const net::Network& net) {
  const auto* room = net.currentRoom();
  if (!room) return false;
  auto it = room->properties.find("botMatch");
  // The type is tested before the value is read, because std::get throws when the property holds
  // something other than a bool.
  return it != room->properties.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second);
}

bool roomIsFull(const net::Network& net) {
  const auto* room = net.currentRoom();
  return room && room->playerCount >= room->maxPlayers;
}

bool sentByMasterClient(client::ClientContext& ctx, const client::NetView* view, std::string_view call) {
  // Sender 0 stands for a call without a view or one that did not come over the network.
  const int sender = view ? view->rpcSender() : 0;
  if (sender == 0 || sender == ctx.net().masterActor()) return true;
  ctx.log().warn("{} from actor {}, who is not the master client, ignored", call, sender);
  return false;
}

// With 3 points, 4 avatars and a start index of 2, the order is points 2, 0, 1, 2, so the first
// and last avatar share one.
std::vector<Vec3> spawnRotation(const std::vector<Vec3>& points, size_t count, size_t startIndex) {
  std::vector<Vec3> out;
  if (points.empty()) return out;
  size_t i = startIndex % points.size();
  for (size_t n = 0; n < count; ++n, i = (i + 1) % points.size()) out.push_back(points[i]);
  return out;
}

}  // namespace kop::match
