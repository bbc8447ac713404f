#pragma once
// WheelEmoteChat: the match scene's emote and quick-chat wheels (content/ui/wheel.json,
// `CanvasRoot/SafeAreaUI/P_Wheel`): a quick-chat wheel and an emote wheel opened by their toggles on touch
// screens, and one combined PC wheel that opens while its key is held and fires the slot under the mouse when
// released. Slots come from the loadouts in play (`InteractionManager`). A phrase shows in the sender's bubble
// on every client and on the sender's lobby slot for the team-mates only; every use starts a 3 s cooldown.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::comms {

inline constexpr const char* kWheelPanel = "CanvasRoot/SafeAreaUI/P_Wheel";

enum class wheelType { NONE = 0, QUICKCHAT = 1, EMOTE = 2 };

class WheelEmoteChat : public engine::Component {
 public:
  explicit WheelEmoteChat(client::ClientContext& ctx) : ctx_(ctx) {}
  ~WheelEmoteChat() override;

  std::string_view typeName() const override { return "WheelEmoteChat"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  // Fills the slots from the loadouts for `team` ("Police" or "Robber"); called at each spawn.
  void GetSetSlot(const std::string& team);
  void PopupQuickChat(int slot);  // 1-based
  void PopupEmote(int slot);      // 1-based
  void ShowHideQuickchat();
  void ShowHideEmote();
  void ShowPCWheel();
  void HidePCWheel();
  void HoverEnter(wheelType type, int slot);
  void HoverExit();
  void Cooldown();
  void setPcWheelButtonInteractable(bool on);

  engine::ObjectHandle currentPlayer;
  float pressCooldown = 3.0f;
  float pressTimer = 0.0f;
  bool isCooldown = false;
  int currentWheelIndex = 0;
  wheelType currentWheelType = wheelType::NONE;

 private:
  engine::UiNode* node(const std::string& rel) const;
  void setSlotsInteractable(bool on);
  void sendToTeamSlots(const std::string& team, const std::string& text);
  client::ClientContext& ctx_;
  bool registered_ = false;
  bool pcWheelOpen_ = false;
  int sent_ = 0;  // bubbles sent from this client, for snapshots
};

// The wheel and its layout in a map scene, wired to the side choice; the bubble on every avatar.
void setUpWheelMapScene(client::ClientContext& ctx);
void registerWheelContent(client::ClientContext& ctx);

}  // namespace kop::comms
