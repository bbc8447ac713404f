/*
 * Serves balances, catalog pages and purchases for the web shop's virtual currency. The catalog is
 * read from its file on each catalog or buy call and not cached, while balances and orders live in
 * the WalletStore. A purchase finds the price in the catalog first and then leaves payment and
 * order to a single payOrder call. Account names are put in lower case before they reach the
 * store, so every new store call has to do the same or it will miss the rows.
 */
#include "webshop_wallet.h"

#include <fstream>
#include <optional>
#include <sstream>

#include <spdlog/spdlog.h>

namespace kop::cloud {
namespace {

using nlohmann::json;

// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxCatalogBytes = 1 << 20;

// Web shop e-mail addresses name the accounts; stores compare them as given.
std::string lowerAscii(std::string s) {
  // tolower is undefined for negative char values, hence the detour through unsigned char.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// One item as the shop sends it: the fields the game reads, anything else of the file left out.
json itemOut(const json& item, bool longDescription) {
  json out{{"sku", item.value("sku", std::string())},
           {"name", item.value("name", std::string())},
           {"description", item.value("description", std::string())},
           {"virtual_prices", json::array()}};
  if (longDescription) out["long_description"] = item.value("long_description", std::string());
  // Price entries without a string sku or a whole-number amount are skipped: 250 is kept, 2.5 or
  // "250" is not. The null default makes a missing field fail the same type tests.
  if (item.contains("virtual_prices") && item["virtual_prices"].is_array())
    for (const auto& p : item["virtual_prices"])
      if (p.is_object() && p.value("sku", json()).is_string() && p.value("amount", json()).is_number_integer())
        out["virtual_prices"].push_back(
            {{"sku", p["sku"]}, {"amount", p["amount"]}, {"is_default", p.value("is_default", false)}});
  return out;
}

}  // namespace

WebShopWallet::WebShopWallet(std::unique_ptr<WalletStore> store, std::filesystem::path catalogFile, const Clock& clock)
    : store_(std::move(store)), catalogFile_(std::move(catalogFile)), clock_(clock) {}

WebShopWallet::~WebShopWallet() = default;

std::vector<WalletBalance> WebShopWallet::balances(const std::string& account) {
  return store_->balances(lowerAscii(account));
}

Outcome<Done> WebShopWallet::setBalance(const std::string& account, const std::string& currencySku,
                                        std::int64_t amount) {
  if (account.empty() || currencySku.empty()) return failure(400, "missing_field", "Name the account and the SKU.");
  // Zero is allowed, and the upper bound is the largest 32-bit signed value although the parameter
  // has 64 bits.
  if (amount < 0 || amount > INT32_MAX) return failure(400, "bad_amount", "A balance is from 0 to 2147483647.");
  store_->setBalance(lowerAscii(account), currencySku, amount);
  return Done{};
}

// No configured file means an empty shop, not an error. Items that are not objects or lack a
// string sku are dropped here, and buy relies on that when it reads item["sku"] unchecked.
Outcome<json> WebShopWallet::readCatalog() {
  if (catalogFile_.empty()) return json::array();
  std::error_code ec;
  // The error_code overload reports a missing file through ec instead of throwing, and the size is
  // known before anything is loaded into memory.
  const auto size = std::filesystem::file_size(catalogFile_, ec);
  if (ec || size > kMaxCatalogBytes) {
    spdlog::error("web shop catalog {} is missing or too large", catalogFile_.string());
    return failure(500, "catalog_unreadable", "The shop's catalog cannot be read.");
  }
  std::ifstream in(catalogFile_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad syntax yields a discarded value that is not an object, so the
  // test below catches broken JSON and a wrong shape alike.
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
  // With 120 items, offset 100 and limit 50 the page holds the last 20. An offset past the end
  // gives an empty list, not an error.
  for (std::size_t i = offset; i < all.value().size() && page.size() < limit; ++i)
    page.push_back(itemOut(all.value()[i], longDescription));
  return json{{"items", page}};
}

// The first item with the SKU decides, and the search stops there even if it lacks the wanted
// price. Within that item a later price entry for the same currency replaces an earlier one.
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
  // A negative amount must not reach payOrder as a price; zero passes as a free item.
  if (amount < 0) return failure(400, "unknown_price", "The item's price is not valid.");
  try {
    auto id = store_->payOrder(lowerAscii(account), itemSku, priceSku, amount, clock_.nowSeconds());
    // An empty id is the store's answer for a balance that is too low; storage trouble arrives as
    // an exception and becomes the 500 below.
    if (!id) return failure(422, "not_enough_currency", "The balance does not cover the price.");
    return WalletOrder{*id, "paid"};
  } catch (const std::exception& e) {
    spdlog::error("web shop order failed: {}", e.what());
    return failure(500, "storage_error", "The order could not be stored.");
  }
}

Outcome<WalletOrder> WebShopWallet::order(const std::string& account, std::int64_t orderId) {
  auto status = store_->orderStatus(lowerAscii(account), orderId);
  if (!status) return failure(404, "unknown_order", "There is no such order.");
  return WalletOrder{orderId, *status};
}

}  // namespace kop::cloud
