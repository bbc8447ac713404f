#pragma once
// ChikyBank: the piggy-bank screen of the main menu (panel "CanvasRoot/SafeAreaUI/P_ChikyBank"). It draws
// the five money slots and the chest from the profile's kupang and claim counter, claims the next slot
// (100 kupang) or the opened chest, deals up to four reward cards per claim that release items for
// purchase, and pays the refund of duplicate cards into kesh and kupang when collected. Guests are refused.
#include <memory>
#include <string>
#include <vector>

#include "economy/money/money_access.h"
#include "economy/piggy_bank/piggy_bank_rules.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class ChikyBank : public engine::Component {
 public:
  explicit ChikyBank(client::ClientContext& ctx);
  ~ChikyBank() override;

  std::string_view typeName() const override { return "ChikyBank"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void Open();
  void Close();
  void RefreshSlots(bool disturb);
  void MoneySlotClaim();
  void ChestStandardSlotClaim();
  void SendStoreToDB();

  int openSlot = 0;
  std::int32_t balance = 0;
  std::int32_t storeAmount = 0;  // refunds of duplicate cards not paid out yet
  // The card draws; a fresh seed per client unless the deployment setting "piggyBankSeed" fixes one.
  std::unique_ptr<economy::RandomSource> random;

  struct DealtCard {
    economy::RewardCardDraw draw;
    economy::CardVerdict verdict;
  };
  const std::vector<DealtCard>& cards() const { return cards_; }

 private:
  void deal(ProfileChange& change);
  void showCards();
  void draw(const economy::PiggyView& view);

  client::ClientContext& ctx_;
  std::vector<DealtCard> cards_;
  std::vector<std::optional<economy::SlotLook>> looks_;
  bool chestButton_ = false;
  bool registered_ = false;
};

}  // namespace kop::money
