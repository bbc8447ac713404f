#pragma once
// PlayerControllerNet: the networked player avatar. The owner's client reads the input and moves, faces,
// dashes and falls; it streams position and scales to the other clients, whose copies interpolate. It is also
// the target of the lobby's and the match's remote calls about one player.
//
// Frame order (see client/README.md): update() runs the per-frame steps, fixedUpdate() the physics step;
// dash, pauses and the win/lose panels are timed tasks owned by this component.
//
// Sources: player_controller_net.cpp (creation, start, per-frame update, lone-avatar check, stream),
// player_movement.cpp (physics step, dash, fall, movement control, mud, facing),
// player_appearance.cpp (characters, placement, lobby handlers, screens, holograms, effects).
#include <functional>
#include <string>

#include "avatar/avatar_motion.h"
#include "avatar/avatar_types.h"
#include "avatar/match_controls.h"
#include "avatar/remote_smoothing.h"
#include "client/net_view.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/task.h"
#include "ui/sound_names.h"

namespace kop::economy {
struct SO_AnimatorVariant;
struct SO_ItemInfo;
struct animatorInfo;
}  // namespace kop::economy
namespace kop::engine {
class Rigidbody;
}

namespace kop::avatar {

class MatchPort;

class PlayerAnimatorNet;
class RobberNet;
class PlayerCollisionNet;
class PlayerStatisticNet;
class PlayerRankNet;

// Tuning of the avatar that is not a construction default of a field.
inline constexpr float kAimMarkerDistance = 1.8f;
inline constexpr float kLoneCheckFirstDelay = 1.0f;
inline constexpr float kLoneCheckInterval = 5.0f;
inline constexpr float kCopyArrivedSlotRefreshDelay = 0.5f;  // another player's avatar arrived
inline constexpr float kScreenPanelSeconds = 2.0f;
inline constexpr float kLabelScale = 0.01f;  // the world-space canvases are drawn at 1/100

// What the avatar template sets before the creation steps run: the character lists and the child objects.
struct PlayerControllerNetDef {
  E_Team playerTeam = E_Team::ROBBER;
  const economy::SO_AnimatorVariant* policeVariantSO = nullptr;
  const economy::SO_AnimatorVariant* robberVariantSO = nullptr;
  const economy::SO_AnimatorVariant* sharedVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialPoliceVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialRobberVariantSO = nullptr;
  const economy::SO_ItemInfo* itemDetailsSO = nullptr;
  engine::ObjectHandle playerNameText, canvasPlayerName, canvasReleasedBar;
  engine::ObjectHandle aimPoint, throwPoint;
  engine::ObjectHandle emoteQuickchatCanvas, emoteGO, quickchatGO, quickchatTextGO;
  engine::ObjectHandle pointLight, dashEFX;
  float MOVE_SPEED = 10;  // may be set higher; the rank cap brings a new avatar to 8
  float grabCooldown = 3;
  std::string URL;  // the golden-box claim form
};

class PlayerControllerNet : public engine::Component, public client::NetStreamed {
 public:
  PlayerControllerNet(client::ClientContext& ctx, const PlayerControllerNetDef& def = {});
  ~PlayerControllerNet() override;

