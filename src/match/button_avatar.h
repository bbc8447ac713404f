#pragma once
// ButtonAvatar: one place of one side in the in-room lobby. It shows the avatar that fills it (name, head,
// jailed and money-bag marks, rank badge) and, when clicked, an option menu: swap to this side, kick, make
// host, mute or unmute. It also carries the quick-chat bubble and the talking icon of its player.
// The slot is drawn by its UI node (a copy of the lobby's slot template); the lobby's slot list owns it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "avatar/avatar_types.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::match {

// The bot crew's operation (src/bots) behind "Fill with bots"; the slot offers it only where it is registered.
inline constexpr const char* kFillWithBotsOperation = "BotCrew.FillWithBots";

class ButtonAvatar;

// What a slot's buttons ask of the lobby.
class SlotActions {
 public:
  virtual ~SlotActions() = default;
  virtual void closeAllMenus() = 0;
  virtual void swapTo(avatar::E_Team side) = 0;  // the local avatar changes to `side`
  virtual void kick(ButtonAvatar& slot) = 0;
  virtual void makeHost(ButtonAvatar& slot) = 0;
};

class ButtonAvatar {
 public:
  ButtonAvatar(client::ClientContext& ctx, SlotActions& lobby, engine::UiNode& node, avatar::E_Team side, int index);

  // Back to "EMPTY": transparent head and badge, marks hidden, default tint, no player.
  void Reset();

  // The slot's click: opens its option menu (closing every other first), or closes it when open.
  void OpenOptions();
  void CloseOptions();
  void SwapRole();  // the swap button: asks the local avatar to change to this slot's side
  void KickPlayer();
  void FillWithBots();  // the host's "Fill with bots" on an empty slot
  void MakeHost();
  void Mute();
  void Unmute();
  void OnTalking(bool isTalking);
  void ShowQuickchat(const std::string& text);
  void CloseQuickchat();

  engine::UiNode* node() const;
  engine::UiNode* part(const std::string& relative) const;
  std::string nameText() const;  // what the name label shows
  avatar::E_Team side() const { return side_; }
  int index() const { return index_; }

  // The avatar that fills the place; empty when none.
  const engine::ObjectHandle& player() const { return playerGO_; }
  void fill(engine::ObjectHandle avatarObj) { playerGO_ = std::move(avatarObj); }
  // While locked (the start counting down) the slot's menu does not open.
  void lock(bool locked) { disableButton_ = locked; }
  bool locked() const { return disableButton_; }
  bool menuOpen() const { return isOpen_; }
  bool quickchatShown() const { return quickchatOpen_; }

 private:
  engine::ObjectHandle playerGO_;
  bool isOpen_ = false;
  bool disableButton_ = false;
  bool isMuted_ = false;
  bool quickchatOpen_ = false;
  avatar::E_Team side_;
  int index_;
  std::optional<avatar::E_Team> swapTo_;  // the side the swap button offers while the menu is open
  client::ClientContext& ctx_;
  SlotActions& lobby_;
  std::weak_ptr<engine::UiNode> node_;
};

// Slot colours.
inline constexpr std::uint8_t kSlotTint[4] = {255, 255, 225, 255};
inline constexpr std::uint8_t kJailedTint[4] = {255, 35, 35, 255};
inline constexpr std::uint8_t kJailedName[4] = {255, 28, 28, 255};

}  // namespace kop::match
