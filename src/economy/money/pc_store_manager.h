#pragma once
// PcStoreManager: goldbar bought through the PC store when its client runs on this machine (decided once at
// start, by the money services). The store authorises the purchase and hands over a receipt; the cloud
// verifies and credits it, once, before the player sees the goldbar, as for the phone's store.
#include <cstdint>
#include <string>
#include <vector>

#include "economy/purchases/goldbar_purchase.h"
#include "engine/component.h"
#include "platform/pc_store.h"

namespace kop::client {
class ClientContext;
}

namespace kop::money {

class PcStoreManager : public engine::Component {
 public:
  explicit PcStoreManager(client::ClientContext& ctx);
  ~PcStoreManager() override;

  std::string_view typeName() const override { return "PcStoreManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  bool usingPcStore() const;
  const std::vector<platform::PcStoreItemDefinition>& pcStoreItems() const;
  // Buys pcStoreItems()[index]: the shop dialog's PC store confirm button.
  void BuyViaPcStore(std::size_t index);
  // The authorization's outcome once the cloud has settled the receipt.
  void OnPurchaseFinished(bool success);
  // The item's price text for the shop ("USD 0.99"), by its product id; empty for another product.
  std::string priceText(const std::string& productId) const;
  // The position of the item sold under `productId`, or -1.
  int indexOf(const std::string& productId) const;

  std::size_t currentPcStoreIndex = 0;
  std::vector<platform::PcStoreItemDefinition> Cart;

 private:
  void onReport(const economy::PurchaseReport& report);

  client::ClientContext& ctx_;
  std::string lastStatus_ = "none";
  int credited_ = 0;
  bool settledAtStart_ = false;
  bool registered_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::money