  std::string_view typeName() const override { return "PlayerControllerNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void start() override;
  void update() override;
  void fixedUpdate() override;
  void onDestroy() override;

  // --- the network state stream (7 items, see writeStream)
  void writeStream(client::StreamWriter& out) override;
  void readStream(client::StreamReader& in, double serverSendTime) override;

  // --- operations other parts call on the local copy
  void ForceStopMove();
  void ForceStartMove();
  void PauseMovement(float duration);
  void PlayerFall(float stunDuration);  // also a remote call
  void ResetFall();
  void FallSound(const std::string& type);
  void SpawnSmoke();
  // The mud floor: entering halves the speed (and marks the avatar as in mud), leaving restores it.
  void EnableSlowMovement();
  void DisableSlowMovement();
  void FlipLeft();
  void FlipRight();
  void GrabExecute();
  void ShowInteractButton();
  void HideInteractButton();
  void OpenBlackboardChat();
  void ShowHologram(E_Team team);
  void HideHologram(E_Team team);
  void DisplayWinScreen(E_Team team);
  void DisplayLoseScreen(E_Team team);
  void AskToRestart();
  // Starts an ordinary dash of dashDuration (the dash button and the keyboard button "Dash").
  void StartDash();
  // The boots: a dash of dashDuration without the cooldown; `onEnd` runs when it is over. False (nothing
  // starts) during an ordinary dash or any state DASH, and on a copy.
  bool ItemBoots(std::function<void()> onEnd);
  // A mud floor the owner's avatar entered or left (the floor counts its own touches).
  void enterMud();
  void leaveMud();
  // A promotion to `rankLevel` (1..4): faster walk, longer dash, shorter dash cooldown, faster walk.
  void applyPromotion(int rankLevel);

  // --- remote calls
  void ChangePlayerDesign(int variantIndex);
  void ChangePlayerSpecialDesign(int variantIndex);
  void SetPlayerPosition(Vec3 newPos);
  void ChangeSideRole(const std::string& changeTo);
  void HostKickPlayer();
  void RemoveAdditionalPlayer();
  // The victim's own client decides these hits about its own avatar and tells every client; from anyone else
  // they are dropped. The owner shows the flash / falls towards the cat; copies count what they were told.
  void BlindByFlashbang();
  void StunnedByCat(float duration, Vec3 catPos);

  // --- queries
  bool isMine() const;
  client::NetView* view() const;
  E_Team team() const { return team_; }
  // The side, set by the lobby before the avatar starts.
  void setTeam(E_Team team) { team_ = team; }
  // The character: its place in the side's list (the special one comes after the regular ones).
  int variant() const { return playerVariant_; }
  void setVariant(int variant) { playerVariant_ = variant; }
  bool isSpecialUser() const { return isSpecialUser_; }
  // The character list of this avatar's side, and the special one.
  const economy::SO_AnimatorVariant* teamVariants() const;
  const economy::SO_AnimatorVariant* specialTeamVariants() const;
  // The character to show on screens (end screen, slots, selection).
  const economy::animatorInfo* characterLook() const;
  PlayerAnimatorNet* animatorPart() const { return playerAnim_.get(); }
  engine::Rigidbody* body() const { return rb_.get(); }
  const MatchControls& controls() const { return controls_; }
  int loneChecks() const { return loneChecks_; }
  bool facingRight() const { return isFacingRight_; }
  bool canMove() const { return motion_.canMove; }
  // Falling as this client knows it: the owner's own fall, or on a copy a fall call received here and not yet
  // over. The touch rules of other clients read this.
  bool seenFalling() const { return motion_.isFalling || copyFalling_; }
  bool dashing() const { return motion_.playerState == E_State::DASH || motion_.isDashingButtonDown; }
  bool moving() const { return motion_.isMoving; }
  // Where a throw goes: the input direction, or straight ahead along the facing without input.
  Vec3 throwDirection() const;
  // The aim marker (the first child of the aim anchor): where thrown objects start.
  engine::GameObject* aimMarker() const;
  // The pass: how far a throw goes and the anchor it turns (its first child is where a throw starts).
  float throwDistance() const { return motion_.throwDistance; }
  engine::GameObject* throwAnchor() const { return parts_.throwPoint.get(); }
  // The name label over the avatar (carries a WorldText).
  engine::GameObject* nameLabel() const { return parts_.playerNameText.get(); }
  const economy::SO_ItemInfo* itemCatalog() const { return parts_.itemDetailsSO; }

 private:
  MatchPort* match() const;
  // Calls that only the master client (or only the avatar's owner) sends: from anyone else they are dropped.
  bool sentByMaster(const char* call) const;
  bool sentByOwner(const char* call) const;
  void playSound(ui::SoundName name);
  void registerCalls();
  void setUpButtons(bool mine);
  void runLoneAvatarCheck();
  void interpolateRemote(float dt);
  void readInput();
  void placeAimMarker();
  void updateDashCooldown(float dt);
  void capSpeedByRank();
  void leaveRoom();
  void setScaleX(engine::ObjectHandle label, float x);
  void switchCharacter(const economy::animatorInfo* entry);
  engine::Task DashTask(float duration);
  engine::Task BootsTask(float duration, std::function<void()> onEnd);
  engine::Task PauseTask(float duration);
  engine::Task ScreenPanelTask(std::string panel, ui::SoundName sound);

  client::ClientContext& ctx_;
  PlayerControllerNetDef parts_;  // the character lists and the child objects, as the template set them
  E_Team team_;
  int playerVariant_ = 0;
  bool isSpecialUser_ = false;
  bool isFacingRight_ = false;
  AvatarMotion motion_;
  RemoteSmoothing smoothing_;
  int petIndex_ = 0;  // the pet chosen last (the pets come later)
  bool doneSpawnBtnGold_ = false;
  bool startRepeat_ = false;  // the lone-avatar check repeats
  int totalLocalPlayer_ = 0;
  engine::ComponentRef<client::NetView> view_;
  engine::ComponentRef<engine::Rigidbody> rb_;
  engine::ComponentRef<PlayerAnimatorNet> playerAnim_;
  engine::ComponentRef<RobberNet> robber_;
  engine::ComponentRef<PlayerCollisionNet> collision_;
  engine::ComponentRef<PlayerStatisticNet> statistic_;
  engine::ComponentRef<PlayerRankNet> rank_;
  MatchControls controls_;
  int loneChecks_ = 0;
  bool copyFalling_ = false;  // a copy received a fall call that has not ended yet
  int blindCount_ = 0;        // flashes this avatar was blinded by, as this client was told
  int catStunCount_ = 0;      // cat stuns, likewise
  int fallCount_ = 0;         // falls begun: the owner's own, on a copy the fall calls it noted
};

}  // namespace kop::avatar
