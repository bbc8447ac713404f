/*
 * Stores a profile as one row per key in profile_values, the value as jsonb, and rebuilds the
 * record from an account's rows. The two write methods catch database failures, log them and
 * answer with a result value. readRecord lets exceptions through, so a failed read is not taken
 * for an empty profile. writeKeys can also compare the caller's expected values with the stored
 * ones, in the same transaction that writes.
 */
#include "postgres_profile_store.h"

#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

#include "account/cloud/profile_schema.h"
#include "postgres_db.h"

namespace kop::cloud {

PostgresProfileStore::PostgresProfileStore(PostgresPool& pool) : pool_(pool) {}

bool PostgresProfileStore::writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) {
  const std::string text = value.dump();
  try {
    pool_.run([&](pqxx::connection& c) {
      pqxx::work tx(c);
      tx.exec_params(
          "INSERT INTO profile_values (account, key, value) VALUES ($1, $2, $3::jsonb)"
          " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value, updated_at = now()",
          accountId, key, text);
      tx.commit();
    });
    return true;
  } catch (const std::exception& e) {
    spdlog::error("profile store: write failed on {}: {}", pool_.redactedUrl(), e.what());
    return false;
  }
}

StoreWrite PostgresProfileStore::writeKeys(const std::string& accountId, const nlohmann::json& values,
                                           const nlohmann::json& expected) {
  try {
    bool conflict = false;
    pool_.run([&](pqxx::connection& c) {
      conflict = false;
      pqxx::work tx(c);  // every key of a purchase commits together, or none does
      // With no expected values there is nothing to compare, so the lock and the read are skipped.
      // Two accounts with the same hashtext merely wait for each other.
      if (expected.is_object() && !expected.empty()) {
        // Held until commit: a second change of this account, from any server, checks after this one landed.
        tx.exec_params("SELECT pg_advisory_xact_lock(hashtext($1))", accountId);
        // Read only once the lock is held: at PostgreSQL's default isolation each statement sees
        // what was committed before it began, so a change that was waited for shows up here.
        nlohmann::json current = nlohmann::json::object();
        for (const auto& row :
             tx.exec_params("SELECT key, value::text FROM profile_values WHERE account = $1", accountId))
          current[row[0].as<std::string>()] = nlohmann::json::parse(row[1].as<std::string>());
        // If expected says 100 for a key and the table now holds 150, the caller's values are out
        // of date and nothing is written.
        if (account::firstChangedKey(current, expected)) {
          conflict = true;
          return;  // the work rolls back unused
        }
      }
      for (const auto& [key, value] : values.items())
        tx.exec_params(
            "INSERT INTO profile_values (account, key, value) VALUES ($1, $2, $3::jsonb)"
            " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value, updated_at = now()",
            accountId, key, value.dump());
      tx.commit();
    });
    return conflict ? StoreWrite::Conflict : StoreWrite::Stored;
  } catch (const std::exception& e) {
    spdlog::error("profile store: write failed on {}: {}", pool_.redactedUrl(), e.what());
    return StoreWrite::Failed;
  }
}

std::optional<nlohmann::json> PostgresProfileStore::readRecord(const std::string& accountId) {
  nlohmann::json record = nlohmann::json::object();
  bool any = false;
  pool_.run([&](pqxx::connection& c) {
    pqxx::read_transaction tx(c);
    for (const auto& row :
         tx.exec_params("SELECT key, value::text FROM profile_values WHERE account = $1", accountId)) {
      record[row[0].as<std::string>()] = nlohmann::json::parse(row[1].as<std::string>());
      any = true;
    }
  });
  // No rows gives nullopt, which the profile routes send as JSON null and treat as an empty object
  // when checking a change.
  if (!any) return std::nullopt;
  return record;
}

}  // namespace kop::cloud
