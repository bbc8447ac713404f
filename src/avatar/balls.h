#pragma once
// Balls: the map's physics ball ("Balls" resource), put out by the master client at the map's "Ball" points.
// Avatars kick it on its owner's client, whose physics moves it; the owner streams position, rotation,
// velocity and angular velocity, and every other copy follows all four, interpolated from the values at the
// last message to the received ones over the interval between the last two server send times.
#include <nlohmann/json_fwd.hpp>

#include "client/net_view.h"
#include "core/vec.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr const char* kBallResource = "Balls";

class Balls : public engine::Component, public client::NetStreamed {
 public:
  explicit Balls(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "Balls"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;
  void onDestroy() override;
  void writeStream(client::StreamWriter& out) override;
  void readStream(client::StreamReader& in, double serverSendTime) override;

 private:
  bool isMine() const;
  client::ClientContext& ctx_;
  bool hasPacket_ = false;
  Vec3 fromPos_, toPos_;
  float fromRot_ = 0, toRot_ = 0;
  Vec2 fromVel_, toVel_;
  float fromSpin_ = 0, toSpin_ = 0;
  float currentTime_ = 0;
  double currentPacketTime_ = 0, lastPacketTime_ = 0;
};

// Registers the "Balls" template.
void registerBallTemplate(client::ClientContext& ctx);
// On the master client in a room: a ball at every "Ball" point of the map that has none yet.
int putOutBalls(client::ClientContext& ctx);

}  // namespace kop::avatar
