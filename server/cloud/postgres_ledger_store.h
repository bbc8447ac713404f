#pragma once
// The currency ledger on PostgreSQL, beside the profiles it follows. A trigger refuses any UPDATE, DELETE
// or TRUNCATE, as in the SQLite file.
#include "ledger_store.h"

namespace kop::cloud {

class PostgresPool;

class PostgresLedgerStore final : public LedgerStore {
 public:
  // The pool must have been migrated and outlive the store.
  explicit PostgresLedgerStore(PostgresPool& pool) : pool_(pool) {}
  bool append(const std::vector<LedgerEntry>& entries) override;
  std::vector<LedgerEntry> list(const std::string& account) override;

 private:
  PostgresPool& pool_;
};

}  // namespace kop::cloud
