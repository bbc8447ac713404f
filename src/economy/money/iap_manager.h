#pragma once
// IAPManager: goldbar bought for real money. The store takes the payment and hands back a signed
// receipt; the cloud verifies it and credits the goldbar once; only then does the player see it (the
// received notice) and the profile reload show it. A receipt whose answer was lost waits in the
// preferences and is sent again at the next start.
#include <string>

#include "economy/purchases/goldbar_purchase.h"
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class IAPManager : public engine::Component {
 public:
  explicit IAPManager(client::ClientContext& ctx);
  ~IAPManager() override;

  std::string_view typeName() const override { return "IAPManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  // The store's product id of a pack: "<packageName>.<purchaseID in lower case>".
  std::string productIdOf(const std::string& purchaseID) const;
  // "USD 0.99": the store's currency code and price for the confirmation dialog; empty until loaded.
  std::string priceText(const std::string& productId) const;
  void BuyProduct(const std::string& productId);
  void SettlePending();

  std::string packageName;  // deployment setting "packageName"
  std::string currentItemId;

 private:
  void onReport(const economy::PurchaseReport& report);

  client::ClientContext& ctx_;
  std::string lastStatus_ = "none";
  std::string lastProduct_;
  std::int32_t lastGoldbar_ = 0;
  int credited_ = 0;
  bool settledAtStart_ = false;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::money
