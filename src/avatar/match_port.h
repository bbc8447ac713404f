#pragma once
// MatchPort: what the avatar asks of the match controller of its scene, and nothing more. The match registers
// its implementation as the context's single MatchPort; the avatar looks it up per context and copes with
// none (an avatar outside a map scene, a test without a match).
#include <string>

#include "avatar/avatar_types.h"
#include "core/vec.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class GameObject;
}

namespace kop::avatar {

class MatchPort {
 public:
  virtual ~MatchPort() = default;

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

  // --- what happened, for the match to tell every client (it sends its own remote calls)
  virtual void bagPickedUp(const std::string& robberName) = 0;  // the pickup line and the carrier's slot mark
  virtual void bagPassed() = 0;                                 // a pass left the carrier: the clock waits
  virtual void carryStarted() = 0;                              // the shared hold clock runs
  virtual void carryStopped() = 0;                              // the carrier dropped the bag: the clock waits
  virtual void carrierCaught() = 0;                             // the bag is free to be taken again
  virtual void robberJailed() = 0;                              // a fresh bag if none is left, free to be taken
  virtual void bagLost() = 0;                                   // the master puts out a fresh bag if none is left
  virtual void robberCaught(const std::string& officerName, const std::string& robberName) = 0;
  virtual void robberRescued(const std::string& robberName, const std::string& saviourName) = 0;
  virtual void robberPickedLock(const std::string& robberName) = 0;
  // Every client checks whether all robbers are caught, `delay` seconds after this client's catch.
  virtual void checkCaughtCountAfter(float delay) = 0;
  // Pays the local player's points of the match (kesh and kupang alike); false when the scene has no
  // profile writer to pay them to.
  virtual bool payLocalPlayer(int amount) = 0;
};

// The context's match, or nullptr.
MatchPort* matchPort(client::ClientContext& ctx);

}  // namespace kop::avatar
