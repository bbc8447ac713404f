/*
 * Turns contacts with the map's trigger areas into changes on the avatar that touches them. Each
 * handler first resolves the collider with touchingAvatar and does nothing when that gives null.
 * The no-pass area changes the robber's components directly through setPass and so checks
 * ownership itself, while the computer and blackboard handlers hand the contact on to the avatar's
 * own methods.
 */
#include "world/touch_zones.h"

#include <nlohmann/json.hpp>

#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "avatar/throwable_net.h"
#include "engine/ui_node.h"
#include "world/avatar_touch.h"

namespace kop::world {

namespace {
// Button and throw component change together; either may be missing and is then skipped.
void setPass(avatar::RobberNet& robber, bool on) {
  if (auto b = robber.btnThrow.lock()) b->setVisible(on);
  if (auto* t = robber.gameObject().getComponent<avatar::ThrowableNet>()) t->setEnabled(on);
}
}  // namespace

void ForbiddenArea::describe(nlohmann::json& out) const { out["blocked"] = blocked_; }

// A stay rather than an entry: a robber who picks the bag up inside the area loses the pass at once too.
void ForbiddenArea::onTriggerStay(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar || !avatar->isMine()) return;
  auto* robber = avatar->gameObject().getComponent<avatar::RobberNet>();
  if (!robber || !robber->isCarryMoneyBag) return;
  auto b = robber->btnThrow.lock();
  // Staying repeats this call, so an already hidden button ends it here: blocked_ counts hidings
  // of the button rather than calls.
  if (b && !b->visible()) return;
  setPass(*robber, false);
  ++blocked_;
}

void ForbiddenArea::onTriggerExit(engine::Collider& other) {
  auto* avatar = touchingAvatar(other);
  if (!avatar || !avatar->isMine()) return;
  auto* robber = avatar->gameObject().getComponent<avatar::RobberNet>();
  if (!robber || !robber->isCarryMoneyBag) return;
  setPass(*robber, true);
}

void ComputerHologram::onTriggerEnter(engine::Collider& other) {
  if (auto* avatar = touchingAvatar(other)) avatar->ShowHologram(avatar->team());
}

void ComputerHologram::onTriggerExit(engine::Collider& other) {
  if (auto* avatar = touchingAvatar(other)) avatar->HideHologram(avatar->team());
}

void BlackboardProp::onTriggerEnter(engine::Collider& other) {
  if (auto* avatar = touchingAvatar(other)) avatar->ShowInteractButton();
}

void BlackboardProp::onTriggerExit(engine::Collider& other) {
  if (auto* avatar = touchingAvatar(other)) avatar->HideInteractButton();
}

}  // namespace kop::world
