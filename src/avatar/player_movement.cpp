// PlayerControllerNet: the physics step, dash, fall, movement control, mud and facing.
#include <spdlog/spdlog.h>
#include <cmath>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_disguise.h"
#include "avatar/call_senders.h"
#include "avatar/item_slot.h"
#include "avatar/player_animator_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "client/context.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "rules/catch_rules.h"
#include "ui/audio_manager.h"

namespace kop::avatar {
namespace {
// How far from the avatar the sender of a fall may have something (its avatar, a thrown prop) on this
// client: a touch, plus the distance the two can drift apart in a round trip.
constexpr float kFallSourceReach = 4.0f;
}  // namespace

// --- physics step ---------------------------------------------------------------------------------------------

void PlayerControllerNet::fixedUpdate() {
  const auto& m = motion_;
  if (!isMine() || !m.canMove) return;
  auto* body = rb_.get();
  if (!body) return;
  Vec2 velocity = m.moveDir.xy() * m.MOVE_SPEED;
  // A dash without input goes straight ahead (with both dashes at once nothing is added).
  if (m.isDashingButtonDown != m.isItemDashingButtonDown && m.moveDir == Vec3{})
    velocity = Vec2{isFacingRight_ ? 1.f : -1.f, 0} * m.MOVE_SPEED;
  body->setVelocity(velocity);
}

// --- dash -----------------------------------------------------------------------------------------------------

void PlayerControllerNet::StartDash() {
  if (!isMine()) return;
  if (motion_.isItemDashingButtonDown || motion_.playerState == E_State::DASH) return;
  startTask(DashTask(motion_.dashDuration));
}

bool PlayerControllerNet::ItemBoots(std::function<void()> onEnd) {
  if (!isMine() || motion_.isDashingButtonDown || motion_.playerState == E_State::DASH) return false;
  startTask(BootsTask(motion_.dashDuration, std::move(onEnd)));
  return true;
}

// The boots dash does not start the dash cooldown.
engine::Task PlayerControllerNet::BootsTask(float duration, std::function<void()> onEnd) {
  auto& m = motion_;
  m.isItemDashingButtonDown = true;
  m.ITEM_STORED_SPEED = m.isSlow ? m.MOVE_SPEED_MODIFIED : m.MOVE_SPEED;
  m.playerState = E_State::DASH;
  m.MOVE_SPEED = m.DASH_SPEED;
  if (auto* efx = parts_.dashEFX.get()) efx->setActive(true);

  co_await engine::wait(duration);

  if (auto* body = rb_.get()) body->setVelocity(Vec2{});
  m.playerState = E_State::NORMAL;
  if (!m.isDashingButtonDown) {
    m.MOVE_SPEED = m.ITEM_STORED_SPEED;
    m.isItemDashingButtonDown = false;
  }
  if (auto* efx = parts_.dashEFX.get()) efx->setActive(false);
  playSound(ui::Sounds::kDash);
  if (onEnd) onEnd();
}

engine::Task PlayerControllerNet::DashTask(float duration) {
  auto& m = motion_;
  m.isDashingButtonDown = true;
  m.STORED_SPEED = m.isSlow ? m.MOVE_SPEED_MODIFIED : m.MOVE_SPEED;
  m.playerState = E_State::DASH;
  m.dashTimer = m.dashCooldown;
  m.MOVE_SPEED = m.DASH_SPEED;
  if (auto* efx = parts_.dashEFX.get()) efx->setActive(true);

  co_await engine::wait(duration);

  if (auto* body = rb_.get()) body->setVelocity(Vec2{});
  m.playerState = E_State::NORMAL;
  if (!m.isItemDashingButtonDown) {
    m.MOVE_SPEED = m.STORED_SPEED;
    m.isDashingButtonDown = false;
  }
  if (auto* efx = parts_.dashEFX.get()) efx->setActive(false);
  playSound(ui::Sounds::kDash);
}

// --- fall -----------------------------------------------------------------------------------------------------

void PlayerControllerNet::PlayerFall(float stunDuration) {
  // The duration comes from other clients: a negative or non-finite one would never end the fall.
  if (const float sane = rules::fallSeconds(stunDuration); sane != stunDuration) {
    ctx_.log().warn("avatar: fall of {} s treated as {} s", stunDuration, sane);
    stunDuration = sane;
  }
  // A fall comes from the avatar's own client (a hazard, a banana it saw itself) or from a player with
  // something right there: a jailed robber's grab, a thrown prop on its way. Anyone else's is a forgery.
  if (CallSender from(ctx_, view_.get(), "PlayerFall");
      !from.allowedIf(from.isOwner() || from.ownsObjectNear(gameObject().position(), kFallSourceReach),
                      "has nothing near this avatar"))
    return;
  if (!isMine()) {
    // A copy only notes the fall, for the touch rules this client decides about the avatar (a falling robber
    // cannot be caught, a falling officer not grabbed).
    if (!copyFalling_) {
      copyFalling_ = true;
      ++fallCount_;
      invoke("CopyFallEnd", stunDuration, [this] { copyFalling_ = false; });
    }
    return;
  }
  if (motion_.isFalling) return;  // the running fall keeps its end time

  ForceStopMove();
  ++fallCount_;
  motion_.isFalling = true;
  motion_.playerState = E_State::FALL;
  SpawnSmoke();
  if (auto* anim = playerAnim_.get()) anim->PlayAnimFall();

  // The held kupang burst out around the player.
  if (auto* stats = statistic_.get(); stats && stats->kupangCollected > 0) {
    if (auto* v = view_.get()) v->rpc(calls::kExplodeKupang, net::RpcTarget::All);
    playSound(ui::Sounds::kKupangBurst);
  }

  invoke("ResetFall", stunDuration, [this] { ResetFall(); });

  // A fall ends a prop disguise (the pet stays away) and stops the sticky trail.
  if (auto* d = gameObject().getComponent<AvatarDisguise>()) d->onFall();
  if (auto* slot = gameObject().getComponent<ItemSlot>()) slot->onFall();
}

void PlayerControllerNet::ResetFall() {
  ForceStartMove();
  motion_.isFalling = false;
  motion_.playerState = E_State::NORMAL;
  if (auto* anim = playerAnim_.get()) anim->PlayAnimIdle();
}

void PlayerControllerNet::FallSound(const std::string& type) {
  if (!isMine()) return;
  if (type == "Banana") playSound(ui::Sounds::kBananaSlipped);
}

// --- movement control -----------------------------------------------------------------------------------------

void PlayerControllerNet::ForceStopMove() {
  if (!isMine()) return;
  motion_.moveDir = Vec3{};
  if (auto* body = rb_.get()) body->setBodyType(engine::BodyType::Static);
  motion_.canMove = false;
  if (auto* anim = playerAnim_.get()) anim->PlayAnimIdle();
}

void PlayerControllerNet::ForceStartMove() {
  if (!isMine()) return;
  motion_.canMove = true;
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

// The mud floor calls these as the avatar enters and leaves it; in mud the rank's speed cap holds off.

void PlayerControllerNet::EnableSlowMovement() {
  if (!isMine()) return;
  auto& m = motion_;
  if (m.playerState == E_State::DASH) {
    // The speed to come back to is the one the running dash saved: the boots keep theirs apart.
    const float stored = m.isItemDashingButtonDown && !m.isDashingButtonDown ? m.ITEM_STORED_SPEED : m.STORED_SPEED;
    m.MOVE_SPEED = stored * 0.5f;
    m.MOVE_SPEED_MODIFIED = stored;
  } else {
    m.MOVE_SPEED_MODIFIED = m.MOVE_SPEED;
    m.MOVE_SPEED = m.MOVE_SPEED * 0.5f;
  }
  m.isSlow = true;
  playSound(ui::Sounds::kStuckInMud);
}

void PlayerControllerNet::DisableSlowMovement() {
  if (!isMine()) return;
  motion_.MOVE_SPEED = motion_.MOVE_SPEED_MODIFIED;
  motion_.isSlow = false;
}

// Overlapping mud floors (a sticky trail on a muddy street) slow the avatar once: only the first floor
// entered and the last one left change the speed.
void PlayerControllerNet::enterMud() {
  if (!isMine()) return;
  if (motion_.mudFloors++ == 0) EnableSlowMovement();
}

void PlayerControllerNet::leaveMud() {
  if (!isMine() || motion_.mudFloors == 0) return;
  if (--motion_.mudFloors == 0) DisableSlowMovement();
}

// --- promotion ------------------------------------------------------------------------------------------------

void PlayerControllerNet::applyPromotion(int rankLevel) {
  switch (rankLevel) {
    case 1:
      motion_.MOVE_SPEED += 0.5f;
      break;
    case 2:
      motion_.dashDuration += 0.1f;
      break;
    case 3:
      motion_.dashCooldown *= 0.5f;
      break;
    case 4:
      motion_.MOVE_SPEED += 1.0f;
      break;
    default:
      break;
  }
}

// --- facing ---------------------------------------------------------------------------------------------------

// The art faces left at scale x = +1. The labels and bubbles are counter-scaled so their texts stay readable.
void PlayerControllerNet::setScaleX(engine::ObjectHandle label, float x) {
  if (auto* o = label.get()) {
    Vec3 s = o->localScale();
    s.x = x;
    o->setLocalScale(s);
  }
}

void PlayerControllerNet::FlipRight() {
  isFacingRight_ = true;
  setScaleX(handle(), -1);
  setScaleX(parts_.throwPoint, 1);
  setScaleX(parts_.canvasPlayerName, -kLabelScale);
  setScaleX(parts_.canvasReleasedBar, -kLabelScale);
  auto* emote = parts_.emoteGO.get();
  if (emote && emote->activeSelf())
    if (auto* bubble = parts_.emoteQuickchatCanvas.get())
      bubble->setLocalScale(Vec3{-kLabelScale, kLabelScale, kLabelScale});
  setScaleX(parts_.quickchatGO, -1);
}

void PlayerControllerNet::FlipLeft() {
  isFacingRight_ = false;
  setScaleX(handle(), 1);
  setScaleX(parts_.throwPoint, -1);
  setScaleX(parts_.canvasPlayerName, kLabelScale);
  setScaleX(parts_.canvasReleasedBar, kLabelScale);
  auto* emote = parts_.emoteGO.get();
  if (emote && emote->activeSelf())
    if (auto* bubble = parts_.emoteQuickchatCanvas.get())
      bubble->setLocalScale(Vec3{kLabelScale, kLabelScale, kLabelScale});
  setScaleX(parts_.quickchatGO, 1);
}

}  // namespace kop::avatar
