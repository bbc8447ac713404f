#pragma once
// PlayerCollisionNet: the collision part of every avatar. It owns the switches that turn contacts between
// robbers and police (and between robbers) off and on; they act on the owner's whole physics world. The
// rescue fields are used by the release rules.
#include <string>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
class NetView;
}

namespace kop::avatar {

class PlayerControllerNet;

inline constexpr const char* kRobberLayer = "Robber";
inline constexpr const char* kPoliceLayer = "Police";

class PlayerCollisionNet : public engine::Component {
 public:
  explicit PlayerCollisionNet(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "PlayerCollisionNet"; }
  void describe(nlohmann::json& out) const override;

  // Owner only: contacts and touches between the layers "Robber" and "Police" off (true) or on.
  void IgnorePlayerCollision(bool ignore);
  // Owner only: the same between "Robber" and "Robber".
  void IgnoreRobberCollision(bool ignore);

  PlayerControllerNet* player() const;

  bool onEscapeState = false;
  Vec3 escapePosition;
  float releaseCooldown = 3;
  float releaseTimer = 0;
  engine::ObjectHandle releaseBarCanvas;
  bool isInvulnerable = false;
  bool doneNotifyEnd = false;
  std::string saverName;
  engine::ObjectHandle ourSaviourGO;
  engine::ObjectHandle overlappedPrisoner;
  bool weAreSaving = false;
  bool policeOnSight = false;
  bool listenerAdded = false;

 private:
  bool isMine() const;
  client::ClientContext& ctx_;
};

}  // namespace kop::avatar
