#pragma once
// The stand-in for the platform stores: it sells the catalog's products and ends each purchase the way
// the tester asks (completed with a signed receipt, cancelled by the buyer, or failed in the store).
// No money moves; what matters downstream is that only a completed purchase yields a receipt.
#include <cstdint>
#include <optional>
#include <string>

#include "receipt_signer.h"
#include "store_catalog.h"

namespace kop::store {

enum class PurchaseOutcome { Complete, Cancel, Fail };
// "complete", "cancel", "fail"; nullopt for anything else.
std::optional<PurchaseOutcome> parseOutcome(const std::string& text);

struct PurchaseAnswer {
  enum class Status { Completed, Cancelled, Failed, UnknownProduct, MissingAccount } status;
  std::string receipt;  // Completed only
  std::string reason;   // Failed: what the store reports
};

class StoreSandbox {
 public:
  StoreSandbox(const StoreCatalog& catalog, const ReceiptSigner& signer) : catalog_(catalog), signer_(signer) {}
  PurchaseAnswer purchase(const std::string& productId, const std::string& accountId, PurchaseOutcome outcome,
                          std::int64_t now) const;

 private:
  const StoreCatalog& catalog_;
  const ReceiptSigner& signer_;
};

}  // namespace kop::store
