/*
 * Holds web shop balances per account and currency, and the orders paid from them. payOrder debits
 * a balance and inserts the order in one transaction, so neither is kept without the other;
 * orderStatus later looks the order up by the returned id. A mutex guards the connection,
 * including the row count and last row id read from it.
 */
#include <sqlite3.h>

#include "migrations.h"
#include "sqlite_db.h"
#include "webshop_wallet_store.h"

namespace kop::cloud {

SqliteWalletStore::SqliteWalletStore(const std::filesystem::path& file) : db_(std::make_unique<SqliteDb>(file)) {
  // The login's store opened the same file first; this finds its versions applied (or applies them).
  applySqliteMigrations(*db_, "sqlite-webshop");
}

SqliteWalletStore::~SqliteWalletStore() = default;

std::vector<WalletBalance> SqliteWalletStore::balances(const std::string& account) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT currency_sku, amount FROM webshop_balances WHERE account = ?1 ORDER BY currency_sku");
  q.bind(1, account);
  std::vector<WalletBalance> out;
  while (q.step()) out.push_back({q.text(0), q.integer(1)});
  return out;
}

// Replaces the amount rather than adding to it: 100 followed by 30 leaves 30.
void SqliteWalletStore::setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO webshop_balances (account, currency_sku, amount) VALUES (?1, ?2, ?3)"
                    " ON CONFLICT (account, currency_sku) DO UPDATE SET amount = excluded.amount");
  q.bind(1, account).bind(2, currencySku).bind(3, amount).step();
}

std::optional<std::int64_t> SqliteWalletStore::payOrder(const std::string& account, const std::string& itemSku,
                                                        const std::string& priceSku, std::int64_t amount,
                                                        std::int64_t now) {
  std::lock_guard lock(mutex_);
  db_->exec("BEGIN IMMEDIATE");
  try {
    // Check and debit are one statement. With a balance of 100 and a price of 30, 70 remains; with
    // a balance of 20 no row matches and the order is refused with nullopt.
    SqliteStatement take(db_->handle(),
                         "UPDATE webshop_balances SET amount = amount - ?3"
                         " WHERE account = ?1 AND currency_sku = ?2 AND amount >= ?3");
    take.bind(1, account).bind(2, priceSku).bind(3, amount).step();
    // A price of 0 passes even if the account has no row for that currency, where the update
    // changes nothing.
    if (db_->changes() != 1 && amount > 0) {
      db_->exec("ROLLBACK");
      return std::nullopt;
    }
    SqliteStatement put(db_->handle(),
                        "INSERT INTO webshop_orders (account, item_sku, price_sku, amount, status, created_at)"
                        " VALUES (?1, ?2, ?3, ?4, 'paid', ?5)");
    put.bind(1, account).bind(2, itemSku).bind(3, priceSku).bind(4, amount).bind(5, now).step();
    // The last row id belongs to the connection, so it is read before the lock is released and
    // another insert can replace it.
    const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_->handle()));
    db_->exec("COMMIT");
    return id;
  } catch (...) {
    // Skipped if SQLite has already rolled back, so that the first error is the one rethrown.
    if (db_->inTransaction()) db_->exec("ROLLBACK");
    throw;
  }
}

std::optional<std::string> SqliteWalletStore::orderStatus(const std::string& account, std::int64_t orderId) {
  std::lock_guard lock(mutex_);
  // Matching the account too means that another account's order gives nullopt, just like an
  // unknown id.
  SqliteStatement q(db_->handle(), "SELECT status FROM webshop_orders WHERE order_id = ?1 AND account = ?2");
  q.bind(1, orderId).bind(2, account);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

}  // namespace kop::cloud
