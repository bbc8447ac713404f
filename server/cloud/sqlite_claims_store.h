#pragma once
// ClaimsStore on SQLite: tables claim_codes (digest, account, e-mail, issued, spent) and golden_box_claims.
#include <filesystem>
#include <memory>
#include <mutex>

#include "claims_store.h"

namespace kop::cloud {

class SqliteDb;

class SqliteClaimsStore final : public ClaimsStore {
 public:
  explicit SqliteClaimsStore(const std::filesystem::path& file);
  ~SqliteClaimsStore() override;

  bool addCode(const std::string& codeDigest, const std::string& accountId, const std::string& email,
               std::int64_t issuedAt) override;
  ClaimOutcome claim(const std::string& codeDigest, const ClaimRecord& record) override;
  std::vector<ClaimRecord> claims() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace kop::cloud
