// PlayerControllerNet: creation, start, the per-frame update, the lone-avatar check and the state stream.
#include "avatar/player_controller_net.h"
#include "avatar/avatar_pets.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_disguise.h"
#include "avatar/avatar_side.h"
#include "avatar/avatar_voice.h"
#include "avatar/item_slot.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/jail_kit.h"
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
#include "rules/speed.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {

// Sets an avatar up, then each frame either drives it from this client's input or moves it along
// its owner's state stream. awake caches the sibling components and controls that later steps use,
// registers the remote calls and prepares the buttons; start applies the side and, for the own
// avatar, arms the dash button and the lone-avatar check. update splits on isMine: a remote copy
// is interpolated from what readStream stored, while the own avatar reads input, runs the dash
// cooldown and has its speed capped. Input, dash and speed share the state in motion_.
nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }

// A missing key and a value of another type both give an empty string, so a player who has not set
// the property simply fails the comparison in runLoneAvatarCheck.
std::string stringProperty(const net::Properties& props, const char* key) {
  auto it = props.find(key);
  if (it == props.end()) return {};
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

}  // namespace

PlayerControllerNet::PlayerControllerNet(client::ClientContext& ctx, const PlayerControllerNetDef& def)
    : ctx_(ctx), parts_(def), team_(def.playerTeam) {
  // The definition supplies the starting speed alone; capSpeedByRank later rewrites this copy,
  // while parts_ keeps the defined value.
  motion_.MOVE_SPEED = def.MOVE_SPEED;
}

PlayerControllerNet::~PlayerControllerNet() = default;

client::NetView* PlayerControllerNet::view() const { return view_.get(); }

bool PlayerControllerNet::isMine() const {
  // The view is looked up through its handle at each call, so an avatar whose view is missing or
  // gone counts as not ours.
  auto* v = view_.get();
  return v && v->isMine();
}

MatchPort* PlayerControllerNet::match() const { return matchPort(ctx_); }

void PlayerControllerNet::playSound(ui::SoundName name) { ctx_.audio().PlaySound(name); }

// --- creation -------------------------------------------------------------------------------------------------

void PlayerControllerNet::awake() {
  auto& obj = gameObject();
  // Parts are cached as handles and tested at use, since not every avatar has them all; police
  // avatars, for one, need no RobberNet.
  view_ = obj.getComponent<client::NetView>();
  rb_ = obj.getComponent<engine::Rigidbody>();
  robber_ = obj.getComponent<RobberNet>();
  collision_ = obj.getComponent<PlayerCollisionNet>();
  statistic_ = obj.getComponent<PlayerStatisticNet>();
  rank_ = obj.getComponent<PlayerRankNet>();
  if (auto* sprite = obj.child(0)) playerAnim_ = sprite->getComponent<PlayerAnimatorNet>();
  if (auto* r = robber_.get()) r->setGrabCooldown(parts_.grabCooldown);
  // Needs view_ from above: without it no remote call is registered and the avatar is not
  // streamed.
  registerCalls();

  // 1. Controls of this client.
  auto& world = ctx_.world();
  // Has to come before setUpButtons, and before start adds the dash listener, because both work on
  // controls_.
  controls_ = MatchControls::find(world.ui(), ctx_.log());

  // 2. The seasonal light.
  if (auto* light = parts_.pointLight.get())
    light->setActive(world.prefs().getInt(ui::prefs::kEventHolloween) == 1 && ctx_.sceneName() == "Map07");

  // 3-6. The buttons.
  const bool mine = isMine();
  setUpButtons(mine);

  // 8. Camera and name label.
  if (mine) world.camera().setTarget(handle());
  // The own label takes this client's nickname, a copy's label the name of the view's owner.
  // Without a view the label is emptied.
  if (auto* label = parts_.playerNameText.get())
    if (auto* text = label->getComponent<WorldText>())
      text->text = mine ? ctx_.nickname() : (view_ ? view_->ownerNickname() : std::string());

  // 9. Every avatar starts facing left.
  FlipLeft();

  // 10. The master client's own avatar announces itself and arms the lone-host time-out.
  auto& net = ctx_.net();
  if (mine && net.inRoom() && net.isMasterClient())
    if (auto* gm = match()) gm->announceMasterAvatar(ctx_.nickname());
}

