#pragma once
// Who sent the remote call a handler is running for, and the checks handlers make of it. Every client may
// address any call to any object, so a handler whose call has one rightful sender (the object's owner, the
// master client, the player the call names, a player standing next to the avatar) checks it before acting and
// drops a forgery with one log line. A call run by the local client (sender 0) always passes.
//
//   CallSender from(ctx_, view, "PlayerFall");
//   if (!from.allowedIf(from.isOwner() || from.ownsObjectNear(position, kRange), "has nothing near the avatar"))
//     return;
#include <string>
#include <string_view>

#include "avatar/avatar_types.h"
#include "core/vec.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::avatar {

class CallSender {
 public:
  // `view`: the networked object the call was addressed to (nullptr: a local call).
  CallSender(client::ClientContext& ctx, const client::NetView* view, std::string_view call);

  int actor() const { return actor_; }  // 0: run by this client itself
  bool isOwner() const;                 // owns the object the call was addressed to
  bool isMaster() const;                // the master now, or when the server relayed the call (a buffered replay)
  bool isNamed(const std::string& nickname) const;  // the sender's nickname is this one
  bool ownsAvatarOf(E_Team side) const;
  bool ownsObjectMadeFrom(std::string_view resource) const;
  // Owns a networked object (its avatar, a thrown prop...) within `range` of `position` on this client.
  bool ownsObjectNear(const Vec3& position, float range) const;

  // True for a local call or when `ok`; otherwise logs "<call> from actor N, who <who>, ignored".
  bool allowedIf(bool ok, std::string_view who) const;

 private:
  client::ClientContext& ctx_;
  const client::NetView* view_;
  std::string call_;
  int actor_ = 0;
  bool wasMaster_ = false;  // the server relayed the call as the master's
};

}  // namespace kop::avatar
