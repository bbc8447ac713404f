/*
 * Records one-time claim codes and the claims made with them. addCode stores a digest, claim marks
 * it spent and adds the claim in the same transaction, and claims lists the results in id order.
 * One mutex serialises the use of the connection.
 */
#include "sqlite_claims_store.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {

SqliteClaimsStore::SqliteClaimsStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  applySqliteMigrations(*db_, "sqlite-claims");
}

SqliteClaimsStore::~SqliteClaimsStore() = default;

// False covers both a row skipped by a constraint, such as a repeated digest, and a database
// error; only the error is logged.
bool SqliteClaimsStore::addCode(const std::string& codeDigest, const std::string& accountId, const std::string& email,
                                std::int64_t issuedAt) {
  std::lock_guard lock(mutex_);
  try {
    SqliteStatement q(db_->handle(),
                      "INSERT OR IGNORE INTO claim_codes (digest, account, email, issued_at) VALUES (?1, ?2, ?3, ?4)");
    q.bind(1, codeDigest).bind(2, accountId).bind(3, email).bind(4, issuedAt);
    q.step();
    return db_->changes() == 1;
  } catch (const std::exception& e) {
    spdlog::error("claim code not stored: {}", e.what());
    return false;
  }
}

ClaimOutcome SqliteClaimsStore::claim(const std::string& codeDigest, const ClaimRecord& record) {
  std::lock_guard lock(mutex_);
  // Takes the write lock before spent_at is read, so no other connection can spend the code
  // between the check and the update.
  db_->exec("BEGIN IMMEDIATE");
  try {
    SqliteStatement find(db_->handle(), "SELECT spent_at FROM claim_codes WHERE digest = ?1");
    find.bind(1, codeDigest);
    if (!find.step()) {
      db_->exec("ROLLBACK");
      return ClaimOutcome::UnknownCode;
    }
    // A null spent_at means unspent. After a claim at time 1000 the column holds 1000, and a
    // second attempt ends here.
    if (!find.isNull(0)) {
      db_->exec("ROLLBACK");
      return ClaimOutcome::AlreadyClaimed;
    }
    SqliteStatement spend(db_->handle(), "UPDATE claim_codes SET spent_at = ?2 WHERE digest = ?1");
    spend.bind(1, codeDigest).bind(2, record.claimedAt);
    spend.step();
    SqliteStatement add(db_->handle(),
                        "INSERT INTO golden_box_claims (digest, email, platform, claimed_at) VALUES (?1, ?2, ?3, ?4)");
    add.bind(1, codeDigest).bind(2, record.email).bind(3, record.platform).bind(4, record.claimedAt);
    add.step();
    db_->exec("COMMIT");
    return ClaimOutcome::Stored;
  } catch (...) {
    // Some SQLite errors roll back by themselves; a second ROLLBACK would then throw and hide the
    // original error.
    if (db_->inTransaction()) db_->exec("ROLLBACK");
    throw;
  }
}

std::vector<ClaimRecord> SqliteClaimsStore::claims() {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "SELECT email, platform, claimed_at FROM golden_box_claims ORDER BY id");
  std::vector<ClaimRecord> out;
  while (q.step()) out.push_back({q.text(0), q.text(1), q.integer(2)});
  return out;
}

}  // namespace kop::cloud
