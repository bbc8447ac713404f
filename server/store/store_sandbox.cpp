/*
 * Decides how a simulated purchase ends: the product and the account are checked first, whatever
 * outcome was asked for, and only then is the outcome applied. Only the completed path reaches the
 * signer, so the other answers carry an empty receipt.
 */
#include "store_sandbox.h"

namespace kop::store {

std::optional<PurchaseOutcome> parseOutcome(const std::string& text) {
  if (text == "complete") return PurchaseOutcome::Complete;
  if (text == "cancel") return PurchaseOutcome::Cancel;
  if (text == "fail") return PurchaseOutcome::Fail;
  return std::nullopt;
}

PurchaseAnswer StoreSandbox::purchase(const std::string& productId, const std::string& accountId,
                                      PurchaseOutcome outcome, std::int64_t now) const {
  using S = PurchaseAnswer::Status;
  if (!catalog_.find(productId)) return {S::UnknownProduct, {}, {}};
  if (accountId.empty()) return {S::MissingAccount, {}, {}};
  switch (outcome) {
    case PurchaseOutcome::Cancel:
      return {S::Cancelled, {}, "cancelled by the buyer"};
    case PurchaseOutcome::Fail:
      return {S::Failed, {}, "payment declined"};
    case PurchaseOutcome::Complete:
      break;
  }
  // Each completed call draws a new id, so repeating a purchase gives a distinct receipt.
  return {S::Completed, signer_.sign(Receipt{newReceiptId(), productId, accountId, now}), {}};
}

}  // namespace kop::store
