/*
 * Keeps one row per claimed receipt, with a credited flag that moves from 0 to 1. claim inserts
 * the row, then markCredited sets the flag or release deletes the row. One mutex guards the single
 * connection, so a statement and the reading of its result are not mixed with another thread's.
 */
#include "receipts_store.h"

#include "migrations.h"
#include "sqlite_db.h"

namespace kop::cloud {

SqliteReceiptsStore::SqliteReceiptsStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  applySqliteMigrations(*db_, "sqlite-receipts");
}

// Defined here because SqliteDb is only declared in the header, and unique_ptr needs the full type
// to delete it.
SqliteReceiptsStore::~SqliteReceiptsStore() = default;

ReceiptClaim SqliteReceiptsStore::claim(const std::string& receiptId, const std::string& accountId,
                                        const std::string& productId, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // Relies on receipt_id being unique in the table: a second insert is ignored and changes no row.
  SqliteStatement insert(db_->handle(),
                         "INSERT OR IGNORE INTO used_receipts (receipt_id, account_id, product_id, claimed_at)"
                         " VALUES (?1, ?2, ?3, ?4)");
  insert.bind(1, receiptId).bind(2, accountId).bind(3, productId).bind(4, now);
  insert.step();
  // The lock must still be held here, since another write on this connection would replace the
  // change count.
  if (db_->changes() == 1) return ReceiptClaim::Claimed;
  SqliteStatement holder(db_->handle(), "SELECT account_id, credited FROM used_receipts WHERE receipt_id = ?1");
  holder.bind(1, receiptId);
  if (!holder.step()) return ReceiptClaim::HeldByOther;  // cannot happen: the insert was ignored for it
  // Compared before the credited flag, so another account does not learn whether the receipt was
  // settled.
  if (holder.text(0) != accountId) return ReceiptClaim::HeldByOther;
  return holder.integer(1) != 0 ? ReceiptClaim::CreditedToCaller : ReceiptClaim::PendingForCaller;
}

void SqliteReceiptsStore::markCredited(const std::string& receiptId) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE used_receipts SET credited = 1 WHERE receipt_id = ?1");
  q.bind(1, receiptId);
  q.step();
}

void SqliteReceiptsStore::release(const std::string& receiptId) {
  std::lock_guard lock(mutex_);
  // The credited test keeps a settled receipt in place even if release is called for it by
  // mistake.
  SqliteStatement q(db_->handle(), "DELETE FROM used_receipts WHERE receipt_id = ?1 AND credited = 0");
  q.bind(1, receiptId);
  q.step();
}

std::int64_t SqliteReceiptsStore::pendingCount() {
  std::lock_guard lock(mutex_);
  // Also counts claims whose credit is still under way at this moment.
  SqliteStatement q(db_->handle(), "SELECT COUNT(*) FROM used_receipts WHERE credited = 0");
  return q.step() ? q.integer(0) : 0;
}

}  // namespace kop::cloud
