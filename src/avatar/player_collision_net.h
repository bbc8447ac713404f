#pragma once
// PlayerCollisionNet: the collision part of every avatar. Its touch rules act on the client that owns the
// avatar concerned: the officer's client catches (`onTriggerEnter` of a police avatar), the rescuer's client
// starts and cancels a rescue, the prisoner's client counts the rescue down, and a jailed robber's client
// binds the grab. It also owns the switches that turn contacts between robbers and police (and between
// robbers) off and on, which act on the owner's whole physics world.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "avatar/avatar_side.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "rules/catch_rules.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::avatar {

class MatchPort;

class PlayerControllerNet;
class RobberNet;
}  // namespace kop::avatar
namespace kop::engine {
class Task;
}
namespace kop::avatar {

// What this client knows of an avatar (its tag, fall, catch, jail, invulnerability, lockpick), for the touch
// rules.
rules::AvatarFacts factsOf(const engine::GameObject& avatar);

inline constexpr float kCatchPause = 1.5f;
inline constexpr float kCheckCaughtDelay = 1.0f;
inline constexpr float kGrabFallSeconds = 3.0f;

class PlayerCollisionNet : public engine::Component {
 public:
  // `releaseBar`: the bar over the avatar that shows a rescue's or a lockpick's progress.
  PlayerCollisionNet(client::ClientContext& ctx, engine::ObjectHandle releaseBar = {})
      : releaseBarCanvas(releaseBar), ctx_(ctx) {}
  std::string_view typeName() const override { return "PlayerCollisionNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void update() override;
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

  // Owner only: contacts and touches between the robbers' and the police's layers off (true) or on.
  void IgnorePlayerCollision(bool ignore);
  // Owner only: the same between robbers.
  void IgnoreRobberCollision(bool ignore);

  // Remote calls.
  void EnterEscapeMode(Vec3 pos, const std::string& saviourName, int saviourID);
  void ExitEscapeMode();
  void InvulnerableEffect(float duration);
  void HideReleaseBar();
  // The grab's bound actions: every officer bound since the last one stepped away falls (GrabExecute runs it).
  void RunGrabActions();
  // The release bar over the avatar.
  void ShowReleaseBar();
  void CalculateReleaseBar(float amount);

  PlayerControllerNet* player() const;
  // A rescue counts down on this (jailed) robber.
  bool escaping() const { return onEscapeState; }
  // Just released: not to be caught, and its touches are off.
  // The shield after a release, or caught immunity (an item): either keeps a robber from being caught.
  bool invulnerable() const { return isInvulnerable || caughtImmune_; }
  // Caught immunity, kept apart from the release shield so that one ending leaves the other standing.
  void setCaughtImmune(bool immune);
  bool caughtImmune() const { return caughtImmune_; }
  // The grab button was used: the next officer in reach binds it again.
  void grabUsed() { listenerAdded = false; }

 private:
  bool onEscapeState = false;
  Vec3 escapePosition;
  float releaseCooldown = 3;
  float releaseTimer = 0;
  engine::ObjectHandle releaseBarCanvas;
  bool isInvulnerable = false;
  bool caughtImmune_ = false;
  bool doneNotifyEnd = false;
  std::string saverName;
  engine::ObjectHandle ourSaviourGO;
  engine::ObjectHandle overlappedPrisoner;
  bool weAreSaving = false;
  bool policeOnSight = false;
  bool listenerAdded = false;

  bool isMine() const;
  rules::MatchPhase phase() const;
  MatchPort* match() const;
  void tryCatch(engine::GameObject& other);
  void tryRescue(engine::GameObject& other);
  void grabTouch(engine::GameObject& other);
  void grabLeave();
  void pressGrab();
  void completeRescue();
  engine::Task InvulnerableTask(float duration);
  client::ClientContext& ctx_;
  // Touches per other object: an avatar touches with more than one collider, and only the last of them
  // ending means the two have parted.
  std::map<std::uint64_t, int> touching_;
  int invulnerableRuns_ = 0;
  // The officers bound to the grab button since the last officer stepped away (bindings add up).
  std::vector<engine::ObjectHandle> grabTargets_;
};

}  // namespace kop::avatar
