#pragma once
// Where the web shop's virtual currency keeps its rows: balances per account and currency, and orders. The
// wallet holds the rules (catalog, prices); a store keeps what it is given. Accounts are web shop e-mail
// addresses in lower case. Thread-safe; throws std::runtime_error when the database cannot be used.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kop::cloud {

class SqliteDb;
class PostgresPool;

struct WalletBalance {
  std::string sku;  // the currency's SKU
  std::int64_t amount = 0;
};

class WalletStore {
 public:
  virtual ~WalletStore() = default;
  // One entry per currency, by SKU.
  virtual std::vector<WalletBalance> balances(const std::string& account) = 0;
  virtual void setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount) = 0;
  // Takes `amount` of `priceSku` and records a paid order in one transaction; nullopt (nothing taken) when
  // the balance does not cover it.
  virtual std::optional<std::int64_t> payOrder(const std::string& account, const std::string& itemSku,
                                               const std::string& priceSku, std::int64_t amount, std::int64_t now) = 0;
  // The status of this account's order, or nullopt.
  virtual std::optional<std::string> orderStatus(const std::string& account, std::int64_t orderId) = 0;
};

// In <data>/webshop.db beside the web shop login (migrations/sqlite-webshop).
class SqliteWalletStore final : public WalletStore {
 public:
  explicit SqliteWalletStore(const std::filesystem::path& file);
  ~SqliteWalletStore() override;
  std::vector<WalletBalance> balances(const std::string& account) override;
  void setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount) override;
  std::optional<std::int64_t> payOrder(const std::string& account, const std::string& itemSku,
                                       const std::string& priceSku, std::int64_t amount, std::int64_t now) override;
  std::optional<std::string> orderStatus(const std::string& account, std::int64_t orderId) override;

 private:
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;
};

// In the shared PostgreSQL database (migrations/postgres).
class PostgresWalletStore final : public WalletStore {
 public:
  explicit PostgresWalletStore(PostgresPool& pool) : pool_(pool) {}
  std::vector<WalletBalance> balances(const std::string& account) override;
  void setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount) override;
  std::optional<std::int64_t> payOrder(const std::string& account, const std::string& itemSku,
                                       const std::string& priceSku, std::int64_t amount, std::int64_t now) override;
  std::optional<std::string> orderStatus(const std::string& account, std::int64_t orderId) override;

 private:
  PostgresPool& pool_;
};

}  // namespace kop::cloud
