#pragma once
// ItemLockpick: one of the four lockpick zones around a jail (`area`: TOP = 0, RIGHT = 1, BOTTOM = 2,
// LEFT = 3). A jailed robber holding a lockpick who stands in a zone may use it there: the zone records the
// side on the avatar and makes the item button usable on the robber's own client.
#include <string_view>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class World;
}

namespace kop::avatar {

enum class escapeArea { TOP = 0, RIGHT = 1, BOTTOM = 2, LEFT = 3 };

// "TOP", "RIGHT", "BOTTOM", "LEFT" (any case); -1 for anything else.
int escapeAreaFromName(std::string_view side);

class ItemLockpick : public engine::Component {
 public:
  ItemLockpick(client::ClientContext& ctx, escapeArea side) : area(side), ctx_(ctx) {}
  std::string_view typeName() const override { return "ItemLockpick"; }
  void describe(nlohmann::json& out) const override;

  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

  escapeArea area;
  bool someOneInArea = false;

 private:
  client::ClientContext& ctx_;
};

// Puts an ItemLockpick on every "LockpickZone" object of the loaded map, from its "side" property. A zone
// without a known side is reported and left without one. Returns the number of zones set up.
int setUpLockpickZones(client::ClientContext& ctx);

}  // namespace kop::avatar
