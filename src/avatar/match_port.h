#pragma once
// MatchPort: what the avatar asks of the match controller of its scene, and nothing more. The match registers
// its implementation as the context's single MatchPort; the avatar looks it up per context and copes with
// none (an avatar outside a map scene, a test without a match).
#include <string>

#include "avatar/avatar_types.h"
#include "core/vec.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::engine {
class GameObject;
}

namespace kop::avatar {

class MatchPort {
 public:
  virtual ~MatchPort() = default;

  // The match controller's scene view: the avatar's remote calls to the match go through it.
  virtual client::NetView* matchView() const = 0;

  // --- where the match stands
  virtual bool gameStarted() const = 0;
  virtual bool gameEnded() const = 0;
  virtual bool moneyBagTaken() const = 0;
  // The points are final: later end-of-match achievement calls change nothing.
  virtual bool matchSettled() const = 0;
  // Movement input is ignored while a match screen covers the controls.
  virtual bool uiMode() const = 0;
  virtual Vec3 jailPoint() const = 0;
  // The side's hologram object of the scene; nullptr when the scene has none.
  virtual engine::GameObject* hologram(E_Team side) const = 0;

  // --- the lobby
  virtual void refreshSlots(float delay) = 0;
  virtual void closeSlotMenus() = 0;
  virtual void takeSide(E_Team side) = 0;
  virtual void leaveRoom() = 0;
  virtual void requestRestartFromMaster() = 0;
  // The master client's own avatar announces itself (the enter line) and arms the lone-host time-out.
  virtual void announceMasterAvatar(const std::string& nickname) = 0;
  // The owner's avatar has started: the lobby's wait for it is over.
  virtual void ownAvatarStarted() = 0;
  // The master client tells whether it is alone in the room (the lone-host time-out runs while it is).
  virtual void setHostAlone(bool alone) = 0;

  // --- the match rules
  // Every client checks whether all robbers are caught, `delay` seconds after this client's catch.
  virtual void checkCaughtCountAfter(float delay) = 0;
  // Pays the local player's points of the match (kesh and kupang alike); false when the scene has no
  // profile writer to pay them to.
  virtual bool payLocalPlayer(int amount) = 0;
};

// The context's match, or nullptr.
MatchPort* matchPort(client::ClientContext& ctx);

}  // namespace kop::avatar
