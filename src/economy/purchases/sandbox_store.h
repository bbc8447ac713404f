#pragma once
// StoreService against kopratu-server's store sandbox (GET /store/products, POST /store/purchases). The
// sandbox ends each purchase as its tester asks; `setOutcome` is that choice ("complete", "cancel",
// "fail"), which a real store's payment sheet would make.
#include <map>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/store.h"

namespace kop::economy {

class SandboxStore final : public platform::StoreService {
 public:
  // `baseUrl` like "http://127.0.0.1:7380"; the HTTP client outlives this object.
  SandboxStore(platform::HttpClient& http, std::string baseUrl);
  ~SandboxStore() override;

  void loadProducts(std::function<void(const std::string& error)> done) override;
  std::optional<platform::StoreProduct> product(const std::string& id) const override;
  void purchase(const std::string& productId, const std::string& accountId,
                std::function<void(const platform::StorePurchase&)> done) override;
  std::size_t poll() override { return http_.poll(); }

  void setOutcome(std::string outcome) { outcome_ = std::move(outcome); }
  const std::string& outcome() const { return outcome_; }

 private:
  platform::HttpClient& http_;
  std::string baseUrl_;
  std::string outcome_ = "complete";
  std::map<std::string, platform::StoreProduct> products_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kop::economy
