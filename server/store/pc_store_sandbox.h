#pragma once
// The stand-in for the PC store platform: the goldbar products of the store catalog as item definitions
// (numeric id = the goldbar amount, name, description, price text in the player's currency), and a purchase
// that answers at once with a transaction and an order id and then the authorization notice: authorised with
// a signed receipt, or refused. The receipt is the mobile store's kind, so the cloud credits it the same way.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store_sandbox.h"

namespace kop::store {

struct PcStoreItem {
  std::uint32_t id = 0;  // the goldbar amount
  std::string name;
  std::string description;
  std::string price;  // "USD 0.99"
  std::string productId;
};

struct PcPurchase {
  enum class Status { Authorized, Refused, UnknownItem, MissingAccount } status = Status::Refused;
  std::uint64_t transactionId = 0;
  std::uint64_t orderId = 0;
  std::string receipt;  // Authorized only
};

std::vector<PcStoreItem> pcStoreItems(const StoreCatalog& catalog);

// `outcome` as the tester asks: complete authorises, cancel and fail refuse.
PcPurchase pcStorePurchase(const StoreCatalog& catalog, const ReceiptSigner& signer, std::uint32_t itemId,
                           const std::string& accountId, PurchaseOutcome outcome, std::int64_t now);

}  // namespace kop::store
