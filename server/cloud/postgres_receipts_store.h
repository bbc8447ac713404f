#pragma once
// Spent receipts on PostgreSQL: one `used_receipts` for every cloud process, so a receipt replayed on
// another process finds the first claim and credits nothing.
#include "receipts_store.h"

namespace kop::cloud {

class PostgresPool;

class PostgresReceiptsStore final : public ReceiptsStore {
 public:
  // The pool must have been migrated and outlive the store.
  explicit PostgresReceiptsStore(PostgresPool& pool) : pool_(pool) {}
  ReceiptClaim claim(const std::string& receiptId, const std::string& accountId, const std::string& productId,
                     std::int64_t now) override;
  void markCredited(const std::string& receiptId) override;
  void release(const std::string& receiptId) override;
  std::int64_t pendingCount() override;

 private:
  PostgresPool& pool_;
};

}  // namespace kop::cloud
