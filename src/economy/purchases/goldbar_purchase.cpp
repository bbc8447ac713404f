/*
 * Takes a store purchase through to its credit and keeps the receipt stored in between. buy()
 * saves the receipt before sending it to the verifier, and settlePending() sends the stored ones
 * again; both go through verify(), which alone decides whether a receipt is dropped or kept. The
 * stored text is read afresh each time, so there is no second copy in memory to keep in step.
 */
#include "economy/purchases/goldbar_purchase.h"

#include <algorithm>
#include <sstream>

namespace kop::economy {

std::vector<std::string> PendingReceipts::all() const {
  std::vector<std::string> out;
  std::istringstream in(load_());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Adding a receipt that already waits changes nothing, so it is not sent twice in one
// settlePending() run. A receipt must hold no line break, because all() splits the text there.
void PendingReceipts::add(const std::string& receipt) {
  auto list = all();
  if (std::find(list.begin(), list.end(), receipt) != list.end()) return;
  list.push_back(receipt);
  std::string text;
  for (const auto& r : list) text += r + "\n";
  save_(text);
}

void PendingReceipts::remove(const std::string& receipt) {
  auto list = all();
  list.erase(std::remove(list.begin(), list.end(), receipt), list.end());
  std::string text;
  for (const auto& r : list) text += r + "\n";
  save_(text);
}

GoldbarPurchase::GoldbarPurchase(platform::StoreService& store, platform::ReceiptVerifier& verifier,
                                 PendingReceipts pending)
    : store_(store), verifier_(verifier), pending_(std::move(pending)) {}

GoldbarPurchase::~GoldbarPurchase() { *alive_ = false; }

bool GoldbarPurchase::buy(const std::string& productId, const std::string& accountId,
                          std::function<void(const PurchaseReport&)> done) {
  if (busy_) return false;
  busy_ = true;
  std::weak_ptr<bool> alive = alive_;
  store_.purchase(productId, accountId, [this, alive, productId, done](const platform::StorePurchase& p) {
    if (alive.expired()) return;
    using S = platform::StorePurchase::Status;
    // A completed purchase without a receipt counts as Failed, since there is nothing to verify.
    if (p.status != S::Completed || p.receipt.empty()) {
      busy_ = false;
      PurchaseReport r;
      r.status = p.status == S::Cancelled ? PurchaseReport::Status::Cancelled : PurchaseReport::Status::Failed;
      r.productId = productId;
      r.reason = p.reason;
      return done(r);
    }
    // Paid: from here on the receipt must outlive anything that goes wrong.
    pending_.add(p.receipt);
    verify(p.receipt, productId, [this, done](const PurchaseReport& r) {
      // Cleared before done() runs, so the callback can start the next purchase. This happens for
      // every verdict, VerifyLater included.
      busy_ = false;
      done(r);
    });
  });
  return true;
}

void GoldbarPurchase::settlePending(std::function<void(const PurchaseReport&)> done) {
  // all() returns a copy, so verify() may remove receipts from the store during the loop. The
  // product ID is empty here and is filled in only by a successful answer.
  for (const auto& receipt : pending_.all()) verify(receipt, {}, done);
}

void GoldbarPurchase::verify(const std::string& receipt, const std::string& productId,
                             std::function<void(const PurchaseReport&)> done) {
  std::weak_ptr<bool> alive = alive_;
  verifier_.verifyReceipt(
      receipt, [this, alive, receipt, productId, done](const platform::CloudResult<platform::ReceiptCredit>& result) {
        // If this object is gone the receipt stays stored, and a later settlePending() sends it
        // again.
        if (alive.expired()) return;
        PurchaseReport r;
        r.productId = productId;
        if (result.ok()) {
          // Already credited receipts are dropped as well: the cloud has settled them, so sending
          // them again would gain nothing.
          pending_.remove(receipt);
          r.status = result.value().alreadyCredited ? PurchaseReport::Status::AlreadyCredited
                                                    : PurchaseReport::Status::Credited;
          r.productId = result.value().productId;
          r.goldbar = result.value().goldbar;
        } else if (result.error().kind == platform::CloudErrorKind::Network || result.error().code == "storage_error" ||
                   result.error().code == "server_error" || result.error().code == "busy" ||
                   result.error().kind == platform::CloudErrorKind::NotSignedIn) {
          // Nothing was decided about the receipt: keep it for the next attempt.
          r.status = PurchaseReport::Status::VerifyLater;
          r.reason = result.error().code.empty() ? result.error().message : result.error().code;
        } else {
          // Any other error is a final verdict on the receipt, so keeping it would only repeat the
          // refusal. A new temporary error code must be added to the condition above, or its
          // receipts are dropped here.
          pending_.remove(receipt);
          r.status = PurchaseReport::Status::Refused;
          r.reason = result.error().code;
        }
        done(r);
      });
}

}  // namespace kop::economy
