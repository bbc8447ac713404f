/*
 * Carries a bundle from feed text to a planned purchase. parseOffersFeed produces the records,
 * bundleContents resolves their codes against the catalogs and owned lists, and planBundlePurchase
 * combines those contents with the price and the balances. The plan is only a description:
 * balances come in as values and nothing here changes a profile, so the caller has to apply the
 * grants and the net changes.
 */
#include "economy/bundles/special_offers.h"

#include "economy/redeem/feed_records.h"

namespace kop::economy {

OffersFeed parseOffersFeed(const std::string& body) {
  OffersFeed out;
  auto parsed = feed::parseArray(body);
  // A body that cannot be parsed gives an error and no bundles, which a caller can tell apart from
  // a valid empty array.
  if (!parsed.error.empty()) {
    out.error = parsed.error;
    return out;
  }
  std::size_t position = 0;
  for (const auto& e : parsed.array) {
    offers b;
    // The chain stops at the first field that fails, leaving `b` partly filled. That does no harm
    // because `b` is stored only when the whole chain succeeds.
    const bool ok = e.is_object() && feed::text(e, "Name", b.Name) && feed::flag(e, "Enabled", b.Enabled) &&
                    feed::codes(e, "PoliceCharacters", b.PoliceCharacters) &&
                    feed::codes(e, "RobberCharacters", b.RobberCharacters) && feed::codes(e, "Pets", b.Pets) &&
                    feed::codes(e, "PoliceQuickchat", b.PoliceQuickchat) &&
                    feed::codes(e, "RobberQuickchat", b.RobberQuickchat) && feed::codes(e, "Emote", b.Emote) &&
                    feed::integer(e, "GoldAmount", b.GoldAmount) && feed::integer(e, "KupangAmount", b.KupangAmount) &&
                    feed::flag(e, "UseGoldPrice", b.UseGoldPrice) && feed::integer(e, "GoldPrice", b.GoldPrice) &&
                    feed::flag(e, "UseKupangPrice", b.UseKupangPrice) &&
                    feed::integer(e, "KupangPrice", b.KupangPrice) && b.GoldPrice >= 0 && b.KupangPrice >= 0 &&
                    b.GoldAmount >= 0 && b.KupangAmount >= 0;
    if (ok) {
      out.bundles.push_back(std::move(b));
    } else {
      // A bundle that cannot be read still holds its place, hidden, so the positions after it stay put.
      out.bundles.push_back(offers{});
      // Positions count from 0 and include unreadable bundles, so the number matches both the feed
      // array and `bundles`.
      out.skipped.push_back("bundle " + std::to_string(position) +
                            " has a member of the wrong type or a negative amount");
    }
    ++position;
  }
  return out;
}

std::vector<BundleContent> bundleContents(const offers& b, const Catalogs& catalogs, const ItemLists& owned) {
  std::vector<BundleContent> out;
  const std::pair<ItemKind, const std::vector<std::string>*> lists[] = {{ItemKind::PoliceChar, &b.PoliceCharacters},
                                                                        {ItemKind::RobberChar, &b.RobberCharacters},
                                                                        {ItemKind::Pet, &b.Pets},
                                                                        {ItemKind::PoliceQuickchat, &b.PoliceQuickchat},
                                                                        {ItemKind::RobberQuickchat, &b.RobberQuickchat},
                                                                        {ItemKind::Emote, &b.Emote}};
  // The order of this table is the order of rows, cards and grants. A code listed twice yields two
  // contents, each with its own refund value and owned flag.
  for (const auto& [kind, codes] : lists)
    for (const auto& code : *codes)
      if (const Prices* entry = findItem(catalogs, kind, code))
        out.push_back({kind, code, entry->refundValue, owned.contains(kind, code)});
  return out;
}

std::int32_t bundleRefund(const std::vector<BundleContent>& contents) {
  std::int32_t refund = 0;
  for (const auto& c : contents)
    if (c.owned && c.refundValue > 0) refund = saturatingAdd(refund, c.refundValue);
  return refund;
}

BundlePrice bundlePrice(const offers& b) {
  // Equal flags mean both prices or neither. The blank record that stands in for an unreadable
  // bundle has both flags false, so it has no price and cannot be bought.
  if (b.UseGoldPrice == b.UseKupangPrice) return {};
  if (b.UseGoldPrice) return {BundlePrice::Currency::Goldbar, b.GoldPrice};
  return {BundlePrice::Currency::Kesh, b.KupangPrice};
}

BundlePurchase planBundlePurchase(const offers& b, BundlePrice::Currency paying, std::int32_t kesh,
                                  std::int32_t goldbar, const Catalogs& catalogs, const ItemLists& owned, bool guest) {
  BundlePurchase out;
  if (guest) {
    out.status = BundlePurchase::Status::Guest;
    return out;
  }
  // Only the currency the bundle is priced in buys it: a bundle offered for neither (or both) is not for sale,
  // rather than given away without charge.
  const auto price = bundlePrice(b);
  // `out` still has its initial status, NotForSale, when this returns.
  if (price.currency == BundlePrice::Currency::None || price.currency != paying) return out;
  const std::int32_t balance = paying == BundlePrice::Currency::Goldbar ? goldbar : kesh;
  // The price must be covered by the balance alone, before any refund or granted amount counts.
  // With 250 kesh, a price of 300 and a refund of 100, the answer is NotEnough. A balance equal to
  // the price is enough.
  if (balance < price.amount) {
    out.status = BundlePurchase::Status::NotEnough;
    return out;
  }
  const auto contents = bundleContents(b, catalogs, owned);
  for (const auto& c : contents) out.grants.push_back(Grant::item(c.kind, c.code));
  if (b.GoldAmount > 0) out.grants.push_back(Grant::goldbar(b.GoldAmount));
  if (b.KupangAmount > 0) out.grants.push_back(Grant::kesh(b.KupangAmount));
  out.refund = bundleRefund(contents);
  out.goldbarChange = static_cast<std::int64_t>(b.GoldAmount);
  // Refunds are paid in kesh even when the bundle is bought with goldbar. For 500 kesh granted, a
  // refund of 100 and a price of 300 kesh, the net is 500 + 100 - 300 = 300. The 64-bit type keeps
  // a large grant plus refund from overflowing.
  out.keshChange = static_cast<std::int64_t>(b.KupangAmount) + out.refund;
  (paying == BundlePrice::Currency::Goldbar ? out.goldbarChange : out.keshChange) -= price.amount;
  out.status = BundlePurchase::Status::Bought;
  return out;
}

}  // namespace kop::economy
