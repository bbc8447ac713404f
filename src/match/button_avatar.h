#pragma once
// ButtonAvatar: one place of one side in the in-room lobby. It shows the avatar that fills it (name, head,
// jailed and money-bag marks, rank badge) and, when clicked, an option menu: swap to this side, kick, make
// host, mute or unmute. It also carries the quick-chat bubble and the talking icon of its player.
// The slot is drawn by its UI node (a copy of the lobby's slot template); the match controller owns it.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::match {

class GameManager;

class ButtonAvatar {
 public:
  ButtonAvatar(client::ClientContext& ctx, GameManager& gm, engine::UiNode& node, bool robberOwn, int index);

  // Back to "EMPTY": transparent head and badge, marks hidden, default tint, no player.
  void Reset(engine::ObjectHandle localPlayer);

  // The slot's click: opens its option menu (closing every other first), or closes it when open.
  void OpenOptions();
  void CloseOptions();
  void SwapRole();  // the swap button: asks the local avatar to change to this slot's side
  void KickPlayer();
  void MakeHost();
  void Mute();
  void Unmute();
  void OnTalking(bool isTalking);
  void ShowQuickchat(const std::string& text);
  void CloseQuickchat();

  engine::UiNode* node() const;
  engine::UiNode* part(const std::string& relative) const;
  std::string nameText() const;  // what the name label shows
  std::string side() const { return robberOwn ? "Robber" : "Police"; }

  bool robberOwn;
  int index;
  engine::ObjectHandle playerGO;     // the avatar that fills the place, empty when none
  engine::ObjectHandle weControlGO;  // the local avatar
  bool isOpen = false;
  bool disableButton = false;
  bool isMuted = false;
  bool quickchatOpen = false;
  std::string swapTo;  // the side the swap button offers while the menu is open

 private:
  client::ClientContext& ctx_;
  GameManager& gm_;
  std::weak_ptr<engine::UiNode> node_;
};

// Slot colours.
inline constexpr std::uint8_t kSlotTint[4] = {255, 255, 225, 255};
inline constexpr std::uint8_t kJailedTint[4] = {255, 35, 35, 255};
inline constexpr std::uint8_t kJailedName[4] = {255, 28, 28, 255};

}  // namespace kop::match
