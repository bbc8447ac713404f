#pragma once
// The profile records on PostgreSQL, for deployments where several cloud processes share one database.
// Each write is its own transaction on a pooled connection; PostgreSQL's commit (synchronous_commit on)
// is what makes it durable, and concurrent writers batch their fsyncs in the server's own group commit.
#include <memory>
#include <string>

#include "profile_store.h"

namespace kop::cloud {

class PostgresPool;

class PostgresProfileStore final : public ProfileStore {
 public:
  // The pool must have been migrated (PostgresPool::migrate) and outlive the store.
  explicit PostgresProfileStore(PostgresPool& pool);

  bool writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value) override;
  StoreWrite writeKeys(const std::string& accountId, const nlohmann::json& values,
                       const nlohmann::json& expected) override;
  std::optional<nlohmann::json> readRecord(const std::string& accountId) override;

 private:
  PostgresPool& pool_;
};

}  // namespace kop::cloud
