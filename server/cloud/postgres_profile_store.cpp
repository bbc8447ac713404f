#include "postgres_profile_store.h"

#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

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

bool PostgresProfileStore::writeKeys(const std::string& accountId, const nlohmann::json& values) {
  try {
    pool_.run([&](pqxx::connection& c) {
      pqxx::work tx(c);  // every key of a purchase commits together, or none does
      for (const auto& [key, value] : values.items())
        tx.exec_params(
            "INSERT INTO profile_values (account, key, value) VALUES ($1, $2, $3::jsonb)"
            " ON CONFLICT (account, key) DO UPDATE SET value = excluded.value, updated_at = now()",
            accountId, key, value.dump());
      tx.commit();
    });
    return true;
  } catch (const std::exception& e) {
    spdlog::error("profile store: write failed on {}: {}", pool_.redactedUrl(), e.what());
    return false;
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
  if (!any) return std::nullopt;
  return record;
}

}  // namespace kop::cloud
