#pragma once
// PickupLife: the short life of a spawned pickup (item boxes, prop pickups, sticky-trail patches). It pops up
// from nothing, lives `duration` seconds, then shrinks: from that moment nothing can touch it on any client,
// and one second later its owner removes the networked object, which takes every copy with it.
//
// Every copy runs the same life, so the object stops being touchable on every client at about the same time
// (a copy created later by the network delay ends that much later); only the owner removes it.
//
//   obj.addComponent<PickupLife>(ctx, 18.5f);                  // in the template (every copy)
//   obj.getComponent<PickupLife>()->onLifeEnd.add([...] {...});
#include <nlohmann/json_fwd.hpp>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/signal.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr float kPickupPopupSeconds = 0.3f;
inline constexpr float kPickupShrinkSeconds = 1.0f;

class PickupLife : public engine::Component {
 public:
  PickupLife(client::ClientContext& ctx, float lifeSeconds) : duration(lifeSeconds), ctx_(ctx) {}
  std::string_view typeName() const override { return "PropsAnimation"; }
  void describe(nlohmann::json& out) const override;
  void start() override;
  void update() override;

  // Runs once on every copy when the life is over (the colliders are already off).
  engine::Signal<> onLifeEnd;

  float duration;
  float timer = 0;
  bool timeEnd = false;

 private:
  void endLife();
  client::ClientContext& ctx_;
  Vec3 fullScale_{1, 1, 1};
  float age_ = 0;
  float shrinkAge_ = 0;
};

}  // namespace kop::avatar
