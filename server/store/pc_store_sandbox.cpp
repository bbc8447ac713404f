/*
 * Sells a catalog's goldbar products in one synchronous call. pcStorePurchase rebuilds the list
 * with pcStoreItems, finds the item by number and passes its product id to StoreSandbox, whose
 * answer decides the status.
 */
#include "pc_store_sandbox.h"

#include <atomic>
#include <limits>

namespace kop::store {
namespace {

// Order and transaction ids only tell purchases apart; a counter seeded by the clock keeps them distinct
// across restarts of the sandbox.
std::uint64_t nextId(std::int64_t now) {
  static std::atomic<std::uint64_t> counter{0};
  // The counter fills the last three digits: now = 1700000000 with the counter at 7 gives
  // 1700000000007.
  return static_cast<std::uint64_t>(now) * 1000 + (counter.fetch_add(1) % 1000);
}

}  // namespace

std::vector<PcStoreItem> pcStoreItems(const StoreCatalog& catalog) {
  std::vector<PcStoreItem> out;
  for (const auto& p : catalog.products()) {
    if (p.goldbar < 1) continue;
    const auto amount = static_cast<std::uint32_t>(p.goldbar);
    out.push_back({amount, std::to_string(amount) + " Goldbar", "A pack of " + std::to_string(amount) + " goldbar",
                   p.currencyCode + " " + p.price, p.id});
  }
  return out;
}

PcPurchase pcStorePurchase(const StoreCatalog& catalog, const ReceiptSigner& signer, std::uint32_t itemId,
                           const std::string& accountId, PurchaseOutcome outcome, std::int64_t now) {
  using S = PcPurchase::Status;
  for (const auto& item : pcStoreItems(catalog)) {
    if (item.id != itemId) continue;
    // Checked after the item is found, so an unknown item without an account answers UnknownItem.
    if (accountId.empty()) return {S::MissingAccount, 0, 0, {}};
    // Both ids are drawn before the outcome is known, so a refused purchase carries them too.
    PcPurchase out{S::Refused, nextId(now), nextId(now), {}};
    auto answer = StoreSandbox(catalog, signer).purchase(item.productId, accountId, outcome, now);
    if (answer.status == PurchaseAnswer::Status::Completed) {
      out.status = S::Authorized;
      out.receipt = answer.receipt;
    }
    return out;
  }
  return {S::UnknownItem, 0, 0, {}};
}

}  // namespace kop::store
