#pragma once
// Where golden-box claims live: the codes handed out (only their digest, bound to the account they were
// handed to) and the claims sent through the form. The HTTP layer draws codes and checks the form; a store
// keeps what it is given. SQLite implements it today; a PostgreSQL store can later.
#include <cstdint>
#include <string>
#include <vector>

namespace kop::cloud {

struct ClaimRecord {
  std::string email;
  std::string platform;        // the form's platform field ("Mobile")
  std::int64_t claimedAt = 0;  // unix seconds
};

enum class ClaimOutcome { Stored, AlreadyClaimed, UnknownCode };

class ClaimsStore {
 public:
  virtual ~ClaimsStore() = default;
  // Keeps a handed-out code by its digest; false when the digest is already known (draw again) or the
  // store failed. Thread-safe.
  virtual bool addCode(const std::string& codeDigest, const std::string& accountId, const std::string& email,
                       std::int64_t issuedAt) = 0;
  // Uses the code of `codeDigest` once: the claim is stored and the code spent in one transaction.
  // Throws std::runtime_error when the store cannot be written. Thread-safe.
  virtual ClaimOutcome claim(const std::string& codeDigest, const ClaimRecord& record) = 0;
  // Every claim, oldest first. Thread-safe.
  virtual std::vector<ClaimRecord> claims() = 0;
};

}  // namespace kop::cloud
