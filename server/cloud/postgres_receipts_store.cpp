/*
 * Tracks a receipt from claim to credit in used_receipts. claim reserves it, markCredited makes it
 * final, and release drops an uncredited claim so that the receipt can be claimed again. Each step
 * commits on its own, so a process that stops between claim and markCredited leaves a pending row,
 * which the same account is told of when it claims again.
 */
#include "postgres_receipts_store.h"

#include <pqxx/pqxx>

#include "postgres_db.h"

namespace kop::cloud {

ReceiptClaim PostgresReceiptsStore::claim(const std::string& receiptId, const std::string& accountId,
                                          const std::string& productId, std::int64_t now) {
  // Stays the answer when the row belongs to another account, and also when it was released
  // between the insert and the select.
  ReceiptClaim out = ReceiptClaim::HeldByOther;
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // The primary key decides between processes claiming at once: one inserts, the others see its row.
    auto inserted = tx.exec_params(
        "INSERT INTO used_receipts (receipt_id, account_id, product_id, claimed_at) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (receipt_id) DO NOTHING",
        receiptId, accountId, productId, now);
    if (inserted.affected_rows() == 1) {
      tx.commit();
      out = ReceiptClaim::Claimed;
      return;
    }
    auto holder = tx.exec_params("SELECT account_id, credited FROM used_receipts WHERE receipt_id = $1", receiptId);
    tx.commit();
    if (holder.empty() || holder[0][0].as<std::string>() != accountId) return;
    out = holder[0][1].as<bool>() ? ReceiptClaim::CreditedToCaller : ReceiptClaim::PendingForCaller;
  });
  return out;
}

void PostgresReceiptsStore::markCredited(const std::string& receiptId) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    tx.exec_params("UPDATE used_receipts SET credited = true WHERE receipt_id = $1", receiptId);
    tx.commit();
  });
}

void PostgresReceiptsStore::release(const std::string& receiptId) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // A credited row does not match, so release cannot reopen a spent receipt.
    tx.exec_params("DELETE FROM used_receipts WHERE receipt_id = $1 AND NOT credited", receiptId);
    tx.commit();
  });
}

std::int64_t PostgresReceiptsStore::pendingCount() {
  std::int64_t n = 0;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    n = tx.exec("SELECT COUNT(*) FROM used_receipts WHERE NOT credited")[0][0].as<std::int64_t>();
  });
  return n;
}

}  // namespace kop::cloud
