#pragma once
// Vehicle: a car driving its lane ("VehicleRoute" polylines: `sprite`, `speed`) that knocks down the
// avatars it touches. Every client drives its own copy from the room's clock, so the copies stand at the
// same place on every client without a stream; the driving is one-way along the route, starting again at
// its first point after the last.
//
// A touch is decided on the client of the avatar's owner (the one that sees its own avatar truthfully):
// an avatar that is not falling gets `PlayerFall(3)` on every client.
#include <vector>

#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::world {

inline constexpr float kVehicleFallSeconds = 3.0f;

// Where a driver stands `distance` units along the route (wrapping at its end) and which way it heads.
struct RoutePose {
  Vec2 at;
  Vec2 heading;
};
RoutePose poseAlong(const std::vector<Vec2>& route, float distance);
float routeLength(const std::vector<Vec2>& route);

class Vehicle : public engine::Component {
 public:
  Vehicle(client::ClientContext& ctx, std::vector<Vec2> route, float speed)
      : ctx_(ctx), route_(std::move(route)), speed_(speed) {}
  std::string_view typeName() const override { return "Vehicle"; }
  void describe(nlohmann::json& out) const override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;

  int knockdowns() const { return knockdowns_; }

 private:
  double clockNow() const;
  client::ClientContext& ctx_;
  std::vector<Vec2> route_;
  float speed_;
  int knockdowns_ = 0;
};

}  // namespace kop::world
