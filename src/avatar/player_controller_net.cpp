// PlayerControllerNet: creation, start, the per-frame update, the lone-avatar check and the state stream.
#include "avatar/player_controller_net.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/match_port.h"
#include "avatar/player_animator_net.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {

nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }

std::string stringProperty(const net::Properties& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end()) return {};
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

}  // namespace

PlayerControllerNet::PlayerControllerNet(client::ClientContext& ctx, const PlayerControllerNetDef& def)
    : playerTeam(def.playerTeam),
      policeVariantSO(def.policeVariantSO),
      robberVariantSO(def.robberVariantSO),
      sharedVariantSO(def.sharedVariantSO),
      specialPoliceVariantSO(def.specialPoliceVariantSO),
      specialRobberVariantSO(def.specialRobberVariantSO),
      playerNameText(def.playerNameText),
      MOVE_SPEED(def.MOVE_SPEED),
      aimPoint(def.aimPoint),
      throwPoint(def.throwPoint),
      grabCooldown(def.grabCooldown),
      itemDetailsSO(def.itemDetailsSO),
      petVariantSO(def.petVariantSO),
      emoteQuickchatCanvas(def.emoteQuickchatCanvas),
      emoteGO(def.emoteGO),
      quickchatGO(def.quickchatGO),
      quickchatTextGO(def.quickchatTextGO),
      URL(def.URL),
      pointLight(def.pointLight),
      canvasPlayerName(def.canvasPlayerName),
      canvasReleasedBar(def.canvasReleasedBar),
      dashEFX(def.dashEFX),
      ctx_(ctx) {}

PlayerControllerNet::~PlayerControllerNet() = default;

client::NetView* PlayerControllerNet::view() const { return view_.get(); }

bool PlayerControllerNet::isMine() const {
  auto* v = view_.get();
  return v && v->isMine();
}

MatchPort* PlayerControllerNet::match() const { return matchPort(ctx_); }

void PlayerControllerNet::playSound(std::string_view name) { ctx_.audio().PlaySound(name); }

// --- creation -------------------------------------------------------------------------------------------------

void PlayerControllerNet::awake() {
  auto& obj = gameObject();
  auto& world = ctx_.world();
  view_ = obj.getComponent<client::NetView>();
  rb_ = obj.getComponent<engine::Rigidbody>();
  robber_ = obj.getComponent<RobberNet>();
  collision_ = obj.getComponent<PlayerCollisionNet>();
  statistic_ = obj.getComponent<PlayerStatisticNet>();
  rank_ = obj.getComponent<PlayerRankNet>();
  if (auto* sprite = obj.child(0)) playerAnim_ = sprite->getComponent<PlayerAnimatorNet>();

  if (auto* v = view_.get()) {
    v->registerRpc("ChangePlayerDesign", this, &PlayerControllerNet::ChangePlayerDesign);
    v->registerRpc("ChangePlayerSpecialDesign", this, &PlayerControllerNet::ChangePlayerSpecialDesign);
    v->registerRpc("SetPlayerPosition", this, &PlayerControllerNet::SetPlayerPosition);
    v->registerRpc("PlayerFall", this, &PlayerControllerNet::PlayerFall);
    v->registerRpc("ChangeSideRole", this, &PlayerControllerNet::ChangeSideRole);
    v->registerRpc("HostKickPlayer", this, &PlayerControllerNet::HostKickPlayer);
    v->registerRpc("RemoveAdditionalPlayer", this, &PlayerControllerNet::RemoveAdditionalPlayer);
    v->addStreamed(this);
  } else {
    ctx_.log().error("avatar '{}' has no NetView; it will not take remote calls", obj.name());
  }

  // 1. Controls of this client.
  controls_ = MatchControls::find(world.ui(), ctx_.log());

  // 2. The seasonal light.
  if (auto* light = pointLight.get())
    light->setActive(world.prefs().getInt(ui::prefs::kEventHolloween) == 1 && ctx_.sceneName() == "Map07");

  const bool mine = isMine();

  // 3. The golden-box button for the accounts that may spawn the golden box.
  if (mine && !doneSpawnBtnGold) {
    const std::string email = world.prefs().getString("email");
    if (!email.empty() && client::DeploymentSettings::listContains(ctx_.settings().goldenBoxAccounts, email) &&
        world.prefs().getString(ui::prefs::kCanSpawnGoldenBox) == ui::prefs::kYes) {
      if (auto group = controls_.controllerGroup.lock()) {
        auto& btn = group->addChild("ButtonGoldenBox", engine::UiKind::Button);
        btn.sprite = goldenBoxBtnTemplate.empty() ? "ui/ButtonGoldenBox" : goldenBoxBtnTemplate;
      }
      doneSpawnBtnGold = true;
    }
  }

  // 4. Voice buttons: hidden until the voice set-up shows the right pair.
  if (mine) {
    setVisible(controls_.hearingOn, false);
    setVisible(controls_.hearingOff, false);
    setVisible(controls_.voiceOn, false);
    setVisible(controls_.voiceOff, false);
  }

  // 5. Item, interact and grab buttons.
  if (!hasItem) setVisible(controls_.buttonItem, false);
  if (auto interact = controls_.buttonInteract.lock()) {
    if (mine) interact->onClick.add([this] { OpenBlackboardChat(); }, handle());
    interact->setVisible(false);
  }
  setVisible(controls_.buttonGrab, false);

  // 6. The emote wheel button.
  setVisible(controls_.wheelButton, true);

  // 8. Camera and name label.
  if (mine) world.camera().setTarget(handle());
  if (auto* label = playerNameText.get())
    if (auto* text = label->getComponent<WorldText>())
      text->text = mine ? ctx_.nickname() : (view_ ? view_->ownerNickname() : std::string());

  // 9. Every avatar starts facing left.
  FlipLeft();

  // 10. The master client's own avatar announces itself and arms the lone-host time-out.
  auto& net = ctx_.net();
  if (mine && net.inRoom() && net.isMasterClient()) {
    if (auto* gm = match()) {
      gm->announceMasterAvatar(ctx_.nickname());
    }
  }
}

