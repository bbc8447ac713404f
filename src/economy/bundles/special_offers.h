#pragma once
// Special bundles: the records of the offers feed, what a bundle holds, its price button, and the
// purchase as one settled change: everything granted, the price charged and the refund for items already
// owned paid, with one net amount per currency so no change overwrites another.
#include <cstdint>
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"

namespace kop::economy {

struct offers {
  std::string Name;
  bool Enabled = false;
  std::vector<std::string> PoliceCharacters, RobberCharacters, Pets, PoliceQuickchat, RobberQuickchat, Emote;
  std::int32_t GoldAmount = 0;
  std::int32_t KupangAmount = 0;  // kesh granted
  bool UseGoldPrice = false;
  std::int32_t GoldPrice = 0;
  bool UseKupangPrice = false;
  std::int32_t KupangPrice = 0;  // price in kesh
};

struct OffersFeed {
  std::vector<offers> bundles;
  std::vector<std::string> skipped;
  std::string error;  // not empty: no feed at all; keep the last good list
};
OffersFeed parseOffersFeed(const std::string& body);

// One content of a bundle, in the fixed order of its lists. Codes that no catalog entry has are left out.
struct BundleContent {
  ItemKind kind;
  std::string code;
  std::int32_t refundValue = 0;
  bool owned = false;  // owned before the purchase: its refund is paid in kesh
};
std::vector<BundleContent> bundleContents(const offers& bundle, const Catalogs& catalogs, const ItemLists& owned);
// The refund of the contents owned already (each listing counts).
std::int32_t bundleRefund(const std::vector<BundleContent>& contents);

// The one price button a bundle offers: a bundle with both prices or neither cannot be bought.
struct BundlePrice {
  enum class Currency { None, Goldbar, Kesh } currency = Currency::None;
  std::int32_t amount = 0;
};
BundlePrice bundlePrice(const offers& bundle);

struct BundlePurchase {
  enum class Status { Bought, NotEnough, Guest, NotForSale } status = Status::NotForSale;
  std::vector<Grant> grants;  // pop-up order: the items, then goldbar, then kesh
  std::int32_t refund = 0;
  std::int64_t keshChange = 0;  // net: granted + refund - price
  std::int64_t goldbarChange = 0;
};
// Buying `bundle` with `paying` (goldbar or kesh) from the cached balances.
BundlePurchase planBundlePurchase(const offers& bundle, BundlePrice::Currency paying, std::int32_t kesh,
                                  std::int32_t goldbar, const Catalogs& catalogs, const ItemLists& owned, bool guest);

}  // namespace kop::economy
