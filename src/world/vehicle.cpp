/*
 * Moves a car along a polyline as a function of time alone and knocks down avatars it touches.
 * Each update turns the clock into a distance, poseAlong turns that into a point and a heading,
 * and both go to the game object. No position is carried over between updates, so a late update
 * causes no drift.
 */
#include "world/vehicle.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "world/avatar_touch.h"

namespace kop::world {

float routeLength(const std::vector<Vec2>& route) {
  float total = 0;
  for (size_t i = 1; i < route.size(); ++i) total += (route[i] - route[i - 1]).length();
  return total;
}

RoutePose poseAlong(const std::vector<Vec2>& route, float distance) {
  if (route.empty()) return {};
  const float total = routeLength(route);
  // One point, or points that all coincide, leave no leg to drive: the pose stays there, heading
  // left.
  if (route.size() < 2 || total <= 0) return {route.front(), {-1, 0}};
  float d = std::fmod(distance, total);
  if (d < 0) d += total;
  for (size_t i = 1; i < route.size(); ++i) {
    const Vec2 leg = route[i] - route[i - 1];
    const float len = leg.length();
    // With legs of 4 and 6 and d = 7, the first leaves 3, which is halfway along the second.
    // Zero-length legs are passed over to avoid dividing by zero.
    if (d <= len && len > 0) return {route[i - 1] + leg * (d / len), leg * (1 / len)};
    d -= len;
  }
  // Reached when rounding leaves d just above the last leg; the floor avoids a division by zero.
  const Vec2 last = route.back() - route[route.size() - 2];
  return {route.back(), last * (1 / std::max(last.length(), 1e-6f))};
}

void Vehicle::describe(nlohmann::json& out) const {
  out["speed"] = speed_;
  out["routePoints"] = route_.size();
  out["knockdowns"] = knockdowns_;
}

double Vehicle::clockNow() const {
  auto& net = ctx_.net();
  return net.inRoom() ? net.serverTime() : ctx_.world().clock().time();
}

void Vehicle::update() {
  const double total = routeLength(route_);
  // Wrapped in double before narrowing, because a float would lose the fraction of a large clock
  // value.
  const float along = total > 0 ? static_cast<float>(std::fmod(clockNow() * speed_, total)) : 0.f;
  const RoutePose pose = poseAlong(route_, along);
  auto& o = gameObject();
  o.setPosition({pose.at.x, pose.at.y, o.position().z});
  // The car's art faces left: heading right mirrors it.
  Vec3 s = o.localScale();
  s.x = pose.heading.x > 0 ? -std::fabs(s.x) : std::fabs(s.x);
  o.setLocalScale(s);
}

void Vehicle::onTriggerEnter(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar || !avatar->isMine() || avatar->seenFalling()) return;
  ++knockdowns_;
  // A fall is over in seconds: sent to the clients in the room now, not kept for later joiners.
  if (auto* v = avatar->view()) v->rpc(avatar::calls::kPlayerFall, net::RpcTarget::All, kVehicleFallSeconds);
}

}  // namespace kop::world
