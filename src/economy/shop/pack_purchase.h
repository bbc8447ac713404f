#pragma once
// The shop's seam to real-money sales and special bundles: the currency-pack tab's money price buttons and
// the bundle tab go through the `PackPurchase` the client registers. Until one is registered the shop uses
// `UnavailablePackPurchase`, whose every purchase ends in the notice "UINOTAVAILABLEHERE".
//
//   class StorePurchases : public economy::PackPurchase { ... };
//   ctx.controllers().registerUnlisted<economy::PackPurchase>(&purchases);   // unregisterInstance when gone
//
// An implementation shows its result the way the shop does: `notificationManager(ctx)`'s ClearItemToDIsplay,
// push, PopupItemReward, then the profile change (`placePurchase`, or the account operations).
#include <string>
#include <vector>

#include "economy/catalogs/shop_catalogs.h"
#include "economy/shop/profile_purchase.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

// One row of the bundle tab.
struct BundleOffer {
  std::string name;
  std::string picture;
  std::int32_t goldPrice = 0;  // 0: not offered in goldbar
  std::int32_t keshPrice = 0;  // 0: not offered in kesh
  bool enabled = true;         // false: the row keeps its place (the positions after it) but is hidden
};

class PackPurchase {
 public:
  virtual ~PackPurchase() = default;
  // The store's label for a pack sold for money ("USD 0.99"); empty while the store has not said.
  virtual std::string priceLabel(const TreasureDetails& pack) const = 0;
  // The confirmation of a money purchase; the implementation shows its own result (reward panel or notice).
  virtual void buyWithMoney(const TreasureDetails& pack, bool goldbarPack) = 0;
  // Packs paid in a currency whose grant this shop does not settle (a goldbar pack for goldbar, any pack
  // for kesh).
  virtual void buyPackWith(const TreasureDetails& pack, bool goldbarPack, Currency currency) = 0;
  virtual std::vector<BundleOffer> bundles() const = 0;
  virtual void buyBundle(std::size_t index, Currency currency) = 0;
  // The goldbar packs sold in place of the catalog's (the PC store's items while it is in use), or nullptr.
  virtual const CatalogList<TreasureDetails>* goldbarPacks() const { return nullptr; }
};

class UnavailablePackPurchase final : public PackPurchase {
 public:
  explicit UnavailablePackPurchase(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string priceLabel(const TreasureDetails&) const override { return {}; }
  void buyWithMoney(const TreasureDetails&, bool) override { refuse(); }
  void buyPackWith(const TreasureDetails&, bool, Currency) override { refuse(); }
  std::vector<BundleOffer> bundles() const override { return {}; }
  void buyBundle(std::size_t, Currency) override { refuse(); }

 private:
  void refuse();
  client::ClientContext& ctx_;
};

}  // namespace kop::economy
