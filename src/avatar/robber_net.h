#pragma once
// RobberNet: the robber part of every avatar (meaningful on robbers). The caught robber's own client runs
// its jailing (`CaughtRobber` → 2 s → `SentToJail`), its release (`RobberReleased`, `PicklockReleased`),
// the lockpick and grab steps of each frame, and the money-bag carry (`ShowButtonThrow`/`HideButtonThrow`,
// the carry reward). Other clients mirror the flags through the remote calls.
#include <memory>
#include <string>

#include "avatar/jail_kit.h"
#include "avatar/throwable_net.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "rules/hold_clock.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::engine {
class UiNode;
}

namespace kop::avatar {

class MatchPort;

class PlayerControllerNet;
class PlayerCollisionNet;

// Body box sizes of a robber: free, from the catch, in jail.
inline constexpr float kFreeBox[2] = {0.4f, 0.4f};
inline constexpr float kCaughtBox[2] = {3.0f, 1.5f};
inline constexpr float kJailBox[2] = {3.5f, 2.0f};
inline constexpr float kSendToJailDelay = 2.0f;
inline constexpr float kPanelSeconds = 1.8f;
inline constexpr float kJailScatter = 3.0f;  // jail placement: jail point + (0..3, 0..3)
inline constexpr float kLockpickOffset = 3.0f;
inline constexpr const char* kThrowButtonPath = "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonThrow";
inline constexpr const char* kRobberBustedPanel = "CanvasRoot/SafeAreaUI/RobberBusted";
inline constexpr const char* kPoliceGotchaPanel = "CanvasRoot/SafeAreaUI/PoliceGotcha";

// Where a lockpicked robber lands from the zone side it used (TOP, RIGHT, BOTTOM, LEFT).
Vec3 lockpickOffset(int escapeArea);

class RobberNet : public engine::Component {
 public:
  std::string_view typeName() const override { return "RobberNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void start() override;
  void update() override;

  // Local flags.
  void SetAsCaught() { isCaught = true; }
  void SetAsUncaught() {  // also a remote call
    if (fromOwner("SetAsUncaught")) isCaught = false;
  }
  // Also a remote call. Every copy takes the jail's body box, so that a rescuer's or an officer's client sees
  // the prisoner reach through the bars as far as the prisoner's own client does.
  void SetInPrison();
  void ResetInPrison() {  // also a remote call
    if (fromOwner("ResetInPrison")) inPrison = false;
  }

  // Remote calls.
  void CaughtRobber();
  void ChangeTextColor(bool changeRed);
  void RobberReleased(const std::string& robberName, const std::string& byRobber, Vec3 location);
  void ShowButtonThrow();
  void HideButtonThrow();
  void ShowMoneyBag();
  void HideMoneyBag();

  // Owner steps.
  void SentToJail();
  // Back in a running match after a lost connection: this copy takes the master client's view of the robber.
  // The own robber goes on from there: a caught one is jailed (again), a carrier carries on.
  void resumeFrom(bool caught, bool jailed, int timesCaught, bool carrying);
  void PicklockReleased(const std::string& robberName, int jailArea, Vec3 location);
  void UseLockpick();  // the item button while a lockpick is held inside a lockpick zone
  // The item "Lockpick": held on the item button, usable once a lockpick zone enables it.
  void GiveLockpick();
  // The slot let go of its lockpick (replaced or reset); one being used stays until the lock opens.
  void TakeLockpick();

  // The grab and the lockpick (the snapshot shows them under the controller).
  const JailKit& jailKit() const { return kit_; }
  bool holdsLockpick() const { return kit_.hasLockpick; }
  bool pickingLock() const { return kit_.lockpickUsed; }
  bool grabReady() const { return rules::grabReady(kit_.canGrabPolice, kit_.grabTimer); }
  void startGrabCooldown();
  void setGrabCooldown(float seconds) { kit_.grabCooldown = seconds; }
  // The side of the lockpick zone a caught robber with a lockpick stands in.
  void enterLockpickZone(int escapeArea) { kit_.escapeArea = escapeArea; }

  // Body box of the avatar: size and switch.
  void setBodyBox(const float size[2]);
  void setBodyBoxEnabled(bool enabled);

  bool isCarryMoneyBag = false;
  bool isCaught = false;
  bool inPrison = false;
  int caughtCount = 0;  // times caught in this match (the owner counts at the catch, copies at the red name)

  // Money bag.
  std::weak_ptr<engine::UiNode> btnThrow;
  engine::ObjectHandle moneybagDisplay;
  rules::CarryReward carryReward;  // the carrier's promotion after an unbroken carry

 private:
  client::ClientContext* ctx() const;
  bool fromOwner(const char* call) const;  // the robber's own client sends its jail and label calls
  client::NetView* view() const;
  PlayerControllerNet* player() const;
  PlayerCollisionNet* collision() const;
  MatchPort* match() const;
  bool isMine() const;
  void showPanel(const char* path, const char* timerName);
  void dropCarriedBag();
  void updateCarry(float dt);
  void updateLockpick(float dt);
  void updateGrab(float dt);
  bool nameRed_ = false;  // the last ChangeTextColor turned the name red
  JailKit kit_;
};

}  // namespace kop::avatar
