#pragma once
// ClaimsStore on PostgreSQL: the codes and claims shared by every cloud process, a code spent once across
// them all.
#include "claims_store.h"

namespace kop::cloud {

class PostgresPool;

class PostgresClaimsStore final : public ClaimsStore {
 public:
  // The pool must have been migrated and outlive the store.
  explicit PostgresClaimsStore(PostgresPool& pool) : pool_(pool) {}
  bool addCode(const std::string& codeDigest, const std::string& accountId, const std::string& email,
               std::int64_t issuedAt) override;
  ClaimOutcome claim(const std::string& codeDigest, const ClaimRecord& record) override;
  std::vector<ClaimRecord> claims() override;

 private:
  PostgresPool& pool_;
};

}  // namespace kop::cloud
