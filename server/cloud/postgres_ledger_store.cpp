/*
 * Appends currency changes to currency_ledger and reads an account's lines back in insertion
 * order; append logs a failure and answers false, while list lets the exception reach its caller.
 */
#include "postgres_ledger_store.h"

#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

#include "postgres_db.h"

namespace kop::cloud {

bool PostgresLedgerStore::append(const std::vector<LedgerEntry>& entries) {
  // No lines to write counts as success and leases no connection.
  if (entries.empty()) return true;
  try {
    pool_.run([&](pqxx::connection& c) {
      pqxx::work tx(c);
      // One transaction covers the whole batch, so a failing insert leaves none of its lines
      // behind. A JSON null is sent as the text null and stored as a jsonb null, not an SQL NULL,
      // so list can parse it back.
      for (const auto& e : entries)
        tx.exec_params(
            "INSERT INTO currency_ledger (account, key, old_value, new_value, at, reason)"
            " VALUES ($1, $2, $3::jsonb, $4::jsonb, $5, $6)",
            e.account, e.key, e.oldValue.dump(), e.newValue.dump(), e.at, e.reason);
      tx.commit();
    });
    return true;
  } catch (const std::exception& ex) {
    spdlog::error("ledger: append failed on {}: {}", pool_.redactedUrl(), ex.what());
    return false;
  }
}

std::vector<LedgerEntry> PostgresLedgerStore::list(const std::string& account) {
  std::vector<LedgerEntry> out;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    for (const auto& row : tx.exec_params(
             "SELECT key, old_value::text, new_value::text, at, reason FROM currency_ledger WHERE account = $1"
             " ORDER BY id",
             account))
      out.push_back({account, row[0].as<std::string>(), nlohmann::json::parse(row[1].as<std::string>()),
                     nlohmann::json::parse(row[2].as<std::string>()), row[3].as<std::int64_t>(),
                     row[4].as<std::string>()});
  });
  return out;
}

}  // namespace kop::cloud
