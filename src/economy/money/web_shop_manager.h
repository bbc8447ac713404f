#pragma once
// WebShopManager: the web shop's virtual currency. The shop keeps the balance; the game mirrors it as the
// goldbar balance (written whole, the shop being the truth) and buys configured items with it: a police or
// robber character, a companion, or a kesh pack. Without a web shop access token nothing happens; the shop's
// errors are only logged.
#include <cstdint>
#include <string>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}
namespace kop::platform {
class WebShopStore;
}

namespace kop::money {

class WebShopManager : public engine::Component {
 public:
  explicit WebShopManager(client::ClientContext& ctx);
  ~WebShopManager() override;

  std::string_view typeName() const override { return "WebShopManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void GetLatestGoldbar();
  void DeductVirtualCurrency(const std::string& category);

  std::int32_t latestGoldbarCurrency = 0;
  std::string itemCategory;
  // The web shop screen's settings: what the bought item grants and its SKU.
  std::string itemCode;
  std::int32_t itemAmount = 0;
  std::string webShopSku;
  std::string projectId;  // deployment setting "webShopProjectId"

 private:
  // The access token, taken from the profile cache when the shop holds none; empty: stop.
  std::string accessToken();
  platform::WebShopStore* store();
  void onPaid();
  void failed(const std::string& message);

  client::ClientContext& ctx_;
  std::string token_;
  std::string lastStatus_ = "none";
  std::int64_t lastOrderId_ = 0;
  int balanceReads_ = 0;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::money
