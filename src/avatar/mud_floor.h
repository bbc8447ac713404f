#pragma once
// MudFloor: a floor that halves the speed of the local player's avatar while it stands on it (the map's
// "Mud" areas and the sticky trail's patches). Each client slows only its own avatar; the avatar counts the
// floors it stands on, so overlapping floors slow it once. A floor that goes away (a patch's life ends, the
// object is removed) lets go of whoever stood on it.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class MudFloor : public engine::Component {
 public:
  std::string_view typeName() const override { return "MudFloor"; }
  void describe(nlohmann::json& out) const override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
  void onDisable() override { releaseAll(); }
  void onDestroy() override { releaseAll(); }

  // Lets go of every avatar standing on this floor (it stops being mud).
  void releaseAll();
  int avatarsOn() const { return static_cast<int>(touches_.size()); }

 private:
  // The local player's avatars touching this floor, with the number of their colliders that touch it.
  std::map<std::uint64_t, std::pair<engine::ObjectHandle, int>> touches_;
};

// Makes every map object tagged "Mud" a mud floor; returns how many.
int setUpMudFloors(client::ClientContext& ctx);

}  // namespace kop::avatar
