/*
 * Declares a WebShopStore that puts one mutex in front of one SQLite database. The constructor
 * opens the file and applies the migrations, after which several threads may call the methods.
 * Links can be looked at or used up, codes are used up on reading, and tokens stay readable until
 * they are purged or revoked.
 */
#pragma once
// WebShopStore in <data>/webshop.db (migrations/sqlite-webshop).
#include <filesystem>
#include <memory>
#include <mutex>

#include "webshop_store.h"

namespace kop::cloud {

// Declared only, so files that include this header do not pull in the SQLite wrapper.
class SqliteDb;

class SqliteWebShopStore final : public WebShopStore {
 public:
  explicit SqliteWebShopStore(const std::filesystem::path& file);
  ~SqliteWebShopStore() override;

  std::optional<WebShopAccount> accountByNameOrEmail(const std::string& username, const std::string& email) override;
  std::optional<WebShopAccount> accountByName(const std::string& username) override;
  std::optional<WebShopAccount> accountByEmail(const std::string& email) override;
  // False means the row was not added because it clashed with a stored one.
  bool addAccount(const WebShopAccount& account, std::int64_t createdAt) override;
  void confirm(const std::string& username) override;
  void setPassword(const std::string& username, const std::string& hash) override;
  void addLink(const std::string& digest, const std::string& kind, const WebShopLink& link) override;
  // `consume` removes the link as it is read; without it the link stays usable.
  std::optional<WebShopLink> link(const std::string& digest, const std::string& kind, bool consume) override;
  void addCode(const std::string& digest, const WebShopCode& code) override;
  std::optional<WebShopCode> takeCode(const std::string& digest) override;
  void addToken(const std::string& digest, const WebShopIdentity& who, std::int64_t expiresAt,
                std::int64_t now) override;
  std::optional<std::pair<WebShopIdentity, std::int64_t>> token(const std::string& digest) override;
  void addMail(const MailMessage& mail) override;
  std::vector<MailMessage> latestMails(std::size_t limit) override;

 private:
  // The first account the condition picks; `second` fills its second parameter when it has one.
  std::optional<WebShopAccount> account(const char* where, const std::string& first,
                                        const std::optional<std::string>& second = std::nullopt);

  // Guards db_. It is not recursive, so a method that holds it must not call another one that
  // locks, account() included.
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

}  // namespace kop::cloud
