#pragma once
// The web shop's virtual currency: balances per web shop account, the catalog of items with virtual prices
// (read from a file the operator edits, so a change needs no restart), buying an item for virtual currency and
// the status of such an order. Accounts are named by their web shop e-mail address.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "service_result.h"
#include "webshop_wallet_store.h"

namespace kop::cloud {

class HttpServer;
class WebShopService;
struct CloudSettings;

struct WalletOrder {
  std::int64_t orderId = 0;
  std::string status;  // "paid" once the price was taken
};

class WebShopWallet {
 public:
  // `catalogFile` is a JSON file {"items": [...]}, empty for none.
  WebShopWallet(std::unique_ptr<WalletStore> store, std::filesystem::path catalogFile, const Clock& clock);
  ~WebShopWallet();

  std::vector<WalletBalance> balances(const std::string& account);
  // Operator call: sets one balance (0 or more).
  Outcome<Done> setBalance(const std::string& account, const std::string& currencySku, std::int64_t amount);
  // At most `limit` items from `offset`, as the catalog file lists them; "long_description" only when asked.
  Outcome<nlohmann::json> catalog(std::size_t limit, std::size_t offset, bool longDescription);
  // Takes the virtual price `priceSku` of item `itemSku` from the account's balance of that currency.
  Outcome<WalletOrder> buy(const std::string& account, const std::string& itemSku, const std::string& priceSku);
  // An order of this account (another account's order is not found).
  Outcome<WalletOrder> order(const std::string& account, std::int64_t orderId);

 private:
  Outcome<nlohmann::json> readCatalog();
  std::unique_ptr<WalletStore> store_;
  std::filesystem::path catalogFile_;
  const Clock& clock_;
};

// GET  /webshop/projects/<project>/balances            the signed-in web shop account's balances
// GET  /webshop/projects/<project>/items?limit&offset&additional_fields=long_description
// POST /webshop/projects/<project>/orders              {"item_sku", "price_sku"} -> {"order_id"}
// GET  /webshop/projects/<project>/orders/<order id>   -> {"order_id", "status"}
// POST /webshop/admin/balances                         {"email", "sku", "amount"}; loopback only, and the
//                                                      operator token when one is configured
void addWebShopWalletRoutes(HttpServer& server, WebShopService& shop, WebShopWallet& wallet,
                            const CloudSettings& settings);

}  // namespace kop::cloud
