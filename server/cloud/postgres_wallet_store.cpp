/*
 * Keeps web shop balances and orders in PostgreSQL, each call in its own transaction. payOrder
 * ties the two tables together: it takes the price from a balance and records the paid order in
 * one commit, so a failure between them leaves neither. No method here catches exceptions, so an
 * empty optional means a refused or unknown order, not a database failure.
 */
#include <pqxx/pqxx>

#include "postgres_db.h"
#include "webshop_wallet_store.h"

namespace kop::cloud {

std::vector<WalletBalance> PostgresWalletStore::balances(const std::string& account) {
  std::vector<WalletBalance> out;
  pool_.run([&](pqxx::connection& c) {
    out.clear();
    pqxx::read_transaction tx(c);
    for (const auto& row : tx.exec_params(
             "SELECT currency_sku, amount FROM webshop_balances WHERE account = $1 ORDER BY currency_sku", account))
      out.push_back({row[0].as<std::string>(), row[1].as<std::int64_t>()});
  });
  return out;
}

void PostgresWalletStore::setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount) {
  pool_.run([&](pqxx::connection& c) {
    pqxx::work tx(c);
    // Replaces the balance rather than adding to it: 50 set over 80 leaves 50.
    tx.exec_params(
        "INSERT INTO webshop_balances (account, currency_sku, amount) VALUES ($1, $2, $3)"
        " ON CONFLICT (account, currency_sku) DO UPDATE SET amount = excluded.amount",
        account, currencySku, amount);
    tx.commit();
  });
}

std::optional<std::int64_t> PostgresWalletStore::payOrder(const std::string& account, const std::string& itemSku,
                                                          const std::string& priceSku, std::int64_t amount,
                                                          std::int64_t now) {
  std::optional<std::int64_t> id;
  pool_.run([&](pqxx::connection& c) {
    id.reset();
    pqxx::work tx(c);
    // The conditional update takes the price only while the balance covers it, also against other servers.
    auto taken = tx.exec_params(
        "UPDATE webshop_balances SET amount = amount - $3 WHERE account = $1 AND currency_sku = $2 AND amount >= $3",
        account, priceSku, amount);
    // With a price of 30, a balance of 50 becomes 20 and goes on, while a balance of 20 matches no
    // row and ends here. A price of 0 goes on even when the account has no balance row.
    if (taken.affected_rows() != 1 && amount > 0) return;  // rolled back unused
    auto rows = tx.exec_params(
        "INSERT INTO webshop_orders (account, item_sku, price_sku, amount, status, created_at)"
        " VALUES ($1, $2, $3, $4, 'paid', $5) RETURNING order_id",
        account, itemSku, priceSku, amount, now);
    tx.commit();
    // Set only after the commit, so the caller never gets the id of an order that was not stored.
    id = rows[0][0].as<std::int64_t>();
  });
  return id;
}

std::optional<std::string> PostgresWalletStore::orderStatus(const std::string& account, std::int64_t orderId) {
  std::optional<std::string> status;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    // Another account's order gives the same answer as one that does not exist.
    auto rows =
        tx.exec_params("SELECT status FROM webshop_orders WHERE order_id = $1 AND account = $2", orderId, account);
    status = rows.empty() ? std::nullopt : std::optional<std::string>(rows[0][0].as<std::string>());
  });
  return status;
}

}  // namespace kop::cloud
