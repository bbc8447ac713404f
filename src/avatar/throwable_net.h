#pragma once
// ThrowableNet: the money-bag pass of every avatar. Enabled only while its robber carries the bag, and only
// on the owner's client does it aim: every 0.25 s it picks the first other robber within `_range`, draws the
// aiming line to it, turns the throw anchor towards it and makes the throw button usable. The pass itself
// (`ThrowMoneyBag`) creates a thrown bag aimed at that robber.
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

inline constexpr float kTargetSearchInterval = 0.25f;
inline constexpr float kThrowerGraceSeconds = 1.3f;  // the thrower cannot catch its own bag for this long

// The aiming line: data only (the renderer draws it, tests read it).
struct AimLine {
  Vec3 from, to;
  bool visible = false;
};

class ThrowableNet : public engine::Component {
 public:
  std::string_view typeName() const override { return "ThrowableNet"; }
  void describe(nlohmann::json& out) const override;

  void start() override;
  void update() override;
  void onEnable() override;
  void onDisable() override;

  // The first robber avatar in scene order, other than this one, within `_range`; empty when none.
  engine::ObjectHandle SearchTarget() const;
  // Passes the carried bag to `_target` (carrier's own client only). False when nothing was thrown.
  bool ThrowMoneyBag();

  float _range = 10;
  AimLine _lineRenderer;
  engine::ObjectHandle _target;
  Vec3 throwDirection;
  bool doneThrow = false;
  float speed = 200;      // turning rate of the throw anchor, degrees per second
  float spinPower = 360;  // degrees per second given to a thrown bag

 private:
  client::ClientContext* ctx() const;
  bool isMine() const;
  float searchTimer_ = 0;
};

}  // namespace kop::avatar
