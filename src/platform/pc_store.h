#pragma once
// The PC store platform: its client started with the game's application id, the item definitions with their
// prices, a purchase of a cart of definitions (answered with the result code, a transaction id and an order id)
// and the micro-transaction authorization notice that follows it. The notice carries the store's signed
// receipt, which the cloud verifies before anything is credited (store.h's ReceiptVerifier).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kop::platform {

struct PcStoreItemDefinition {
  std::uint32_t Id = 0;  // for a goldbar item: its goldbar amount
  std::string Name;
  std::string Description;
  std::string price;      // in the player's currency, "USD 0.99"
  std::string productId;  // the store product the receipt names
};

struct PcStorePurchaseStart {
  std::string result;  // "OK", or why the request failed
  std::string transactionId, orderId;
};

struct PcStoreAuthorization {
  std::uint32_t appId = 0;
  std::string orderId;
  bool authorized = false;
  std::string receipt;  // authorized only
};

class PcStore {
 public:
  virtual ~PcStore() = default;
  // Starts the store's client; false (with the reason) when it is not running on this machine.
  virtual bool start(std::uint32_t appId, std::string& error) = 0;
  // Loads the definitions and fetches them with their prices, in the store's order.
  virtual void itemsWithPrices(
      std::function<void(const std::vector<PcStoreItemDefinition>& items, const std::string& error)> done) = 0;
  // Buys the cart for the account; `started` gets the store's ids, the notice comes after.
  virtual void purchase(const std::vector<PcStoreItemDefinition>& cart, const std::string& accountId,
                        std::function<void(const PcStorePurchaseStart&)> started) = 0;
  virtual void onAuthorization(std::function<void(const PcStoreAuthorization&)> notice) = 0;
  virtual void shutdown() = 0;
  virtual std::size_t poll() = 0;
};

}  // namespace kop::platform
