/*
 * Dresses a pet from the pet catalog, plays its run animation and walks it after its master.
 * AIFollow moves the object towards the target plus an offset and notes whether it took a step.
 * Pets reads that note each frame, together with the master's own movement and falling, and sets
 * "Run" on the animator of the pet's first child. Both hold their master by handle and do nothing
 * much once it no longer resolves.
 */
#include "avatar/pets.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/avatar_pets.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/animation_set.h"
#include "engine/animator.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {
engine::Animator* spriteAnimator(engine::GameObject& pet) {
  auto* sprite = pet.child(0);
  return sprite ? sprite->getComponent<engine::Animator>() : nullptr;
}
}  // namespace

void Pets::describe(nlohmann::json& out) const {
  out["flyPet"] = flying_;
  out["animatorController"] = animatorController_;
  out["look"] = shownLook_;
  out["lookRight"] = lookRight;
  out["playRunAnim"] = playRunAnim_;
}

bool Pets::apply(int index) {
  // An index with no catalog entry, or a pet without a sprite animator, leaves the current look in
  // place and returns false.
  const auto* entry = ctx_.catalogs().pets.animatorLists.at(index);
  auto* anim = spriteAnimator(gameObject());
  if (!entry || !anim) return false;
  anim->setAnimationSet(engine::AnimationSet::standard(entry->runTimeAnimController));
  shownLook_ = entry->runTimeAnimController;
  return true;
}

void Pets::onEnable() {
  auto* master = myMaster_.get();
  auto* pets = master ? master->getComponent<AvatarPets>() : nullptr;
  if (pets && apply(pets->petIndex())) animatorController_ = shownLook_;
  // The master may have travelled while the pet was off. Forgetting the old position makes the
  // first comparison count as standing still.
  hasLastPos_ = false;
}

// With the flag cleared, the first moving frame after the pet is enabled again sets "Run" anew.
void Pets::onDisable() { playRunAnim_ = false; }

void Pets::start() {
  if (lookRight) {
    Vec3 s = gameObject().localScale();
    s.x = 1;
    gameObject().setLocalScale(s);
  }
  AnimationSlideFix();
}

void Pets::AssignController(int toChangeIndex) { apply(toChangeIndex); }

void Pets::SwitchAnimController(int toChangeIndex) {
  if (apply(toChangeIndex)) animatorController_ = shownLook_;
}

// Moving as every client can tell: the master's copy changed place since the last frame.
bool Pets::masterMoving() {
  auto* master = myMaster_.get();
  if (!master) return false;
  const Vec3 now = master->position();
  // The distance is per frame, not per second: at 60 frames a second, a master drifting 0.5 units
  // a second covers about 0.008 a frame and counts as still.
  const bool moved = hasLastPos_ && (now - lastMasterPos_).length() > kPetMovingEpsilon;
  lastMasterPos_ = now;
  hasLastPos_ = true;
  return moved;
}

void Pets::setRun(bool on) {
  playRunAnim_ = on;
  if (auto* anim = spriteAnimator(gameObject())) anim->setBool("Run", on);
}

void Pets::AnimationSlideFix() {
  auto* master = myMaster_.get();
  if (!master) return;
  const auto* avatar = master->getComponent<PlayerControllerNet>();
  const auto* follow = gameObject().getComponent<AIFollow>();
  // masterMoving comes first because it also stores the position for the next frame. Behind the ||
  // it would be skipped while the pet walks, and would later compare with a stale place.
  const bool moving = masterMoving() || (follow && follow->playRun());
  const bool falling = avatar && avatar->seenFalling();
  if (moving && !playRunAnim_) setRun(true);
  // The flag is read after the line above may have set it, so a master who moves while falling
  // still ends the frame with "Run" off.
  if (!moving || (falling && playRunAnim_)) setRun(false);
}

void Pets::update() { AnimationSlideFix(); }

// --- follow movement ------------------------------------------------------------------------------------------

void AIFollow::describe(nlohmann::json& out) const {
  out["speed"] = speed;
  out["stopDistance"] = stopDistance;
  out["playRun"] = playRun_;
}

Vec3 AIFollow::targetPoint() const {
  auto* t = target_.get();
  return t ? t->position() + offset_ : gameObject().position();
}

void AIFollow::update() {
  if (!target_.get()) {
    playRun_ = false;
    return;
  }
  const Vec3 target = targetPoint();
  Vec3 at = gameObject().position();
  const Vec2 to = target.xy() - at.xy();
  const float dist = to.length();
  // Returning here also keeps dist above zero for the division below, given a stop distance that
  // is not negative.
  if (dist <= stopDistance) {
    playRun_ = false;
    return;
  }
  // Never closer than the stop distance: the step ends on its circle at the nearest.
  const float step = std::min(speed * world().clock().deltaTime(), dist - stopDistance);
  // Speed 10, a frame of 0.1 s, distance 3 and stop distance 1 give a step of min(1, 2) = 1, a
  // third of the way to the target.
  const Vec2 next = at.xy() + to * (step / dist);
  gameObject().setPosition({next.x, next.y, at.z});
  playRun_ = true;
  Vec3 s = gameObject().localScale();
  s.x = at.x > target.x ? 1.f : -1.f;
  gameObject().setLocalScale(s);
}

void AIFollow::ResetPosition() { gameObject().setPosition(targetPoint() + Vec3{0, -kPetResetDrop, 0}); }

}  // namespace kop::avatar