void PlayerControllerNet::start() {
  auto& world = ctx_.world();
  auto* gm = match();

  // 1.
  petIndex = world.prefs().getInt(ui::prefs::kLastSelectPetBtnIndex);
  setVisible(controls_.movementJoystick, true);

  // 2. Side: tag, physics layer and character list.
  const economy::SO_AnimatorVariant* list = nullptr;
  if (playerTeam == E_Team::POLICE) {
    gameObject().setTag(kPoliceLayer);
    gameObject().setLayer(kPoliceLayer);
    list = policeVariantSO;
  } else {
    gameObject().setTag(kRobberLayer);
    gameObject().setLayer(kRobberLayer);
    list = robberVariantSO;
  }
  if (list && playerVariant >= 0 && static_cast<size_t>(playerVariant) < list->animatorLists.size())
    if (auto* anim = playerAnim_.get())
      anim->setInitialController(list->animatorLists.at(playerVariant)->runTimeAnimController);

  if (!isMine()) return;

  // 3. The dash button.
  if (canMove && !isItemDashingButtonDown && !(gm && gm->uiMode()))
    if (auto dash = controls_.buttonDash.lock()) dash->onClick.add([this] { StartDash(); }, handle());

  // 4. The lone-avatar check, until the match starts.
  invokeRepeating("LoneAvatarCheck", kLoneCheckFirstDelay, kLoneCheckInterval, [this] { runLoneAvatarCheck(); });
  startRepeat = true;
  if (gm) gm->ownAvatarStarted();
}

void PlayerControllerNet::onDestroy() {
  if (auto* v = view_.get()) v->removeStreamed(this);
}

// --- lone-avatar check ----------------------------------------------------------------------------------------

// A client that sees only its own avatar while at least two players have taken a side has lost the others'
// avatars (a join that went wrong); it leaves and the main menu tells the player.
void PlayerControllerNet::runLoneAvatarCheck() {
  ++loneChecks_;
  auto& world = ctx_.world();
  auto& net = ctx_.net();
  if (auto* gm = match()) gm->refreshSlots(0);

  totalLocalPlayer =
      static_cast<int>(world.findAllByTag(kPoliceLayer).size() + world.findAllByTag(kRobberLayer).size());
  int doneSelecting = 0;
  for (const auto& p : net.players())
    if (stringProperty(p.properties, "DoneSelectRole") == ui::prefs::kYes) ++doneSelecting;

  if (doneSelecting >= 2 && totalLocalPlayer == 1) {
    ctx_.log().warn("avatar: {} players have a side but only our avatar is here; leaving the room", doneSelecting);
    cancelInvoke("LoneAvatarCheck");
    startRepeat = false;
    leaveRoom();
    world.prefs().setString(ui::prefs::kAloneBug, ui::prefs::kYes);
  }
}

// --- per-frame update -----------------------------------------------------------------------------------------

