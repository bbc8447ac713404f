#include "webshop_wallet.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "sqlite_db.h"

namespace kop::cloud {
namespace {

using nlohmann::json;

constexpr std::uintmax_t kMaxCatalogBytes = 1 << 20;

// One item as the shop sends it: the fields the game reads, anything else of the file left out.
json itemOut(const json& item, bool longDescription) {
  json out{{"sku", item.value("sku", std::string())},
           {"name", item.value("name", std::string())},
           {"description", item.value("description", std::string())},
           {"virtual_prices", json::array()}};
  if (longDescription) out["long_description"] = item.value("long_description", std::string());
  if (item.contains("virtual_prices") && item["virtual_prices"].is_array())
    for (const auto& p : item["virtual_prices"])
      if (p.is_object() && p.value("sku", json()).is_string() && p.value("amount", json()).is_number_integer())
        out["virtual_prices"].push_back(
            {{"sku", p["sku"]}, {"amount", p["amount"]}, {"is_default", p.value("is_default", false)}});
  return out;
}

}  // namespace

WebShopWallet::WebShopWallet(const std::filesystem::path& dbFile, std::filesystem::path catalogFile, const Clock& clock)
    : catalogFile_(std::move(catalogFile)), clock_(clock), db_(std::make_unique<SqliteDb>(dbFile)) {}

WebShopWallet::~WebShopWallet() = default;

std::vector<WalletBalance> WebShopWallet::balances(const std::string& account) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT currency_sku, amount FROM webshop_balances WHERE account = ?1 ORDER BY currency_sku");
  q.bind(1, account);
  std::vector<WalletBalance> out;
  while (q.step()) out.push_back({q.text(0), q.integer(1)});
  return out;
}

Outcome<Done> WebShopWallet::setBalance(const std::string& account, const std::string& currencySku,
                                        std::int64_t amount) {
  if (account.empty() || currencySku.empty()) return failure(400, "missing_field", "Name the account and the SKU.");
  if (amount < 0 || amount > INT32_MAX) return failure(400, "bad_amount", "A balance is from 0 to 2147483647.");
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO webshop_balances (account, currency_sku, amount) VALUES (?1, ?2, ?3)"
                    " ON CONFLICT (account, currency_sku) DO UPDATE SET amount = excluded.amount");
  q.bind(1, account).bind(2, currencySku).bind(3, amount).step();
  return Done{};
}

Outcome<json> WebShopWallet::readCatalog() {
  if (catalogFile_.empty()) return json::array();
  std::error_code ec;
  const auto size = std::filesystem::file_size(catalogFile_, ec);
  if (ec || size > kMaxCatalogBytes) {
    spdlog::error("web shop catalog {} is missing or too large", catalogFile_.string());
    return failure(500, "catalog_unreadable", "The shop's catalog cannot be read.");
  }
  std::ifstream in(catalogFile_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) {
    spdlog::error("web shop catalog {} is not an object with an \"items\" list", catalogFile_.string());
    return failure(500, "catalog_unreadable", "The shop's catalog cannot be read.");
  }
  json items = json::array();
  for (const auto& item : doc["items"])
    if (item.is_object() && item.value("sku", json()).is_string()) items.push_back(item);
  return items;
}

Outcome<json> WebShopWallet::catalog(std::size_t limit, std::size_t offset, bool longDescription) {
  auto all = readCatalog();
  if (!all.ok()) return all.error();
  json page = json::array();
  for (std::size_t i = offset; i < all.value().size() && page.size() < limit; ++i)
    page.push_back(itemOut(all.value()[i], longDescription));
  return json{{"items", page}};
}

Outcome<WalletOrder> WebShopWallet::buy(const std::string& account, const std::string& itemSku,
                                        const std::string& priceSku) {
  auto all = readCatalog();
  if (!all.ok()) return all.error();
  std::optional<std::int64_t> price;
  bool itemFound = false;
  for (const auto& item : all.value()) {
    if (item["sku"] != itemSku) continue;
    itemFound = true;
    if (item.contains("virtual_prices") && item["virtual_prices"].is_array())
      for (const auto& p : item["virtual_prices"])
        if (p.is_object() && p.value("sku", json()) == priceSku && p.value("amount", json()).is_number_integer())
          price = p["amount"].get<std::int64_t>();
    break;
  }
  if (!itemFound) return failure(404, "unknown_item", "The shop sells no item " + itemSku + ".");
  if (!price) return failure(400, "unknown_price", "The item has no virtual price " + priceSku + ".");
  const std::int64_t amount = *price;
  if (amount < 0) return failure(400, "unknown_price", "The item's price is not valid.");
  std::lock_guard lock(mutex_);
  db_->exec("BEGIN IMMEDIATE");
  try {
    SqliteStatement take(db_->handle(),
                         "UPDATE webshop_balances SET amount = amount - ?3"
                         " WHERE account = ?1 AND currency_sku = ?2 AND amount >= ?3");
    take.bind(1, account).bind(2, priceSku).bind(3, amount).step();
    if (db_->changes() != 1 && amount > 0) {
      db_->exec("ROLLBACK");
      return failure(422, "not_enough_currency", "The balance does not cover the price.");
    }
    SqliteStatement put(db_->handle(),
                        "INSERT INTO webshop_orders (account, item_sku, price_sku, amount, status, created_at)"
                        " VALUES (?1, ?2, ?3, ?4, 'paid', ?5)");
    put.bind(1, account).bind(2, itemSku).bind(3, priceSku).bind(4, amount).bind(5, clock_.nowSeconds()).step();
    const auto id = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db_->handle()));
    db_->exec("COMMIT");
    return WalletOrder{id, "paid"};
  } catch (const std::exception& e) {
    spdlog::error("web shop order failed: {}", e.what());
    if (db_->inTransaction()) db_->exec("ROLLBACK");
    return failure(500, "storage_error", "The order could not be stored.");
  }
}

Outcome<WalletOrder> WebShopWallet::order(const std::string& account, std::int64_t orderId) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "SELECT status FROM webshop_orders WHERE order_id = ?1 AND account = ?2");
  q.bind(1, orderId).bind(2, account);
  if (!q.step()) return failure(404, "unknown_order", "There is no such order.");
  return WalletOrder{orderId, q.text(0)};
}

}  // namespace kop::cloud
