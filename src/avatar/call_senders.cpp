/*
 * Records the sender of a remote call once, then tests it against the room's master, the player
 * list or the networked objects. The tests only compare actor numbers and give no special place to
 * a local call; that exception is made in allowedIf, so a handler has to pass its test result
 * through there to get the final answer.
 */
#include "avatar/call_senders.h"

#include <spdlog/spdlog.h>

#include "avatar/avatar_side.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/game_object.h"

namespace kop::avatar {

// A null view gives actor 0, which allowedIf lets through as a local call.
CallSender::CallSender(client::ClientContext& ctx, const client::NetView* view, std::string_view call)
    : ctx_(ctx),
      view_(view),
      call_(call),
      actor_(view ? view->rpcSender() : 0),
      wasMaster_(view && view->rpcSenderWasMaster()) {}

bool CallSender::isOwner() const { return view_ && actor_ == view_->ownerActor(); }

// The master when the call was relayed, or now: a buffered call replayed to a late joiner was sent by the
// master of its time, who may have handed over since.
bool CallSender::isMaster() const { return actor_ == ctx_.net().masterActor() || wasMaster_; }

// A sender missing from the player list matches no nickname.
bool CallSender::isNamed(const std::string& nickname) const {
  for (const auto& p : ctx_.net().players())
    if (p.actorNumber == actor_) return p.nickname == nickname;
  return false;
}

bool CallSender::ownsAvatarOf(E_Team side) const {
  for (const auto* v : ctx_.networkedViews())
    if (v->ownerActor() == actor_ && isOnSide(v->gameObject(), side)) return true;
  return false;
}

bool CallSender::ownsObjectMadeFrom(std::string_view resource) const {
  for (const auto* v : ctx_.networkedViews())
    if (v->ownerActor() == actor_ && v->resource() == resource) return true;
  return false;
}

// Only x and y count; a difference in z is ignored. Squares are compared, so no root is needed,
// and the edge is included: an offset of (3, 4) with range 5 gives 25 <= 25 and passes.
bool CallSender::ownsObjectNear(const Vec3& position, float range) const {
  for (const auto* v : ctx_.networkedViews()) {
    if (v->ownerActor() != actor_) continue;
    const Vec3 d = v->gameObject().position() - position;
    if (d.x * d.x + d.y * d.y <= range * range) return true;
  }
  return false;
}

// The caller has already worked out `ok`, so for a local call its value does not matter.
bool CallSender::allowedIf(bool ok, std::string_view who) const {
  if (actor_ == 0 || ok) return true;
  ctx_.log().warn("{} from actor {}, who {}, ignored", call_, actor_, who);
  return false;
}

}  // namespace kop::avatar