void PlayerControllerNet::update() {
  auto& world = ctx_.world();
  auto& net = ctx_.net();
  const float dt = world.clock().deltaTime();
  auto* gm = match();

  // 1.
  if (gm && gm->gameStarted() && startRepeat) {
    cancelInvoke("LoneAvatarCheck");
    startRepeat = false;
  }
  // 2.
  if (gm && net.inRoom() && net.isMasterClient())
    if (const auto* room = net.currentRoom()) gm->setHostAlone(room->playerCount == 1);

  // 3. Remote copies only follow the stream.
  if (!isMine()) {
    interpolateRemote(dt);
    return;
  }

  // 4.
  if (canMove && !(gm && gm->uiMode())) readInput();
  // 5.
  updateDashCooldown(dt);
  // 6-10: grab cooldown, radar zoom, lockpick, disguise timers and sticky trail are their features' steps.
  // 11.
  capSpeedByRank();
  // 12-13: invisibility and emote bubble timers likewise.
}

void PlayerControllerNet::interpolateRemote(float dt) {
  if (!hasPacket_) return;  // stay where the creation put us until the owner's first state arrives
  currentTime += dt;
  const double interval = currentPacketTime - lastPacketTime;
  float t = interval > 0 ? static_cast<float>(currentTime / interval) : 1.f;
  t = std::clamp(t, 0.f, 1.f);
  gameObject().setPosition(lerp(positionAtLastPacket, latestPos, t));
  gameObject().setLocalScale(latestScale);
}

void PlayerControllerNet::readInput() {
  auto& in = ctx_.world().input();
  // The keyboard wins on each axis where it is non-zero.
  const float kh = in.axis("Horizontal");
  const float kv = in.axis("Vertical");
  const Vec2 joy = in.joystick();
  horizontal = kh != 0 ? kh : joy.x;
  vertical = kv != 0 ? kv : joy.y;
  moveDir = Vec3{horizontal, vertical, 0}.normalized();

  placeAimMarker();

  if (moveDir.x > 0)
    FlipRight();
  else if (moveDir.x < 0)
    FlipLeft();

  if (in.buttonDown("Dash") && dashTimer <= 0 && !isItemDashingButtonDown) StartDash();

  if (auto* anim = playerAnim_.get()) {
    if (playerState == E_State::NORMAL) {
      if (moveDir == Vec3{})
        anim->PlayAnimIdle();
      else
        anim->PlayAnimRun();
    } else if (playerState == E_State::DASH) {
      anim->PlayAnimDash();
    }
  }
  catStunned = false;
}

void PlayerControllerNet::placeAimMarker() {
  auto* anchor = aimPoint.get();
  if (!anchor) return;
  Vec3 offset;
  if (moveDir.length() >= 0.01f) {
    isMoving = true;
    offset = {kAimMarkerDistance * horizontal, kAimMarkerDistance * vertical, 0};
  } else {
    isMoving = false;
    offset = {isFacingRight ? kAimMarkerDistance : -kAimMarkerDistance, 0, 0};
  }
  const Vec3 target = anchor->position() + offset;
  if (auto* marker = anchor->child(0)) {
    marker->setPosition(target);
    endPos = marker->position();
  } else {
    endPos = target;
  }
}

void PlayerControllerNet::updateDashCooldown(float dt) {
  auto button = controls_.buttonDash.lock();
  if (dashTimer > 0) {
    dashTimer -= dt;
    if (button) {
      button->setInteractable(false);
      button->fillAmount = dashCooldown > 0 ? std::max(0.f, dashTimer / dashCooldown) : 0.f;
    }
  } else {
    dashTimer = 0;
    if (button) button->setInteractable(true);
  }
}

// Walking speed is held at 8 / 8.5 / (none) / (none) / 9.5 for ranks 0..4; only a plain walk outside mud.
void PlayerControllerNet::capSpeedByRank() {
  if (playerState != E_State::NORMAL || isSlow) return;
  const int rank = rank_ ? rank_->rankLevel : 0;
  float cap = 0;
  switch (rank) {
    case 0:
      cap = 8.0f;
      break;
    case 1:
      cap = 8.5f;
      break;
    case 4:
      cap = 9.5f;
      break;
    default:
      return;
  }
  if (MOVE_SPEED > cap) MOVE_SPEED = cap;
}

// --- state stream ---------------------------------------------------------------------------------------------

namespace {
Vec3 scaleOf(engine::ObjectHandle h, Vec3 fallback) {
  auto* o = h.get();
  return o ? o->localScale() : fallback;
}
void setScale(engine::ObjectHandle h, Vec3 s) {
  if (auto* o = h.get()) o->setLocalScale(s);
}
}  // namespace

