#pragma once
// MoneyBag: the networked money bag ("MoneyBag" resource), owned by its creator. A GROUND bag lies at a spawn
// point until a free robber touches it; a THROW bag is a pass in flight, which the thrower cannot catch for
// 1.3 s and which disappears after `destroyCountdown` if nobody catches it. Every client that sees a touch
// applies the pickup rules; only the owner's client announces the pickup (the others hide their copy and
// tell the owner). The owner streams position, velocity and spin; the other clients interpolate the position.
#include "client/net_view.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class MatchPort;

inline constexpr const char* kMoneyBagResource = "MoneyBag";
inline constexpr const char* kMoneyBagLayer = "MoneyBag";

enum class MoneyBagState { GROUND = 0, THROW = 1 };

class MoneyBag : public engine::Component, public client::NetStreamed {
 public:
  explicit MoneyBag(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "MoneyBag"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void update() override;
  void onDestroy() override;
  void onTriggerEnter(engine::Collider& other) override;

  void writeStream(client::StreamWriter& out) override;
  void readStream(client::StreamReader& in, double serverSendTime) override;

  // Remote calls.
  void DestroyMoneyBag();
  // The thrower's client tells every copy that this bag is a pass and who threw it (buffered).
  void SetThrown(int throwerViewId);
  // Sent to the owner by a client that saw the robber behind `catcherViewId` take the bag; the owner applies
  // the pickup rules to its own state and announces the pickup.
  void CatchMoneyBag(int catcherViewId);

  // Owner only: launches a pass from `thrower` towards `target` (see ThrowableNet::ThrowMoneyBag).
  void Launch(engine::GameObject& thrower, Vec3 target, float throwDistance, bool faceRight);

  bool isMine() const;

  MoneyBagState state = MoneyBagState::GROUND;
  bool taken = false;
  float spinPower = 360;
  bool faceRight = false;
  engine::ObjectHandle lastThrower;
  float destroyCountdown = 5;
  float destroyTimer = 0;
  bool thrown = false;
  bool startTimer = false;
  Vec3 latestPos, positionAtLastPacket;
  float currentTime = 0;
  double currentPacketTime = 0, lastPacketTime = 0;

 private:
  MatchPort* match() const;
  client::NetView* view() const;
  void hideAndRemove();
  void pickUp(engine::GameObject& robber);
  bool mayPickUp(engine::GameObject& toucher) const;
  bool anyRobberCarries() const;
  client::ClientContext& ctx_;
  bool hasPacket_ = false;
  bool removed_ = false;  // hidden and, on the owner, its removal asked of the room service
};

// Registers the "MoneyBag" template with the context's resources (once per context).
void registerMoneyBagTemplate(client::ClientContext& ctx);

}  // namespace kop::avatar
