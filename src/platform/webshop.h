#pragma once
// The web shop's virtual currency and catalog, reached with the access token of its login (cloud.h's
// WebShopLogin). Every call names the shop's project; its answer comes from poll(), on the caller's thread,
// as a value or an error whose message says what went wrong.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cloud.h"

namespace kop::platform {

struct WebShopBalance {
  std::string sku;  // the currency's SKU
  std::int64_t amount = 0;
};

struct WebShopPrice {
  std::string sku;  // the currency the price is paid in
  std::int64_t amount = 0;
  bool isDefault = false;
};

struct WebShopItem {
  std::string sku;
  std::string name;
  std::string description;
  std::string longDescription;  // only when asked for as an additional field
  std::vector<WebShopPrice> virtualPrices;
};

class WebShopStore {
 public:
  virtual ~WebShopStore() = default;
  // The balances of the token's account, one entry per currency, in the shop's order.
  virtual void virtualCurrencyBalances(const std::string& projectId, const std::string& accessToken,
                                       CloudCallback<std::vector<WebShopBalance>> done) = 0;
  // At most `limit` items from `offset`; `longDescription` asks for that additional field.
  virtual void catalog(const std::string& projectId, const std::string& accessToken, std::size_t limit,
                       std::size_t offset, bool longDescription, CloudCallback<std::vector<WebShopItem>> done) = 0;
  // Buys `itemSku` for its virtual price `priceSku`; answers the order id.
  virtual void buyForVirtualCurrency(const std::string& projectId, const std::string& accessToken,
                                     const std::string& itemSku, const std::string& priceSku,
                                     CloudCallback<std::int64_t> done) = 0;
  // The order's status text ("paid", "done", ...).
  virtual void orderStatus(const std::string& projectId, const std::string& accessToken, std::int64_t orderId,
                           CloudCallback<std::string> done) = 0;
  virtual std::size_t poll() = 0;
};

}  // namespace kop::platform
