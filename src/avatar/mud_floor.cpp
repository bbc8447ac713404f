/*
 * Turns trigger contacts into enterMud and leaveMud calls on the local player's avatar. Contacts
 * are counted per object, so an avatar with several colliders enters once, at its first contact,
 * and leaves when its last contact ends or the floor releases it.
 */
#include "avatar/mud_floor.h"

#include <nlohmann/json.hpp>

#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {

// The index fills the high half and the generation the low one: index 1 with generation 2 gives
// 0x100000002.
std::uint64_t key(engine::ObjectHandle h) { return (std::uint64_t{h.index} << 32) | h.generation; }

PlayerControllerNet* ownAvatar(engine::GameObject& o) {
  if (!sideOf(o)) return nullptr;
  auto* p = o.getComponent<PlayerControllerNet>();
  return p && p->isMine() ? p : nullptr;
}

}  // namespace

void MudFloor::describe(nlohmann::json& out) const { out["avatarsOn"] = avatarsOn(); }

void MudFloor::onTriggerEnter(engine::Collider& other) {
  auto& o = other.gameObject();
  auto* p = ownAvatar(o);
  if (!p) return;
  auto& entry = touches_[key(o.handle())];
  entry.first = o.handle();
  // A second collider of the same avatar raises the count from 1 to 2 without another enterMud.
  if (entry.second++ == 0) p->enterMud();
}

void MudFloor::onTriggerExit(engine::Collider& other) {
  auto& o = other.gameObject();
  auto it = touches_.find(key(o.handle()));
  if (it == touches_.end()) return;
  if (--it->second.second > 0) return;
  touches_.erase(it);
  if (auto* p = ownAvatar(o)) p->leaveMud();
}

void MudFloor::releaseAll() {
  // The map is emptied before the leaveMud calls, so a second release, such as onDestroy after
  // onDisable, finds nothing left to undo.
  auto touches = std::move(touches_);
  touches_.clear();
  for (auto& [k, entry] : touches)
    if (auto* o = entry.first.get())
      if (auto* p = ownAvatar(*o)) p->leaveMud();
}

int setUpMudFloors(client::ClientContext& ctx) {
  int count = 0;
  for (auto* floor : ctx.world().findAllByTag("Mud", true)) {
    // Floors that already have the component are neither changed nor counted, so the call can be
    // repeated.
    if (floor->getComponent<MudFloor>()) continue;
    floor->addComponent<MudFloor>();
    ++count;
  }
  return count;
}

}  // namespace kop::avatar
