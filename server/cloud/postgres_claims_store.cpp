#include "postgres_claims_store.h"

#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

#include "postgres_db.h"

namespace kop::cloud {

bool PostgresClaimsStore::addCode(const std::string& codeDigest, const std::string& accountId, const std::string& email,
                                  std::int64_t issuedAt) {
  try {
    bool added = false;
    pool_.run([&](pqxx::connection& c) {
      pqxx::work tx(c);
      auto r = tx.exec_params(
          "INSERT INTO claim_codes (digest, account, email, issued_at) VALUES ($1, $2, $3, $4)"
          " ON CONFLICT (digest) DO NOTHING",
          codeDigest, accountId, email, issuedAt);
      added = r.affected_rows() == 1;
      tx.commit();
    });
    return added;
  } catch (const std::exception& e) {
    spdlog::error("claim code not stored: {}", e.what());
    return false;
  }
}

ClaimOutcome PostgresClaimsStore::claim(const std::string& codeDigest, const ClaimRecord& record) {
  ClaimOutcome out = ClaimOutcome::UnknownCode;
  // A database failure reaches the caller as the std::runtime_error pqxx throws (pqxx::failure is one).
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Spending is a conditional update: of two processes claiming one code at once, the second finds it
    // spent once the first commits (the row lock makes it wait for that).
    auto spent = tx.exec_params("UPDATE claim_codes SET spent_at = $2 WHERE digest = $1 AND spent_at IS NULL",
                                codeDigest, record.claimedAt);
    if (spent.affected_rows() == 0) {
      auto known = tx.exec_params("SELECT 1 FROM claim_codes WHERE digest = $1", codeDigest);
      out = known.empty() ? ClaimOutcome::UnknownCode : ClaimOutcome::AlreadyClaimed;
      return;
    }
    tx.exec_params("INSERT INTO golden_box_claims (digest, email, platform, claimed_at) VALUES ($1, $2, $3, $4)",
                   codeDigest, record.email, record.platform, record.claimedAt);
    tx.commit();
    out = ClaimOutcome::Stored;
  });
  return out;
}

std::vector<ClaimRecord> PostgresClaimsStore::claims() {
  std::vector<ClaimRecord> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    for (const auto& row : tx.exec("SELECT email, platform, claimed_at FROM golden_box_claims ORDER BY id"))
      out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::int64_t>()});
  });
  return out;
}

}  // namespace kop::cloud
