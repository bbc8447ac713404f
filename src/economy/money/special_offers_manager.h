#pragma once
// SpecialOffersManager: the special bundles of the offers feed (downloaded once at start) and their
// purchase: every content granted, the price charged and the refund for owned contents paid, with one
// net change per currency so no currency write overwrites another. Nothing records a purchase, so a bundle
// can be bought again.
#include <string>
#include <vector>

#include "economy/bundles/bundle_cards.h"
#include "economy/bundles/special_offers.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class SpecialOffersManager : public engine::Component {
 public:
  explicit SpecialOffersManager(client::ClientContext& ctx);
  ~SpecialOffersManager() override;

  std::string_view typeName() const override { return "SpecialOffersManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  const std::vector<economy::offers>& OfferList() const;
  // The bundle dialog's figures: contents in order and the refund for those owned.
  std::vector<economy::BundleContent> contents(std::size_t index) const;
  // Buys bundle `index` paying in "goldbar" or "kesh"; false when nothing changed.
  bool Buy(std::size_t index, const std::string& currency);

  // The bundle dialog: its contents, the refund for those owned, the price line and its one confirm button.
  void UpdateConfirmSpecial(std::size_t index);
  void OpenConfirm(std::size_t index);
  void DeductGoldbar();
  void DeductKesh();
  void CloseConfirm();
  // The preview, one card per content at a time.
  void OpenBundlePreview(std::size_t index);
  void NextCard();
  void PrevCard();
  void ClosePreview();

 private:
  void showRefund(std::int32_t refund);
  void showCard();
  void describeDialogs(nlohmann::json& out) const;
  client::ClientContext& ctx_;
  std::string lastResult_ = "none";
  std::vector<economy::Grant> lastGrants_;
  std::int32_t lastRefund_ = 0;
  std::size_t currentBtnIndex_ = 0;
  std::vector<economy::BundleRow> rows_;
  std::int32_t dialogRefund_ = 0;
  std::vector<economy::BundleCard> cards_;
  std::size_t previewIndex_ = 0, cardIndex_ = 0;
  bool registered_ = false;
};

}  // namespace kop::money