void PlayerControllerNet::writeStream(client::StreamWriter& out) {
  const Vec3 label{kLabelScale, kLabelScale, kLabelScale};
  out << gameObject().position() << gameObject().localScale() << scaleOf(canvasPlayerName, label)
      << scaleOf(canvasReleasedBar, label) << (rb_ ? rb_->velocity() : Vec2{}) << scaleOf(emoteQuickchatCanvas, label)
      << scaleOf(quickchatGO, Vec3{1, 1, 1});
}

void PlayerControllerNet::readStream(client::StreamReader& in, double serverSendTime) {
  Vec3 pos, scale, nameScale, barScale, emoteScale, quickScale;
  Vec2 velocity;
  in >> pos >> scale >> nameScale >> barScale >> velocity >> emoteScale >> quickScale;
  if (!in.ok()) {
    ctx_.log().warn("avatar '{}': malformed state packet ignored", gameObject().name());
    return;
  }
  latestPos = pos;
  latestScale = scale;
  setScale(canvasPlayerName, nameScale);
  setScale(canvasReleasedBar, barScale);
  if (auto* body = rb_.get()) body->setVelocity(velocity);
  setScale(emoteQuickchatCanvas, emoteScale);
  setScale(quickchatGO, quickScale);
  lastPacketTime = hasPacket_ ? currentPacketTime : serverSendTime;
  currentPacketTime = serverSendTime;
  currentTime = 0;
  positionAtLastPacket = gameObject().position();
  hasPacket_ = true;
}

// --- snapshot -------------------------------------------------------------------------------------------------

void PlayerControllerNet::describe(nlohmann::json& out) const {
  out["playerTeam"] = std::string(teamName(playerTeam));
  out["playerVariant"] = playerVariant;
  out["isSpecialUser"] = isSpecialUser;
  out["isFacingRight"] = isFacingRight;
  out["moveDir"] = vec(moveDir);
  out["horizontal"] = horizontal;
  out["vertical"] = vertical;
  out["MOVE_SPEED"] = MOVE_SPEED;
  out["MOVE_SPEED_MODIFIED"] = MOVE_SPEED_MODIFIED;
  out["STORED_SPEED"] = STORED_SPEED;
  out["ITEM_STORED_SPEED"] = ITEM_STORED_SPEED;
  out["canMove"] = canMove;
  out["isMoving"] = isMoving;
  out["playerState"] = stateName(playerState);
  out["isSlow"] = isSlow;
  out["DASH_SPEED"] = DASH_SPEED;
  out["dashDuration"] = dashDuration;
  out["dashCooldown"] = dashCooldown;
  out["dashTimer"] = dashTimer;
  out["isDashingButtonDown"] = isDashingButtonDown;
  out["isItemDashingButtonDown"] = isItemDashingButtonDown;
  out["isFalling"] = isFalling;
  out["catStunned"] = catStunned;
  out["endPos"] = vec(endPos);
  out["throwDistance"] = throwDistance;
  out["latestPos"] = vec(latestPos);
  out["latestScale"] = vec(latestScale);
  out["positionAtLastPacket"] = vec(positionAtLastPacket);
  out["currentTime"] = currentTime;
  out["currentPacketTime"] = currentPacketTime;
  out["lastPacketTime"] = lastPacketTime;
  out["canGrabPolice"] = canGrabPolice;
  out["grabCooldown"] = grabCooldown;
  out["grabTimer"] = grabTimer;
  out["escapeArea"] = escapeArea;
  out["hasLockpick"] = hasLockpick;
  out["lockpickUsed"] = lockpickUsed;
  out["lockpickTimer"] = lockpickTimer;
  out["hasItem"] = hasItem;
  out["radarActivated"] = radarActivated;
  out["stickyEnable"] = stickyEnable;
  out["canSpawnSticky"] = canSpawnSticky;
  out["stickyCount"] = stickyCount;
  out["stickyTotal"] = stickyTotal;
  out["onUndercover"] = onUndercover;
  out["onCaughtImmune"] = onCaughtImmune;
  out["propUndercover"] = propUndercover;
  out["charInvisible"] = charInvisible;
  out["doneSpawnPet"] = doneSpawnPet;
  out["petIndex"] = petIndex;
  out["emoteCooldown"] = emoteCooldown;
  out["emoteTimer"] = emoteTimer;
  out["canEmoteFlip"] = canEmoteFlip;
  out["doneSpawnBtnGold"] = doneSpawnBtnGold;
  out["startRepeat"] = startRepeat;
  out["totalLocalPlayer"] = totalLocalPlayer;
}

}  // namespace kop::avatar
