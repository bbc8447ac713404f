#pragma once
// AuthStore on PostgreSQL (tables users and tokens, migrations/postgres), shared by every cloud process
// on the database: a session opened by one is accepted, refreshed or ended by any other.
#include "auth_store.h"

namespace kop::cloud {

class PostgresPool;

class PostgresAuthStore final : public AuthStore {
 public:
  // The pool must have been migrated and outlive the store.
  explicit PostgresAuthStore(PostgresPool& pool);

  std::optional<StoredAccount> accountByEmail(const std::string& email) override;
  std::optional<AuthUser> accountById(const std::string& id) override;
  bool addAccount(const StoredAccount& account, std::int64_t createdAt) override;
  void setPasswordHash(const std::string& id, const std::string& hash) override;
  void setDisplayName(const std::string& id, const std::string& displayName) override;
  void addSession(const SessionTokens& tokens, std::int64_t now) override;
  std::optional<StoredToken> accessToken(const std::string& digest) override;
  std::optional<StoredToken> takeRefreshToken(const std::string& digest) override;
  void endSession(const std::string& session) override;
  bool shared() const override { return true; }
  std::shared_ptr<ThrottleBook> throttleBook() override { return throttles_; }

 private:
  PostgresPool& pool_;
  std::shared_ptr<ThrottleBook> throttles_;
};

}  // namespace kop::cloud