void PlayerControllerNet::registerCalls() {
  auto* v = view_.get();
  if (!v) {
    ctx_.log().error("avatar '{}' has no NetView; it will not take remote calls", gameObject().name());
    return;
  }
  v->registerRpc(calls::kChangePlayerDesign, this, &PlayerControllerNet::ChangePlayerDesign);
  v->registerRpc(calls::kChangePlayerSpecialDesign, this, &PlayerControllerNet::ChangePlayerSpecialDesign);
  v->registerRpc(calls::kSetPlayerPosition, this, &PlayerControllerNet::SetPlayerPosition);
  // PlayerCollisionNet::RunGrabActions sends this call to the view of an officer tripped by a
  // jailed robber, with kGrabFallSeconds as its argument.
  v->registerRpc(calls::kPlayerFall, this, &PlayerControllerNet::PlayerFall);
  v->registerRpc(calls::kChangeSideRole, this, &PlayerControllerNet::ChangeSideRole);
  v->registerRpc(calls::kHostKickPlayer, this, &PlayerControllerNet::HostKickPlayer);
  v->registerRpc(calls::kRemoveAdditionalPlayer, this, &PlayerControllerNet::RemoveAdditionalPlayer);
  v->registerRpc(calls::kBlindByFlashbang, this, &PlayerControllerNet::BlindByFlashbang);
  v->registerRpc(calls::kStunnedByCat, this, &PlayerControllerNet::StunnedByCat);
  // Hands the view a raw pointer for writeStream and readStream, which onDestroy has to take back.
  v->addStreamed(this);
}

void PlayerControllerNet::setUpButtons(bool mine) {
  auto& prefs = ctx_.world().prefs();
  // 3. The golden-box button for the accounts that may spawn the golden box.
  if (mine && !doneSpawnBtnGold_) {
    const std::string email = prefs.getString("email");
    // The stored email must be on the configured list and the preference must say yes. An empty
    // email is turned away before the lookup.
    if (!email.empty() && client::DeploymentSettings::listContains(ctx_.settings().goldenBoxAccounts, email) &&
        prefs.getString(ui::prefs::kCanSpawnGoldenBox) == ui::prefs::kYes) {
      if (auto group = controls_.controllerGroup.lock()) {
        auto& btn = group->addChild("ButtonGoldenBox", engine::UiKind::Button);
        btn.sprite = "ui/ButtonGoldenBox";
        btn.clickOperation = "GoldenBoxBtn.ButtonPressed";  // the map's golden-box button handler
      }
      doneSpawnBtnGold_ = true;
    }
  }

  // 4. Voice buttons: hidden until the voice set-up shows the right pair.
  if (mine) {
    setVisible(controls_.hearingOn, false);
    setVisible(controls_.hearingOff, false);
    setVisible(controls_.voiceOn, false);
    setVisible(controls_.voiceOff, false);
    // Voice begins once per avatar: an AvatarVoice already on the object means an earlier pass has
    // started it.
    if (!gameObject().getComponent<AvatarVoice>()) gameObject().addComponent<AvatarVoice>(ctx_, controls_).beginVoice();
  }

  // 5. Item, interact and grab buttons: no item is held yet.
  setVisible(controls_.buttonItem, false);
  if (auto interact = controls_.buttonInteract.lock()) {
    // Copies of other avatars run through here too. If they added the listener as well, one press
    // would open the chat once per avatar. The owner handle ties the listener to this avatar.
    if (mine) interact->onClick.add([this] { OpenBlackboardChat(); }, handle());
    interact->setVisible(false);
  }
  setVisible(controls_.buttonGrab, false);

  // 6. The emote wheel button.
  setVisible(controls_.wheelButton, true);
}

