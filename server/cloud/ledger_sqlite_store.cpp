/*
 * Keeps ledger lines in an SQLite database whose schema is brought up to date when the store is
 * constructed. Appending writes a batch in one transaction and reports failure as false, while
 * listing lets exceptions through. One mutex guards the shared connection, and old and new values
 * are stored as JSON text.
 */
#include "ledger_sqlite_store.h"

#include <spdlog/spdlog.h>

#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {

SqliteLedgerStore::SqliteLedgerStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  applySqliteMigrations(*db_, "sqlite-ledger");
}

// Defined here because SqliteDb is only forward-declared in the header.
SqliteLedgerStore::~SqliteLedgerStore() = default;

bool SqliteLedgerStore::append(const std::vector<LedgerEntry>& entries) {
  if (entries.empty()) return true;
  std::lock_guard lock(mutex_);
  try {
    db_->exec("BEGIN IMMEDIATE");
    SqliteStatement put(db_->handle(),
                        "INSERT INTO currency_ledger (account, key, old_value, new_value, at, reason)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const auto& e : entries) {
      // An absent old value is a JSON null, stored as the text "null" and parsed back to null by
      // list().
      put.bind(1, e.account).bind(2, e.key).bind(3, e.oldValue.dump()).bind(4, e.newValue.dump());
      put.bind(5, e.at).bind(6, e.reason);
      put.step();
      // The statement must be reset before it can be bound again.
      put.reset();
    }
    db_->exec("COMMIT");
    return true;
  } catch (const std::exception& ex) {
    spdlog::error("ledger: append failed: {}", ex.what());
    try {
      // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail.
      if (db_->inTransaction()) db_->exec("ROLLBACK");
    } catch (...) {
    }
    return false;
  }
}

std::vector<LedgerEntry> SqliteLedgerStore::list(const std::string& account) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT key, old_value, new_value, at, reason FROM currency_ledger WHERE account = ?1 ORDER BY id");
  q.bind(1, account);
  std::vector<LedgerEntry> out;
  while (q.step())
    out.push_back({account, q.text(0), nlohmann::json::parse(q.text(1)), nlohmann::json::parse(q.text(2)), q.integer(3),
                   q.text(4)});
  return out;
}

}  // namespace kop::cloud
