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
#include <string>

#include "avatar/avatar_types.h"
#include "avatar/match_controls.h"
#include "client/net_view.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/task.h"

namespace kop::economy {
struct SO_AnimatorVariant;
struct SO_PetVariant;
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
  const economy::SO_PetVariant* petVariantSO = nullptr;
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
  void EnableSlowMovement();
  void DisableSlowMovement();
  void FlipLeft();
  void FlipRight();
  void GrabExecute();
  void ShowInteractButton();
  void HideInteractButton();
  void OpenBlackboardChat();
  void ShowHologram(const std::string& team);
  void HideHologram(const std::string& team);
  void DisplayWinScreen(const std::string& team);
  void DisplayLoseScreen(const std::string& team);
  void AskToRestart();
  // Starts an ordinary dash of dashDuration (the dash button and the keyboard button "Dash").
  void StartDash();

  // --- remote calls
  void ChangePlayerDesign(int variantIndex);
  void ChangePlayerSpecialDesign(int variantIndex);
  void SetPlayerPosition(Vec3 newPos);
  void ChangeSideRole(const std::string& changeTo);
  void HostKickPlayer();
  void RemoveAdditionalPlayer();

  // --- queries
  bool isMine() const;
  client::NetView* view() const;
  // The character list of this avatar's side, and the special one.
  const economy::SO_AnimatorVariant* teamVariants() const;
  const economy::SO_AnimatorVariant* specialTeamVariants() const;
  // The character to show on screens (end screen, slots, selection).
  const economy::animatorInfo* characterLook() const;
  PlayerAnimatorNet* animatorPart() const { return playerAnim_.get(); }
  engine::Rigidbody* body() const { return rb_.get(); }
  const MatchControls& controls() const { return controls_; }
  int loneChecks() const { return loneChecks_; }
  // Falling as this client knows it: the owner's own fall, or on a copy a fall call received here and not yet
  // over. The touch rules of other clients read this.
  bool seenFalling() const { return isFalling || copyFalling_; }

  // --- identity and appearance
  E_Team playerTeam = E_Team::ROBBER;
  const economy::SO_AnimatorVariant* policeVariantSO = nullptr;
  const economy::SO_AnimatorVariant* robberVariantSO = nullptr;
  const economy::SO_AnimatorVariant* sharedVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialPoliceVariantSO = nullptr;
  const economy::SO_AnimatorVariant* specialRobberVariantSO = nullptr;
  int playerVariant = 0;
  bool isSpecialUser = false;
  bool isFacingRight = false;
  engine::ObjectHandle playerNameText;  // carries a WorldText

  // --- movement
  Vec3 moveDir;
  float horizontal = 0, vertical = 0;
  float MOVE_SPEED = 10;
  float MOVE_SPEED_MODIFIED = 0;
  float STORED_SPEED = 0;
  float ITEM_STORED_SPEED = 0;
  bool canMove = true;
  bool isMoving = false;
  E_State playerState = E_State::NORMAL;
  bool isSlow = false;
  float DASH_SPEED = 20;
  float dashDuration = 0.25f;
  float dashCooldown = 3;
  float dashTimer = 0;
  bool isDashingButtonDown = false;
  bool isItemDashingButtonDown = false;
  bool isFalling = false;
  bool catStunned = false;

  // --- aim
  engine::ObjectHandle aimPoint;    // first child: the aim marker
  engine::ObjectHandle throwPoint;  // flipped with the facing
  Vec3 endPos;
  float throwDistance = 20;

  // --- network smoothing (remote copies)
  Vec3 latestPos;
  Vec3 latestScale{1, 1, 1};
  Vec3 positionAtLastPacket;
  float currentTime = 0;
  double currentPacketTime = 0;
  double lastPacketTime = 0;

  // --- hooks of the capture, item, throwable, disguise, pet, emote, voice and golden-box features
  bool canGrabPolice = true;
  float grabCooldown = 3;
  float grabTimer = 0;
  int escapeArea = 0;
  bool hasLockpick = false;
  bool lockpickUsed = false;
  float lockpickTimer = 0;
  float lockpickDur = 0;
  bool hasItem = false;
  const economy::SO_ItemInfo* itemDetailsSO = nullptr;
  float radarTimer = 0;
  bool radarActivated = false;
  float radarZoomVal = 0;
  bool stickyEnable = false;
  bool canSpawnSticky = false;
  int stickyCount = 0;
  int stickyTotal = 5;
  float stickDuration = 0;
  bool onUndercover = false;
  float undercoverTimer = 0;
  bool onCaughtImmune = false;
  float caughtImmuneTimer = 0;
  bool propUndercover = false;
  float propUndercoverTimer = 0;
  engine::ObjectHandle propUndercoverGO;
  bool charInvisible = false;
  float charInvisibleTimer = 0;
  const economy::SO_PetVariant* petVariantSO = nullptr;
  bool doneSpawnPet = false;
  engine::ObjectHandle petGO;
  int petIndex = 0;
  engine::ObjectHandle pet01, pet02;
  engine::ObjectHandle emoteQuickchatCanvas;  // the emote bubble
  engine::ObjectHandle emoteGO;               // the emote image
  engine::ObjectHandle quickchatGO;           // the quick-chat bubble
  engine::ObjectHandle quickchatTextGO;
  float emoteCooldown = 3;
  float emoteTimer = 0;
  bool canEmoteFlip = false;
  std::string goldenBoxBtnTemplate;
  std::string goldenUITemplate;
  bool doneSpawnBtnGold = false;
  std::string URL;

  // --- other
  bool startRepeat = false;
  int totalLocalPlayer = 0;
  engine::ObjectHandle pointLight;
  engine::ObjectHandle canvasPlayerName;
  engine::ObjectHandle canvasReleasedBar;
  engine::ObjectHandle dashEFX;

 private:
  MatchPort* match() const;
  // Calls that only the master client (or only the avatar's owner) sends: from anyone else they are dropped.
  bool sentByMaster(const char* call) const;
  bool sentByOwner(const char* call) const;
  void playSound(std::string_view name);
  void bindOwnerControls();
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
  engine::Task PauseTask(float duration);
  engine::Task ScreenPanelTask(std::string panel, std::string sound);

  client::ClientContext& ctx_;
  engine::ComponentRef<client::NetView> view_;
  engine::ComponentRef<engine::Rigidbody> rb_;
  engine::ComponentRef<PlayerAnimatorNet> playerAnim_;
  engine::ComponentRef<RobberNet> robber_;
  engine::ComponentRef<PlayerCollisionNet> collision_;
  engine::ComponentRef<PlayerStatisticNet> statistic_;
  engine::ComponentRef<PlayerRankNet> rank_;
  MatchControls controls_;
  int loneChecks_ = 0;
  bool hasPacket_ = false;    // a remote copy has received the owner's state at least once
  bool copyFalling_ = false;  // a copy received a fall call that has not ended yet
};

}  // namespace kop::avatar
