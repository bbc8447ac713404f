#pragma once
// NotificationManager: the reward queue and the items-received panel, and the way to the one-line notices
// and titled boxes. One per client, kept for the client's life. Producers (shop, bundles, top-ups, redeem
// codes) follow one protocol: empty the queue, push one record per thing received in the order the cards
// should appear, show the panel, and only then change the profile.
//
//   auto& rewards = economy::notificationManager(ctx);
//   rewards.ClearItemToDIsplay();
//   rewards.push(ItemReceivedDetails::item(ItemType::POLICECHAR, "POL02"));
//   rewards.push(ItemReceivedDetails::amount(ItemType::GOLD, 100));
//   rewards.PopupItemReward();
//   rewards.PopupNotification(ctx.text().text(ui::TextKeys::kNOTENOUGHKUPANG));
#include <string>
#include <vector>

#include "economy/rewards/item_received.h"
#include "economy/rewards/reward_card.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

// Where the panel lives: the main menu's safe area (content/ui/rewards.json).
inline constexpr const char* kItemReceivedPanel = "CanvasRoot/SafeAreaUI/P_ItemReceived";

class NotificationManager : public engine::Component {
 public:
  explicit NotificationManager(client::ClientContext& ctx) : ctx_(ctx) {}
  ~NotificationManager() override;

  std::string_view typeName() const override { return "NotificationManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  // A one-line notice and a titled box; the texts are already localised.
  void PopupNotification(const std::string& textDisplay);
  void PopupBoxNotification(const std::string& title, const std::string& content);

  // Empties the queue and the panel's cards.
  void ClearItemToDIsplay();
  void push(ItemReceivedDetails record) { itemToDisplay.push_back(std::move(record)); }
  // Shows the panel with one card per queued record. The queue stays as it is: the next producer empties it.
  // Returns false when this scene has no panel (nothing shown, the queue untouched).
  bool PopupItemReward();
  void CloseItemReward();
  bool panelShown() const;

  std::vector<ItemReceivedDetails> itemToDisplay;  // the reward queue
  CardIcons icons;

 private:
  void clearCards();
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The client's reward pop-ups, created (and kept across scene loads) on first use.
NotificationManager& notificationManager(client::ClientContext& ctx);

// Adds the items-received panel to the menu scene (a headless client builds it from the same layout).
void setUpRewardsMenuScene(client::ClientContext& ctx);

}  // namespace kop::economy
