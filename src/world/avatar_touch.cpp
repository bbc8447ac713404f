/*
 * Narrows a collider down to its avatar: triggers drop out first, then objects without a side,
 * then those lacking the component.
 */
#include "world/avatar_touch.h"

#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "engine/collider.h"

namespace kop::world {

avatar::PlayerControllerNet* touchingAvatar(engine::Collider& other) {
  if (other.isTrigger()) return nullptr;
  auto& o = other.gameObject();
  if (!avatar::sideOf(o)) return nullptr;
  return o.getComponent<avatar::PlayerControllerNet>();
}

}  // namespace kop::world
