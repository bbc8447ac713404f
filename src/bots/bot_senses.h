#pragma once
// BotSenses: the bot's eyes on its own client. Everything comes from that client's scene as the player would
// see it: avatars and bags within the level's sight radius (nothing through the fog beyond), the lobby
// slots' jailed and money-bag marks, the map's fixed places, and the bot's own on-screen buttons.
#include <optional>

#include "bots/bot_view.h"
#include "bots/nav_grid.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class GameObject;
}

namespace kop::bots {

class BotSenses {
 public:
  BotSenses(client::ClientContext& ctx, float sightRadius) : ctx_(ctx), sight_(sightRadius) {}

  // One look; empty when the client has no avatar of its own in a map scene.
  std::optional<BotView> look();
  // The walkable grid of the loaded map, rebuilt when another map scene loads.
  const NavGrid* nav();
  // Lets a feature keep bots off an area of the loaded map (a hazard); forgotten when the map reloads.
  NavGrid* mutableNav();
  engine::GameObject* ownAvatar() const;

 private:
  // The map's fixed places and grid, read once per loaded map (a look then costs only the avatars and bags).
  bool refreshMap();
  client::ClientContext& ctx_;
  float sight_;
  engine::ObjectHandle mapRoot_;  // the map the facts below were read from
  NavGrid grid_;
  JailArea jail_;
  std::vector<Vec2> bagSpawns_, patrolPoints_;
};

}  // namespace kop::bots
