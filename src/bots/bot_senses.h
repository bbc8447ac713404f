#pragma once
// BotSenses: the bot's eyes on its own client. Everything comes from that client's scene as the player would
// see it: avatars and bags within the level's sight radius (nothing through the fog beyond), the lobby
// slots' jailed and money-bag marks, the map's fixed places, and the bot's own on-screen buttons.
#include <optional>

#include "bots/bot_view.h"
#include "bots/nav_grid.h"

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
  engine::GameObject* ownAvatar() const;

 private:
  void readMapFacts(BotView& v);
  client::ClientContext& ctx_;
  float sight_;
  NavGrid grid_;
  const void* gridFor_ = nullptr;  // the map object the grid was built from
};

}  // namespace kop::bots
