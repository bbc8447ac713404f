/*
 * Declares a store whose calls take turns on a single connection: each method locks the mutex for
 * its whole run, so one method must not call another while holding it.
 */
#pragma once
// AuthStore in <data>/auth.db (tables users and tokens, migrations/sqlite-auth).
#include <filesystem>
#include <memory>
#include <mutex>

#include "auth_store.h"

namespace kop::cloud {

class SqliteDb;

class SqliteAuthStore final : public AuthStore {
 public:
  explicit SqliteAuthStore(const std::filesystem::path& file);
  // Defined in the .cpp, where SqliteDb is complete; unique_ptr cannot delete the type that is
  // only forward-declared here.
  ~SqliteAuthStore() override;

  std::optional<StoredAccount> accountByEmail(const std::string& email) override;
  std::optional<AuthUser> accountById(const std::string& id) override;
  bool addAccount(const StoredAccount& account, std::int64_t createdAt) override;
  void setPasswordHash(const std::string& id, const std::string& hash) override;
  void setDisplayName(const std::string& id, const std::string& displayName) override;
  void addSession(const SessionTokens& tokens, std::int64_t now) override;
  std::optional<StoredToken> accessToken(const std::string& digest) override;
  std::optional<StoredToken> takeRefreshToken(const std::string& digest) override;
  void endSession(const std::string& session) override;
  bool shared() const override { return false; }

 private:
  // Guards db_, including row counts read after a write.
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace kop::cloud