void PlayerControllerNet::start() {
  auto& world = ctx_.world();
  auto* gm = match();

  // 1.
  petIndex_ = world.prefs().getInt(ui::prefs::kLastSelectPetBtnIndex);
  setVisible(controls_.movementJoystick, true);

  // 2. Side: tag, physics layer and character list.
  markSide(gameObject(), team_);
  const economy::SO_AnimatorVariant* list = teamVariants();
  // The sign is tested before the cast because a negative index would turn into a huge unsigned
  // one. With four entries, 0 to 3 pass; -1 and 4 leave the animator's controller as it is.
  if (list && playerVariant_ >= 0 && static_cast<size_t>(playerVariant_) < list->animatorLists.size())
    if (auto* anim = playerAnim_.get())
      anim->setInitialController(list->animatorLists.at(playerVariant_)->runTimeAnimController);

  if (!isMine()) {
    // Another player's avatar reached this client, perhaps long after its scene loaded (a late joiner gets
    // the room's avatars then): its slot fills once its parts have started.
    if (gm) gm->refreshSlots(kCopyArrivedSlotRefreshDelay);
    // Copies stop here: a dash listener from a copy would make our button move another player's
    // avatar, and the lone-avatar check is needed once per client.
    return;
  }

  // 3. The dash button.
  if (motion_.canMove && !(gm && gm->uiMode()))
    if (auto dash = controls_.buttonDash.lock()) dash->onClick.add([this] { StartDash(); }, handle());

  // 4. The lone-avatar check, until the match starts.
  invokeRepeating("LoneAvatarCheck", kLoneCheckFirstDelay, kLoneCheckInterval, [this] { runLoneAvatarCheck(); });
  // Remembers that the repeat is running, so that update cancels it once when the match starts.
  startRepeat_ = true;
  if (gm) gm->ownAvatarStarted();
}

