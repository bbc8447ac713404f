// PlayerControllerNet: the physics step, dash, fall, movement control, mud and facing.
#include <spdlog/spdlog.h>
#include <cmath>

#include "avatar/player_animator_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "client/context.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "rules/catch_rules.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

// --- physics step ---------------------------------------------------------------------------------------------

void PlayerControllerNet::fixedUpdate() {
  if (!isMine() || !canMove) return;
  auto* body = rb_.get();
  if (!body) return;
  Vec2 velocity = moveDir.xy() * MOVE_SPEED;
  // A dash without input goes straight ahead; with both dashes at once nothing is added.
  const bool oneDash = isDashingButtonDown != isItemDashingButtonDown;
  if (oneDash && moveDir == Vec3{}) velocity = Vec2{isFacingRight ? 1.f : -1.f, 0} * MOVE_SPEED;
  body->setVelocity(velocity);
}

// --- dash -----------------------------------------------------------------------------------------------------

void PlayerControllerNet::StartDash() {
  if (!isMine()) return;
  if (isItemDashingButtonDown || playerState == E_State::DASH) return;
  startTask(DashTask(dashDuration));
}

engine::Task PlayerControllerNet::DashTask(float duration) {
  isDashingButtonDown = true;
  STORED_SPEED = isSlow ? MOVE_SPEED_MODIFIED : MOVE_SPEED;
  playerState = E_State::DASH;
  dashTimer = dashCooldown;
  MOVE_SPEED = DASH_SPEED;
  if (auto* efx = dashEFX.get()) efx->setActive(true);

  co_await engine::wait(duration);

  if (auto* body = rb_.get()) body->setVelocity(Vec2{});
  playerState = E_State::NORMAL;
  if (!isItemDashingButtonDown) {
    MOVE_SPEED = STORED_SPEED;
    isDashingButtonDown = false;
  }
  if (auto* efx = dashEFX.get()) efx->setActive(false);
  playSound("PS_UI_Dash");
}

// --- fall -----------------------------------------------------------------------------------------------------

void PlayerControllerNet::PlayerFall(float stunDuration) {
  // The duration comes from other clients: a negative or non-finite one would never end the fall.
  if (const float sane = rules::fallSeconds(stunDuration); sane != stunDuration) {
    ctx_.log().warn("avatar: fall of {} s treated as {} s", stunDuration, sane);
    stunDuration = sane;
  }
  if (!isMine()) {
    // A copy only notes the fall, for the touch rules this client decides about the avatar (a falling robber
    // cannot be caught, a falling officer not grabbed).
    if (!copyFalling_) {
      copyFalling_ = true;
      invoke("CopyFallEnd", stunDuration, [this] { copyFalling_ = false; });
    }
    return;
  }
  if (isFalling) return;  // the running fall keeps its end time

  ForceStopMove();
  isFalling = true;
  playerState = E_State::FALL;
  SpawnSmoke();
  if (auto* anim = playerAnim_.get()) anim->PlayAnimFall();

  // The held kupang burst out around the player.
  if (auto* stats = statistic_.get(); stats && stats->kupangCollected > 0) {
    if (auto* v = view_.get()) v->rpc("ExplodeKupang", net::RpcTarget::All);
    playSound("PS_KupangBurst");
  }

  invoke("ResetFall", stunDuration, [this] { ResetFall(); });

  if (propUndercover) {
    if (auto* prop = propUndercoverGO.get())
      if (auto* pv = prop->getComponent<client::NetView>()) pv->rpc("PropsToNormal", net::RpcTarget::All);
    propUndercover = false;
  }
  stickyEnable = false;
  canSpawnSticky = false;
}

void PlayerControllerNet::ResetFall() {
  ForceStartMove();
  isFalling = false;
  playerState = E_State::NORMAL;
  if (auto* anim = playerAnim_.get()) anim->PlayAnimIdle();
}

void PlayerControllerNet::FallSound(const std::string& type) {
  if (!isMine()) return;
  if (type == "Banana") playSound("PS_UI_BananaSlipped");
}

// --- movement control -----------------------------------------------------------------------------------------

void PlayerControllerNet::ForceStopMove() {
  if (!isMine()) return;
  moveDir = Vec3{};
  if (auto* body = rb_.get()) body->setBodyType(engine::BodyType::Static);
  canMove = false;
  if (auto* anim = playerAnim_.get()) anim->PlayAnimIdle();
}

void PlayerControllerNet::ForceStartMove() {
  if (!isMine()) return;
  canMove = true;
  if (auto* body = rb_.get()) body->setBodyType(engine::BodyType::Dynamic);
}

// Each pause restarts movement when its own wait ends, even if a later pause is still running.
void PlayerControllerNet::PauseMovement(float duration) { startTask(PauseTask(duration)); }

engine::Task PlayerControllerNet::PauseTask(float duration) {
  ForceStopMove();
  co_await engine::wait(duration);
  ForceStartMove();
}

// --- mud ------------------------------------------------------------------------------------------------------

void PlayerControllerNet::EnableSlowMovement() {
  if (!isMine()) return;
  if (playerState == E_State::DASH) {
    MOVE_SPEED = STORED_SPEED * 0.5f;
    MOVE_SPEED_MODIFIED = STORED_SPEED;
  } else {
    MOVE_SPEED_MODIFIED = MOVE_SPEED;
    MOVE_SPEED = MOVE_SPEED * 0.5f;
  }
  playSound("PS_UI_StuckInMud");
}

void PlayerControllerNet::DisableSlowMovement() {
  if (!isMine()) return;
  MOVE_SPEED = MOVE_SPEED_MODIFIED;
}

// --- facing ---------------------------------------------------------------------------------------------------

// The art faces left at scale x = +1. The labels and bubbles are counter-scaled so their texts stay readable;
// an emote whose catalog entry is flippable mirrors with the avatar.
void PlayerControllerNet::setScaleX(engine::ObjectHandle label, float x) {
  if (auto* o = label.get()) {
    Vec3 s = o->localScale();
    s.x = x;
    o->setLocalScale(s);
  }
}

void PlayerControllerNet::FlipRight() {
  isFacingRight = true;
  setScaleX(handle(), -1);
  setScaleX(throwPoint, 1);
  setScaleX(canvasPlayerName, -kLabelScale);
  setScaleX(canvasReleasedBar, -kLabelScale);
  auto* emote = emoteGO.get();
  if (emote && emote->activeSelf())
    if (auto* bubble = emoteQuickchatCanvas.get())
      bubble->setLocalScale(canEmoteFlip ? Vec3{kLabelScale, kLabelScale, kLabelScale}
                                         : Vec3{-kLabelScale, kLabelScale, kLabelScale});
  setScaleX(quickchatGO, -1);
}

void PlayerControllerNet::FlipLeft() {
  isFacingRight = false;
  setScaleX(handle(), 1);
  setScaleX(throwPoint, -1);
  setScaleX(canvasPlayerName, kLabelScale);
  setScaleX(canvasReleasedBar, kLabelScale);
  auto* emote = emoteGO.get();
  if (emote && emote->activeSelf())
    if (auto* bubble = emoteQuickchatCanvas.get()) bubble->setLocalScale(Vec3{kLabelScale, kLabelScale, kLabelScale});
  setScaleX(quickchatGO, 1);
}

}  // namespace kop::avatar
