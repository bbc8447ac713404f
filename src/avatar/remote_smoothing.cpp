/*
 * Moves the copy of an avatar along a straight line that restarts with each message. onMessage
 * stores the target, the start point and the two latest send times; advance adds frame time and
 * blends by its share of that interval.
 */
#include "avatar/remote_smoothing.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kop::avatar {

void RemoteSmoothing::onMessage(Vec3 pos, Vec3 scale, Vec3 from, double sendTime) {
  latestPos_ = pos;
  latestScale_ = scale;
  // The first message has no interval before it: the copy goes there at once.
  lastPacketTime_ = hasMessage_ ? currentPacketTime_ : sendTime;
  currentPacketTime_ = sendTime;
  currentTime_ = 0;
  positionAtLastPacket_ = from;
  hasMessage_ = true;
}

Vec3 RemoteSmoothing::advance(float dt) {
  currentTime_ += dt;
  const double interval = currentPacketTime_ - lastPacketTime_;
  // Sends at 10.0 and 10.1 with 0.05 s elapsed give 0.5. The clamp holds the copy at the target
  // when the next message is late.
  const float t = std::clamp(interval > 0 ? static_cast<float>(currentTime_ / interval) : 1.f, 0.f, 1.f);
  return lerp(positionAtLastPacket_, latestPos_, t);
}

void RemoteSmoothing::describe(nlohmann::json& out) const {
  out["latestPos"] = {latestPos_.x, latestPos_.y, latestPos_.z};
  out["latestScale"] = {latestScale_.x, latestScale_.y, latestScale_.z};
  out["positionAtLastPacket"] = {positionAtLastPacket_.x, positionAtLastPacket_.y, positionAtLastPacket_.z};
  out["currentTime"] = currentTime_;
  out["currentPacketTime"] = currentPacketTime_;
  out["lastPacketTime"] = lastPacketTime_;
}

}  // namespace kop::avatar
