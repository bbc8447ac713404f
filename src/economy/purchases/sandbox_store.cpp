/*
 * Loads a product list over HTTP and makes purchases that settle in a single reply. loadProducts()
 * fills products_, which product() then reads without a request, while purchase() posts the id it
 * is given without consulting that list. The chosen outcome_ travels in the purchase request, and
 * the reply is sorted into completed, cancelled or failed. Callbacks for replies arriving after
 * the store is destroyed are dropped.
 */
#include "economy/purchases/sandbox_store.h"

#include <nlohmann/json.hpp>

namespace kop::economy {

using nlohmann::json;

// Trailing slashes go because the request paths bring their own leading one.
SandboxStore::SandboxStore(platform::HttpClient& http, std::string baseUrl)
    : http_(http), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// Pending replies watch alive_ through weak pointers, and its release here is what stops them from
// touching products_.
SandboxStore::~SandboxStore() { *alive_ = false; }

void SandboxStore::loadProducts(std::function<void(const std::string&)> done) {
  platform::HttpRequest req;
  req.url = baseUrl_ + "/store/products";
  std::weak_ptr<bool> alive = alive_;
  http_.send(std::move(req), [this, alive, done = std::move(done)](const platform::HttpResponse& res) {
    if (alive.expired()) return;
    // The two failures read differently: a status such as "store answered 404", or the transport's
    // error when nothing answered.
    if (!res.success()) return done(res.answered() ? "store answered " + std::to_string(res.status) : res.error);
    auto body = json::parse(res.body, nullptr, false);
    if (!body.is_object() || !body.contains("products") || !body["products"].is_array())
      return done("store product list is malformed");
    // Clearing waits until the reply has proved usable, so a failed or malformed one leaves the
    // earlier products in place.
    products_.clear();
    for (const auto& p : body["products"]) {
      // The defaulted lookups make a missing member fail the string test like a wrong type does;
      // that product is skipped and the others still load.
      if (!p.is_object() || !p.value("id", json()).is_string() || !p.value("price", json()).is_string() ||
          !p.value("currencyCode", json()).is_string())
        continue;
      platform::StoreProduct product{p["id"].get<std::string>(), p["currencyCode"].get<std::string>(),
                                     p["price"].get<std::string>()};
      // A repeated id overwrites the earlier entry, so the last one in the list counts.
      products_[product.id] = product;
    }
    done({});
  });
}

std::optional<platform::StoreProduct> SandboxStore::product(const std::string& id) const {
  auto it = products_.find(id);
  if (it == products_.end()) return std::nullopt;
  return it->second;
}

void SandboxStore::purchase(const std::string& productId, const std::string& accountId,
                            std::function<void(const platform::StorePurchase&)> done) {
  platform::HttpRequest req;
  req.method = "POST";
  req.url = baseUrl_ + "/store/purchases";
  req.headers.push_back({"Content-Type", "application/json"});
  // The outcome is copied into the body here, so a later setOutcome affects only purchases made
  // after it.
  req.body = json{{"productId", productId}, {"accountId", accountId}, {"outcome", outcome_}}.dump();
  std::weak_ptr<bool> alive = alive_;
  http_.send(std::move(req), [alive, productId, done = std::move(done)](const platform::HttpResponse& res) {
    if (alive.expired()) return;
    using S = platform::StorePurchase::Status;
    // Starts as failed, so a branch below has to raise the status explicitly for anything else.
    platform::StorePurchase out{S::Failed, productId, {}, {}};
    auto body = json::parse(res.body, nullptr, false);
    // A body that is not a JSON object gives an empty status, which matches none of the named
    // outcomes and falls to the last branch.
    const std::string status = body.is_object() ? body.value("status", std::string()) : std::string();
    // Checked in order: no answer, then the three known outcomes, then everything else. Completion
    // needs a string receipt too, so a 200 reply saying "completed" without one ends as failed
    // with "store answered 200", unless the body carries an error object.
    if (!res.answered()) {
      out.reason = "store unreachable: " + res.error;
    } else if (res.success() && status == "completed" && body.value("receipt", json()).is_string()) {
      out.status = S::Completed;
      out.receipt = body["receipt"].get<std::string>();
    } else if (res.success() && status == "cancelled") {
      out.status = S::Cancelled;
      out.reason = "cancelled";
    } else if (res.success() && status == "failed") {
      out.reason = body.value("reason", std::string("failed"));
    } else {
      out.reason = body.is_object() && body.contains("error") && body["error"].is_object()
                       ? body["error"].value("code", std::string("store error"))
                       : "store answered " + std::to_string(res.status);
    }
    done(out);
  });
}

}  // namespace kop::economy
