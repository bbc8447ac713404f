#include "economy/money/money_pack_purchase.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "economy/money/iap_manager.h"
#include "economy/money/money_access.h"
#include "economy/money/money_services.h"
#include "economy/money/pc_store_manager.h"
#include "economy/money/special_offers_manager.h"

namespace kop::money {

const economy::CatalogList<economy::TreasureDetails>* MoneyPackPurchase::goldbarPacks() const {
  auto& services = moneyServices(ctx_);
  return services.usingPcStore() ? &services.pcStorePacks() : nullptr;
}

std::string MoneyPackPurchase::priceLabel(const economy::TreasureDetails& pack) const {
  if (auto* pc = ctx_.controllers().get<PcStoreManager>(); pc && pc->usingPcStore() && pc->indexOf(pack.name) >= 0)
    return pc->priceText(pack.name);
  auto* iap = ctx_.controllers().get<IAPManager>();
  return iap ? iap->priceText(iap->productIdOf(pack.purchaseID)) : std::string();
}

void MoneyPackPurchase::buyWithMoney(const economy::TreasureDetails& pack, bool goldbarPack) {
  // With the PC store in use its items are the goldbar packs, bought through it.
  if (auto* pc = ctx_.controllers().get<PcStoreManager>(); pc && pc->usingPcStore() && goldbarPack) {
    const int index = pc->indexOf(pack.name);
    if (index >= 0) return pc->BuyViaPcStore(static_cast<std::size_t>(index));
  }
  auto* iap = ctx_.controllers().get<IAPManager>();
  // A receipt credits goldbar; a kesh pack for money would have nothing defined to credit, so it is not sold.
  if (!iap || !goldbarPack) {
    ctx_.log().warn("{} is not sold for money here", pack.name);
    return notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
  }
  iap->BuyProduct(iap->productIdOf(pack.purchaseID));
}

void MoneyPackPurchase::buyPackWith(const economy::TreasureDetails& pack, bool, economy::Currency) {
  // Goldbar for goldbar, or any pack for kesh: no grant is defined for these, so nothing is charged.
  ctx_.log().warn("{}: this pack is not sold for that currency", pack.name);
  notice(ctx_, ui::TextKeys::kPURCHASEDFAILED);
}

std::vector<economy::BundleOffer> MoneyPackPurchase::bundles() const {
  std::vector<economy::BundleOffer> out;
  for (const auto& b : moneyServices(ctx_).offerList()) {
    const auto price = economy::bundlePrice(b);
    economy::BundleOffer row;
    row.name = b.Name;
    // A disabled bundle keeps its row (the positions after it stay), hidden and offering nothing.
    row.enabled = b.Enabled;
    if (b.Enabled && price.currency == economy::BundlePrice::Currency::Goldbar) row.goldPrice = price.amount;
    if (b.Enabled && price.currency == economy::BundlePrice::Currency::Kesh) row.keshPrice = price.amount;
    out.push_back(row);
  }
  return out;
}

void MoneyPackPurchase::buyBundle(std::size_t index, economy::Currency currency) {
  auto* offers = ctx_.controllers().get<SpecialOffersManager>();
  // The price button opens the bundle's dialog (contents, refund, price); its confirm button buys. The
  // currency is the bundle's own: a bundle offers one price button at most.
  (void)currency;
  if (offers) offers->OpenConfirm(index);
}

}  // namespace kop::money
