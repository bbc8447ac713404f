#pragma once
// A real-money goldbar purchase from the store's answer to the credit: the receipt is kept (in the
// client's preferences, through `PendingReceipts`) from the moment the store hands it over until the
// cloud has settled it, so a crash, a lost answer or a stopped cloud never loses a purchase that was
// paid for; it is sent again at the next sign-in and the cloud credits it once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/store.h"

namespace kop::economy {

// Where receipts wait for the cloud, one per line of a stored text.
class PendingReceipts {
 public:
  using Load = std::function<std::string()>;
  using Save = std::function<void(const std::string&)>;
  PendingReceipts(Load load, Save save) : load_(std::move(load)), save_(std::move(save)) {}
  std::vector<std::string> all() const;
  void add(const std::string& receipt);
  void remove(const std::string& receipt);

 private:
  Load load_;
  Save save_;
};

struct PurchaseReport {
  enum class Status {
    Credited,         // verified now: show the goldbar card, reload the profile
    AlreadyCredited,  // settled earlier: reload the profile, nothing new to show
    Cancelled,        // the buyer stopped it: nothing happened
    Failed,           // the store failed it: nothing was paid
    Refused,          // the cloud refused the receipt: it will never credit
    VerifyLater,      // paid, the cloud did not answer: the receipt waits and is sent again
  } status = Status::Failed;
  std::string productId;
  std::int32_t goldbar = 0;
  std::string reason;
};

class GoldbarPurchase {
 public:
  GoldbarPurchase(platform::StoreService& store, platform::ReceiptVerifier& verifier, PendingReceipts pending);
  ~GoldbarPurchase();

  // One purchase at a time; false (and nothing sent) while one is under way.
  bool buy(const std::string& productId, const std::string& accountId, std::function<void(const PurchaseReport&)> done);
  bool busy() const { return busy_; }
  // Sends every waiting receipt again (after sign-in); each settles through `done`.
  void settlePending(std::function<void(const PurchaseReport&)> done);
  std::size_t pendingCount() const { return pending_.all().size(); }

 private:
  void verify(const std::string& receipt, const std::string& productId,
              std::function<void(const PurchaseReport&)> done);

  platform::StoreService& store_;
  platform::ReceiptVerifier& verifier_;
  PendingReceipts pending_;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::economy
