#pragma once
// Which store receipts have been spent, and by whom. A receipt id is claimed once, for one account,
// before anything is credited; a second claim of the same id is told who holds it, so a replay credits
// nothing and a client that lost the first answer learns its purchase was already settled.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kop::cloud {

class SqliteDb;

enum class ReceiptClaim {
  Claimed,           // first use: the caller credits, then calls markCredited
  CreditedToCaller,  // this account was credited for it before
  PendingForCaller,  // claimed by this account, credit not confirmed (a crash in between): an operator checks
  HeldByOther,       // another account spent it
};

class ReceiptsStore {
 public:
  virtual ~ReceiptsStore() = default;
  // Thread-safe; the claim is durable before it returns. Throws std::runtime_error on storage failure.
  virtual ReceiptClaim claim(const std::string& receiptId, const std::string& accountId, const std::string& productId,
                             std::int64_t now) = 0;
  virtual void markCredited(const std::string& receiptId) = 0;
  // Undoes a claim whose credit could not be stored, so the purchase can be settled later.
  virtual void release(const std::string& receiptId) = 0;
  // Receipts claimed whose credit was never confirmed (logged at start for the operator).
  virtual std::int64_t pendingCount() = 0;
};

// Table `used_receipts` in its own SQLite file (migrations/sqlite-receipts).
class SqliteReceiptsStore final : public ReceiptsStore {
 public:
  explicit SqliteReceiptsStore(const std::filesystem::path& file);
  ~SqliteReceiptsStore() override;
  ReceiptClaim claim(const std::string& receiptId, const std::string& accountId, const std::string& productId,
                     std::int64_t now) override;
  void markCredited(const std::string& receiptId) override;
  void release(const std::string& receiptId) override;
  std::int64_t pendingCount() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace kop::cloud
