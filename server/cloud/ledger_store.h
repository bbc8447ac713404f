#pragma once
// The currency ledger: one line per change of a currency key of a profile record, kept for operators. It is
// append-only: a store offers no way to change or remove a line.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::cloud {

struct LedgerEntry {
  std::string account;
  std::string key;
  nlohmann::json oldValue;  // null when the key was absent
  nlohmann::json newValue;
  std::int64_t at = 0;  // seconds since the Unix epoch
  std::string reason;   // what the client said the change was for ("" when it said nothing)
};

class LedgerStore {
 public:
  virtual ~LedgerStore() = default;
  // Appends the lines in one transaction and returns once durable; false when none was kept. Thread-safe.
  virtual bool append(const std::vector<LedgerEntry>& entries) = 0;
  // Every line of one account, oldest first. Throws std::runtime_error when the store cannot be read.
  virtual std::vector<LedgerEntry> list(const std::string& account) = 0;
};

}  // namespace kop::cloud
