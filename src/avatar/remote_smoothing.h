#pragma once
// RemoteSmoothing: how a copy of an avatar follows its owner's state stream. Each message gives the owner's
// position and scale; the copy moves from where it stood when the message arrived to the new position over the
// interval between the last two messages, so it trails the owner by one interval but never jumps.
#include <nlohmann/json_fwd.hpp>

#include "core/vec.h"

namespace kop::avatar {

class RemoteSmoothing {
 public:
  // A message sent at `sendTime` (server clock) saying the owner stands at `pos` with `scale`; the copy
  // stands at `from` now.
  void onMessage(Vec3 pos, Vec3 scale, Vec3 from, double sendTime);
  bool hasMessage() const { return hasMessage_; }
  // Advances by `dt`; where the copy stands now.
  Vec3 advance(float dt);
  Vec3 scale() const { return latestScale_; }

  void describe(nlohmann::json& out) const;

 private:
  Vec3 latestPos_;
  Vec3 latestScale_{1, 1, 1};
  Vec3 positionAtLastPacket_;
  float currentTime_ = 0;
  double currentPacketTime_ = 0;
  double lastPacketTime_ = 0;
  bool hasMessage_ = false;
};

}  // namespace kop::avatar
