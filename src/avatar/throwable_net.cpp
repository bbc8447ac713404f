// ThrowableNet: aiming the money-bag pass at a fellow robber, and the pass itself.
#include "avatar/throwable_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"

#include <spdlog/spdlog.h>
#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/match_port.h"
#include "avatar/money_bag.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/input.h"
#include "engine/world.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

void ThrowableNet::describe(nlohmann::json& out) const {
  out["_range"] = _range;
  out["hasTarget"] = _target.alive();
  out["lineVisible"] = _lineRenderer.visible;
  out["doneThrow"] = doneThrow;
}

// Null when the avatar has no NetView; update() and SearchTarget() then give up early.
client::ClientContext* ThrowableNet::ctx() const {
  auto* v = gameObject().getComponent<client::NetView>();
  return v ? &v->context() : nullptr;
}

bool ThrowableNet::isMine() const {
  auto* v = gameObject().getComponent<client::NetView>();
  return v && v->isMine();
}

// Zero makes the first update() search at once instead of waiting a full interval.
void ThrowableNet::start() { searchTimer_ = 0; }

// Only the carrier's own client aims, so only there is there a line to show.
void ThrowableNet::onEnable() { _lineRenderer.visible = isMine(); }
void ThrowableNet::onDisable() {
  _lineRenderer.visible = false;
  _target = {};
}

// Looks at distance only, and a robber at exactly `_range` still counts. Whether the one found may
// receive the bag is decided in update().
engine::ObjectHandle ThrowableNet::SearchTarget() const {
  auto* c = ctx();
  if (!c) return {};
  const Vec3 here = gameObject().position();
  for (auto* o : avatarsOf(c->world(), E_Team::ROBBER)) {
    if (o == &gameObject()) continue;
    if ((o->position() - here).length() <= _range) return o->handle();
  }
  return {};
}

void ThrowableNet::update() {
  auto* c = ctx();
  if (!c || !isMine()) return;
  const float dt = c->world().clock().deltaTime();
  searchTimer_ -= dt;
  // Between searches the handle is kept, so the line follows a moving target every frame. The
  // range is tested only here, so a target that walks out of it stays aimed at until the next
  // search.
  if (searchTimer_ <= 0) {
    searchTimer_ = kTargetSearchInterval;
    _target = SearchTarget();
  }
  auto* robber = gameObject().getComponent<RobberNet>();
  auto button = robber ? robber->btnThrow.lock() : nullptr;
  auto* target = _target.get();
  const auto* targetRobber = target ? target->getComponent<RobberNet>() : nullptr;
  const auto* targetCollision = target ? target->getComponent<PlayerCollisionNet>() : nullptr;
  // Tested every frame, because a target can be caught or vanish between two searches. Emptying
  // `_target` also makes ThrowMoneyBag() refuse until a later search finds someone.
  if (!target || (targetRobber && targetRobber->isCaught) || (targetCollision && targetCollision->invulnerable())) {
    _lineRenderer.from = _lineRenderer.to = Vec3{};
    _target = {};
    if (button) button->setInteractable(false);
    return;
  }
  _lineRenderer.from = gameObject().position();
  _lineRenderer.to = target->position();
  if (button) button->setInteractable(true);
  throwDirection = (target->position() - gameObject().position()).normalized();
  if (auto* p = gameObject().getComponent<PlayerControllerNet>())
    if (auto* anchor = p->throwAnchor()) {
      const float want = std::atan2(throwDirection.y, throwDirection.x) * 180.f / 3.14159265f;
      // The remainder gives the shorter way round. With the anchor at 170 and `want` at -170 the
      // difference is -340, which becomes +20.
      float diff = std::remainder(want - anchor->rotation(), 360.f);
      // The turn is capped per frame: at 200 degrees per second and a dt of 0.02 s the step is 4
      // degrees, so those 20 degrees take five frames.
      const float step = speed * dt;
      if (std::fabs(diff) > step) diff = diff > 0 ? step : -step;
      anchor->setRotation(anchor->rotation() + diff);
    }
  if (robber && robber->isCarryMoneyBag && !robber->isCaught && c->world().input().buttonDown("Throw")) ThrowMoneyBag();
}

// Repeats the carrier, owner and target checks because it is public and can be called without
// update(). Each `return false` comes before `doneThrow` is set.
bool ThrowableNet::ThrowMoneyBag() {
  auto* c = ctx();
  auto* robber = gameObject().getComponent<RobberNet>();
  auto* p = gameObject().getComponent<PlayerControllerNet>();
  auto* target = _target.get();
  if (!c || !isMine() || !robber || !p || !target || !robber->isCarryMoneyBag || robber->isCaught) return false;
  Vec3 from = gameObject().position();
  // The bag starts at the anchor's first child when there is one, else at the avatar itself.
  if (auto* anchor = p->throwAnchor())
    if (auto* origin = anchor->child(0)) from = origin->position();
  auto handle = c->instantiate(c->resources().propName(kMoneyBagResource), from);
  auto* bagObj = handle.get();
  auto* bag = bagObj ? bagObj->getComponent<MoneyBag>() : nullptr;
  if (!bag) {
    c->log().warn("pass: the money bag could not be created");
    return false;
  }
  bag->spinPower = spinPower;
  // Launch gets the target's present position, not `throwDirection`, so an anchor still turning
  // affects only where the bag starts.
  bag->Launch(gameObject(), target->position(), p->throwDistance(), p->facingRight());
  c->audio().PlaySound(ui::Sounds::kThrowObject);
  // Read again after Launch, which was handed this avatar: the hide call goes out only if the
  // robber still counts as carrier.
  if (robber->isCarryMoneyBag)
    if (auto* v = gameObject().getComponent<client::NetView>())
      v->rpc(calls::kHideButtonThrow, net::RpcTarget::AllBuffered);
  if (auto* gm = matchPort(*c)) gm->refreshSlots(3);
  doneThrow = true;
  return true;
}

}  // namespace kop::avatar
