/*
 * Declares the calls a web shop purchase uses: reading balances, paging through the catalog,
 * buying with virtual currency and asking for an order's status. Each call takes a project id and
 * an access token and delivers its result through a callback. A buy reports a 64-bit number, the
 * type orderStatus takes as its order id.
 */
#pragma once
// WebShopStore against kopratu-server's web shop sandbox (/webshop/projects/<project>/...).
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/webshop.h"

namespace kop::economy {

class HttpWebShopStore final : public platform::WebShopStore {
 public:
  // `baseUrl` like "http://127.0.0.1:7380"; the HTTP client outlives this object.
  HttpWebShopStore(platform::HttpClient& http, std::string baseUrl);
  ~HttpWebShopStore() override;

  void virtualCurrencyBalances(const std::string& projectId, const std::string& accessToken,
                               platform::CloudCallback<std::vector<platform::WebShopBalance>> done) override;
  void catalog(const std::string& projectId, const std::string& accessToken, std::size_t limit, std::size_t offset,
               bool longDescription, platform::CloudCallback<std::vector<platform::WebShopItem>> done) override;
  void buyForVirtualCurrency(const std::string& projectId, const std::string& accessToken, const std::string& itemSku,
                             const std::string& priceSku, platform::CloudCallback<std::int64_t> done) override;
  void orderStatus(const std::string& projectId, const std::string& accessToken, std::int64_t orderId,
                   platform::CloudCallback<std::string> done) override;
  // Forwards to the HTTP client, which this object uses by reference and does not own.
  std::size_t poll() override { return http_.poll(); }

 private:
  platform::HttpRequest request(const std::string& method, const std::string& projectId, const std::string& path,
                                const std::string& accessToken) const;
  platform::HttpClient& http_;
  std::string baseUrl_;
  // Held by shared_ptr so that a callback can keep a weak_ptr to it, which expires once this store
  // is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::economy
