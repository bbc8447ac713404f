#pragma once
// The shop's currency-pack and bundle tabs, served by the money features: goldbar packs are sold through
// the store (the cloud credits them once it has verified the receipt), bundles come from the offers feed.
// Registered in the menu scene as the context's `economy::PackPurchase`.
#include "economy/shop/pack_purchase.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class MoneyPackPurchase final : public economy::PackPurchase {
 public:
  explicit MoneyPackPurchase(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string priceLabel(const economy::TreasureDetails& pack) const override;
  void buyWithMoney(const economy::TreasureDetails& pack, bool goldbarPack) override;
  void buyPackWith(const economy::TreasureDetails& pack, bool goldbarPack, economy::Currency currency) override;
  std::vector<economy::BundleOffer> bundles() const override;
  void buyBundle(std::size_t index, economy::Currency currency) override;
  const economy::CatalogList<economy::TreasureDetails>* goldbarPacks() const override;

 private:
  client::ClientContext& ctx_;
};

}  // namespace kop::money
