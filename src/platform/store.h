#pragma once
// The store that sells goldbar for real money (the phone's in-app purchase service, the PC store), and
// the cloud's check of its receipts. The store only takes the money and hands back a receipt; goldbar is
// credited by the cloud once it has verified that receipt, never on the client's word.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/cloud.h"

namespace kop::platform {

struct StoreProduct {
  std::string id;
  std::string currencyCode;  // ISO code, "USD"
  std::string price;         // localised price, "0.99"
};

struct StorePurchase {
  enum class Status { Completed, Cancelled, Failed } status = Status::Failed;
  std::string productId;
  std::string receipt;  // Completed only: the store's signed proof
  std::string reason;   // Cancelled / Failed: what the store says
};

class StoreService {
 public:
  virtual ~StoreService() = default;
  // Fetches the product list; `done(error)` with an empty error on success.
  virtual void loadProducts(std::function<void(const std::string& error)> done) = 0;
  // A product of the loaded list, or nullopt (not loaded yet, or not sold).
  virtual std::optional<StoreProduct> product(const std::string& id) const = 0;
  // Buys one product for the signed-in account; the answer comes from poll().
  virtual void purchase(const std::string& productId, const std::string& accountId,
                        std::function<void(const StorePurchase&)> done) = 0;
  virtual std::size_t poll() = 0;
};

struct ReceiptCredit {
  bool alreadyCredited = false;  // settled before (an answer that was lost): nothing is credited again
  std::string productId;
  std::int32_t goldbar = 0;
};

// The cloud's receipt check, for the signed-in account. Errors: Network (no answer: try again later;
// the receipt stays good), or the service's refusal (code "invalid_receipt", "receipt_used",
// "receipt_account_mismatch", "unknown_product"): the receipt will never credit anything.
class ReceiptVerifier {
 public:
  virtual ~ReceiptVerifier() = default;
  virtual void verifyReceipt(const std::string& receipt, CloudCallback<ReceiptCredit> done) = 0;
};

}  // namespace kop::platform
