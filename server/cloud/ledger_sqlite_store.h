#pragma once
// The ledger in <data>/ledger.db. Triggers refuse any UPDATE or DELETE of a line, so even a faulty caller
// cannot rewrite the history.
#include <filesystem>
#include <memory>
#include <mutex>

#include "ledger_store.h"

namespace kop::cloud {

class SqliteDb;

class SqliteLedgerStore final : public LedgerStore {
 public:
  explicit SqliteLedgerStore(const std::filesystem::path& file);
  ~SqliteLedgerStore() override;

  bool append(const std::vector<LedgerEntry>& entries) override;
  std::vector<LedgerEntry> list(const std::string& account) override;

 private:
  std::unique_ptr<SqliteDb> db_;
  std::mutex mutex_;
};

}  // namespace kop::cloud