void PlayerControllerNet::onDestroy() {
  // The view holds a raw pointer to this component from registerCalls and would go on using it
  // after destruction.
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

  // Counts avatars on both sides, our own included, so 1 means that nobody else's avatar has
  // arrived.
  totalLocalPlayer_ =
      static_cast<int>(avatarsOf(world, E_Team::POLICE).size() + avatarsOf(world, E_Team::ROBBER).size());
  int doneSelecting = 0;
  for (const auto& p : net.players())
    if (stringProperty(p.properties, "DoneSelectRole") == ui::prefs::kYes) ++doneSelecting;

  // Three players with a side and one avatar here means leaving. One player with a side and one
  // avatar is just somebody waiting alone, and two avatars show that others do arrive.
  if (doneSelecting >= 2 && totalLocalPlayer_ == 1) {
    ctx_.log().warn("avatar: {} players have a side but only our avatar is here; leaving the room", doneSelecting);
    // Stops the repeat before leaving, so a later tick cannot leave a second time.
    cancelInvoke("LoneAvatarCheck");
    startRepeat_ = false;
    leaveRoom();
    // Written to the preferences because the main menu reads it after this avatar and its scene
    // are gone.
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
  if (gm && gm->gameStarted() && startRepeat_) {
    // The lone-avatar check belongs to the time before the match. Once it runs, avatars may drop
    // out without this client leaving as well.
    cancelInvoke("LoneAvatarCheck");
    startRepeat_ = false;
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
  if (motion_.canMove && !(gm && gm->uiMode())) readInput();
  // 5.
  updateDashCooldown(dt);
  // 6-10: grab cooldown, radar zoom, lockpick, disguise timers and sticky trail are their features' steps.
  // 11.
  capSpeedByRank();
  // 12-13: invisibility and emote bubble timers likewise.
}

void PlayerControllerNet::interpolateRemote(float dt) {
  if (!smoothing_.hasMessage()) return;  // stay where the creation put us until the owner's first state arrives
  gameObject().setPosition(smoothing_.advance(dt));
  gameObject().setLocalScale(smoothing_.scale());
}

void PlayerControllerNet::readInput() {
  auto& in = ctx_.world().input();
  // The keyboard wins on each axis where it is non-zero.
  const float kh = in.axis("Horizontal");
  const float kv = in.axis("Vertical");
  const Vec2 joy = in.joystick();
  auto& m = motion_;
  // The axes are chosen separately. Keyboard (1, 0) with joystick (-0.5, 0.8) gives (1, 0.8), and
  // moveDir becomes about (0.78, 0.62), so a diagonal is no longer than a straight move.
  // horizontal and vertical keep the raw values for the aim marker.
  m.horizontal = kh != 0 ? kh : joy.x;
  m.vertical = kv != 0 ? kv : joy.y;
  m.moveDir = Vec3{m.horizontal, m.vertical, 0}.normalized();

  // May run before the flips below: the marker uses the facing just when there is no movement, and
  // then nothing flips.
  placeAimMarker();

  if (m.moveDir.x > 0)
    FlipRight();
  else if (m.moveDir.x < 0)
    FlipLeft();

  // The key does not pass through the dash button, so it tests the cooldown itself; the button is
  // held back by updateDashCooldown making it non-interactable.
  if (in.buttonDown("Dash") && m.dashTimer <= 0) StartDash();
  // The item button's key on a keyboard.
  if (in.buttonDown("Item"))
    if (auto* slot = gameObject().getComponent<ItemSlot>()) slot->UseItem();

  if (auto* anim = playerAnim_.get()) {
    // States other than NORMAL and DASH are left out, so an animation that another state has
    // started is not overwritten by idle or run.
    if (m.playerState == E_State::NORMAL) {
      if (m.moveDir == Vec3{})
        anim->PlayAnimIdle();
      else
        anim->PlayAnimRun();
    } else if (m.playerState == E_State::DASH) {
      anim->PlayAnimDash();
    }
  }
  // Reached just when input is read, that is, when the avatar can move and no UI mode is on, so
  // the mark outlasts the time in which movement is blocked.
  m.catStunned = false;
}

void PlayerControllerNet::placeAimMarker() {
  auto* anchor = parts_.aimPoint.get();
  // Without an aim point, isMoving and endPos keep their last values.
  if (!anchor) return;
  auto& m = motion_;
  Vec3 offset;
  if (m.moveDir.length() >= 0.01f) {
    m.isMoving = true;
    // Uses the raw axes, not moveDir: a joystick tilted halfway to the right (0.5, 0) puts the
    // marker at half of kAimMarkerDistance. At rest the marker stands at the full distance on the
    // side last faced.
    offset = {kAimMarkerDistance * m.horizontal, kAimMarkerDistance * m.vertical, 0};
  } else {
    m.isMoving = false;
    offset = {isFacingRight_ ? kAimMarkerDistance : -kAimMarkerDistance, 0, 0};
  }
  const Vec3 target = anchor->position() + offset;
  if (auto* marker = anchor->child(0)) {
    marker->setPosition(target);
    // Reads the position back from the marker, so endPos is where the marker really stands; with
    // no marker the computed target takes its place.
    m.endPos = marker->position();
  } else {
    m.endPos = target;
  }
}

void PlayerControllerNet::updateDashCooldown(float dt) {
  auto button = controls_.buttonDash.lock();
  auto& m = motion_;
  if (m.dashTimer > 0) {
    m.dashTimer -= dt;
    if (button) {
      button->setInteractable(false);
      // The fill is the share of cooldown left: 1 s of 4 s gives 0.25. A step from 0.01 to -0.006
      // shows 0, and the next frame takes the other branch, which sets the timer to exactly 0 and
      // enables the button.
      button->fillAmount = m.dashCooldown > 0 ? std::max(0.f, m.dashTimer / m.dashCooldown) : 0.f;
    }
  } else {
    m.dashTimer = 0;
    if (button) button->setInteractable(true);
  }
}

// Only a plain walk outside mud is held to the rank's cap.
void PlayerControllerNet::capSpeedByRank() {
  // Dashes and mud set speeds of their own, so the cap is told to stand aside for them. An avatar
  // without a rank part counts as rank 0, and the result is written back to MOVE_SPEED.
  const bool plainWalk = motion_.playerState == E_State::NORMAL && !motion_.isSlow;
  motion_.MOVE_SPEED = rules::cappedSpeed(motion_.MOVE_SPEED, rank_ ? rank_->rankLevel : 0, plainWalk);
}

// --- state stream ---------------------------------------------------------------------------------------------

namespace {
// A missing object still yields a value to send. Leaving the field out would shift the ones after
// it, and readStream would take them for the wrong parts.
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
  // readStream takes the fields in this same order: position, scale, name label, release bar,
  // velocity, emote canvas, quick chat. A field added, dropped or moved here needs the same change
  // there.
  out << gameObject().position() << gameObject().localScale() << scaleOf(parts_.canvasPlayerName, label)
      << scaleOf(parts_.canvasReleasedBar, label) << (rb_ ? rb_->velocity() : Vec2{})
      << scaleOf(parts_.emoteQuickchatCanvas, label) << scaleOf(parts_.quickchatGO, Vec3{1, 1, 1});
}

void PlayerControllerNet::readStream(client::StreamReader& in, double serverSendTime) {
  Vec3 pos, scale, nameScale, barScale, emoteScale, quickScale;
  Vec2 velocity;
  in >> pos >> scale >> nameScale >> barScale >> velocity >> emoteScale >> quickScale;
  // Tested before anything is applied: the values are still in locals, so a short or broken packet
  // leaves the avatar as it was.
  if (!in.ok()) {
    ctx_.log().warn("avatar '{}': malformed state packet ignored", gameObject().name());
    return;
  }
  // The position is not set here but handed to the smoothing, and interpolateRemote moves the copy
  // towards it frame by frame. Label scales and velocity take effect at once.
  smoothing_.onMessage(pos, scale, gameObject().position(), serverSendTime);
  setScale(parts_.canvasPlayerName, nameScale);
  setScale(parts_.canvasReleasedBar, barScale);
  if (auto* body = rb_.get()) body->setVelocity(velocity);
  setScale(parts_.emoteQuickchatCanvas, emoteScale);
  setScale(parts_.quickchatGO, quickScale);
}

// --- snapshot -------------------------------------------------------------------------------------------------

// The keys of features that come later (items, sticky trail, disguises, pets, emote timing) keep their
// resting values, so that a snapshot reads the same before and after they arrive.
void PlayerControllerNet::describe(nlohmann::json& out) const {
  out["playerTeam"] = std::string(teamName(team_));
  out["playerVariant"] = playerVariant_;
  out["isSpecialUser"] = isSpecialUser_;
  out["isFacingRight"] = isFacingRight_;
  motion_.describe(out);
  // motion_.describe leaves out this speed and the two flags below, so a new motion field has to
  // be written in one place or the other.
  out["ITEM_STORED_SPEED"] = motion_.ITEM_STORED_SPEED;
  out["isItemDashingButtonDown"] = motion_.isItemDashingButtonDown;
  out["catStunned"] = motion_.catStunned;
  out["fallCount"] = fallCount_;
  out["blindCount"] = blindCount_;
  out["catStunCount"] = catStunCount_;
  out["seenFalling"] = seenFalling();
  smoothing_.describe(out);
  // An avatar without the part writes the values of a default one, so snapshots of robbers and
  // officers have the same keys. The item slot and the disguise below do likewise.
  if (auto* r = robber_.get())
    r->jailKit().describe(out);
  else
    JailKit{}.describe(out);
  if (auto* slot = gameObject().getComponent<ItemSlot>())
    slot->describeOnAvatar(out);
  else
    ItemSlot::describeResting(out);
  if (auto* d = gameObject().getComponent<AvatarDisguise>())
    d->describeOnAvatar(out);
  else
    AvatarDisguise::describeResting(out);
  const auto* pets = gameObject().getComponent<AvatarPets>();
  out["doneSpawnPet"] = pets ? pets->doneSpawnPet() : false;
  // Until the pets part is there, the index is the last choice that start read from the
  // preferences.
  out["petIndex"] = pets ? pets->petIndex() : petIndex_;
  out["emoteCooldown"] = 3.f;
  out["emoteTimer"] = 0.f;
  out["canEmoteFlip"] = false;
  out["doneSpawnBtnGold"] = doneSpawnBtnGold_;
  out["startRepeat"] = startRepeat_;
  out["totalLocalPlayer"] = totalLocalPlayer_;
}

// Called from PlayerControllerNet::describe, which writes into the same object, so a key used here
// must not be used there for something else.
void AvatarMotion::describe(nlohmann::json& out) const {
  out["moveDir"] = vec(moveDir);
  out["horizontal"] = horizontal;
  out["vertical"] = vertical;
  out["MOVE_SPEED"] = MOVE_SPEED;
  out["MOVE_SPEED_MODIFIED"] = MOVE_SPEED_MODIFIED;
  out["STORED_SPEED"] = STORED_SPEED;
  out["canMove"] = canMove;
  out["isMoving"] = isMoving;
  out["playerState"] = stateName(playerState);
  out["isSlow"] = isSlow;
  out["DASH_SPEED"] = DASH_SPEED;
  out["dashDuration"] = dashDuration;
  out["dashCooldown"] = dashCooldown;
  out["dashTimer"] = dashTimer;
  out["isDashingButtonDown"] = isDashingButtonDown;
  out["isFalling"] = isFalling;
  out["endPos"] = vec(endPos);
  out["throwDistance"] = throwDistance;
}

}  // namespace kop::avatar
