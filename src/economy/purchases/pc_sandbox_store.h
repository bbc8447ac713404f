#pragma once
// The PC store against kopratu-server's PC store stand-in (GET /store/pc/items, POST /store/pc/purchases), and
// the same store seen as a StoreService, so a PC purchase goes through GoldbarPurchase like a phone's: the
// receipt of the authorization is kept until the cloud has verified and credited it, once.
#include <map>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/pc_store.h"
#include "platform/store.h"

namespace kop::economy {

class PcSandboxStore final : public platform::PcStore {
 public:
  // `clientRunning`: whether the store's client is taken to run on this machine (a deployment setting here,
  // since the stand-in has no client of its own).
  PcSandboxStore(platform::HttpClient& http, std::string baseUrl, bool clientRunning);
  ~PcSandboxStore() override;

  bool start(std::uint32_t appId, std::string& error) override;
  void itemsWithPrices(
      std::function<void(const std::vector<platform::PcStoreItemDefinition>&, const std::string&)> done) override;
  void purchase(const std::vector<platform::PcStoreItemDefinition>& cart, const std::string& accountId,
                std::function<void(const platform::PcStorePurchaseStart&)> started) override;
  void onAuthorization(std::function<void(const platform::PcStoreAuthorization&)> notice) override {
    notice_ = std::move(notice);
  }
  void shutdown() override { running_ = false; }
  std::size_t poll() override { return http_.poll(); }

  // How the stand-in ends the next purchases: "complete", "cancel" or "fail".
  void setOutcome(std::string outcome) { outcome_ = std::move(outcome); }
  const std::string& outcome() const { return outcome_; }

 private:
  platform::HttpClient& http_;
  std::string baseUrl_;
  bool clientRunning_, running_ = false;
  std::uint32_t appId_ = 0;
  std::string outcome_ = "complete";
  std::function<void(const platform::PcStoreAuthorization&)> notice_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The PC store as a StoreService: a purchase of one definition, completed when its authorization comes.
class PcStoreAsStore final : public platform::StoreService {
 public:
  explicit PcStoreAsStore(platform::PcStore& store);
  void loadProducts(std::function<void(const std::string& error)> done) override;
  std::optional<platform::StoreProduct> product(const std::string& id) const override;
  void purchase(const std::string& productId, const std::string& accountId,
                std::function<void(const platform::StorePurchase&)> done) override;
  std::size_t poll() override { return store_.poll(); }

  const std::vector<platform::PcStoreItemDefinition>& items() const { return items_; }

 private:
  platform::PcStore& store_;
  std::vector<platform::PcStoreItemDefinition> items_;
  std::map<std::string, std::function<void(const platform::StorePurchase&)>> waiting_;  // order id -> done
};

}  // namespace kop::economy
