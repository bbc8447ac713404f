/*
 * Lists and sells PC store items over HTTP, and adapts that store to the product and purchase
 * interface the phone stores use. A purchase has two stages: the reply first reports whether an
 * order was started, then an authorization notice carries the receipt. PcStoreAsStore joins the
 * stages by order id, parking the caller's callback in waiting_ until the notice arrives. Call
 * start() before listing or buying, and loadProducts() before a purchase through the adapter,
 * which finds items only in its loaded list.
 */
#include "economy/purchases/pc_sandbox_store.h"

#include <nlohmann/json.hpp>

namespace kop::economy {

using nlohmann::json;

// The request paths begin with a slash, so trailing ones are dropped from the base: one ending in
// two slashes loses both, and an empty base stays empty.
PcSandboxStore::PcSandboxStore(platform::HttpClient& http, std::string baseUrl, bool clientRunning)
    : http_(http), baseUrl_(std::move(baseUrl)), clientRunning_(clientRunning) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// Releasing alive_ with the object expires the weak pointers held by pending replies, which then
// return without calling back.
PcSandboxStore::~PcSandboxStore() { *alive_ = false; }

bool PcSandboxStore::start(std::uint32_t appId, std::string& error) {
  if (!clientRunning_) {
    error = "the PC store client is not running";
    return false;
  }
  // Kept because the authorization notices repeat it.
  appId_ = appId;
  running_ = true;
  return true;
}

void PcSandboxStore::itemsWithPrices(
    std::function<void(const std::vector<platform::PcStoreItemDefinition>&, const std::string&)> done) {
  if (!running_) return done({}, "the PC store client is not running");
  platform::HttpRequest req;
  req.url = baseUrl_ + "/store/pc/items";
  // Allows a list of up to 1,048,576 bytes (1 MiB).
  req.maxResponseBytes = 1 << 20;
  std::weak_ptr<bool> alive = alive_;
  http_.send(std::move(req), [alive, done](const platform::HttpResponse& res) {
    if (alive.expired()) return;
    // An HTTP error is reported by its status, such as "store answered 503"; without any answer
    // the transport's own error text is passed on.
    if (!res.success()) return done({}, res.answered() ? "store answered " + std::to_string(res.status) : res.error);
    // Parsing with exceptions off yields a discarded value for bad JSON, which the is_object test
    // below turns into the malformed error.
    auto body = json::parse(res.body, nullptr, false);
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
      return done({}, "the PC store's item list is malformed");
    std::vector<platform::PcStoreItemDefinition> items;
    for (const auto& i : body["items"]) {
      // An entry whose id is missing, negative, fractional or a string is skipped, and the rest of
      // the list is still delivered.
      if (!i.is_object() || !i.value("id", json()).is_number_unsigned()) continue;
      items.push_back({i["id"].get<std::uint32_t>(), i.value("name", std::string()),
                       i.value("description", std::string()), i.value("price", std::string()),
                       i.value("productId", std::string())});
    }
    done(items, {});
  });
}

void PcSandboxStore::purchase(const std::vector<platform::PcStoreItemDefinition>& cart, const std::string& accountId,
                              std::function<void(const platform::PcStorePurchaseStart&)> started) {
  if (!running_ || cart.empty()) return started({"the PC store client is not running", {}, {}});
  platform::HttpRequest req;
  req.method = "POST";
  req.url = baseUrl_ + "/store/pc/purchases";
  req.headers.push_back({"Content-Type", "application/json"});
  // The stand-in sells one definition per purchase, as the game's cart holds one.
  req.body = json{{"itemId", cart.front().Id}, {"accountId", accountId}, {"outcome", outcome_}}.dump();
  std::weak_ptr<bool> alive = alive_;
  http_.send(std::move(req), [this, alive, started](const platform::HttpResponse& res) {
    if (alive.expired()) return;
    auto body = json::parse(res.body, nullptr, false);
    if (!res.success() || !body.is_object())
      return started({res.answered() ? "store answered " + std::to_string(res.status) : res.error, {}, {}});
    platform::PcStorePurchaseStart s{body.value("result", std::string()), body.value("transId", std::string()),
                                     body.value("orderId", std::string())};
    // This must run before the notice below: the adapter files the order in waiting_ during this
    // call, and a notice sent first would find no entry and leave the purchase unsettled.
    started(s);
    if (notice_)
      notice_({appId_, s.orderId, body.value("authorized", false) && body.value("receipt", json()).is_string(),
               body.value("receipt", std::string())});
  });
}

PcStoreAsStore::PcStoreAsStore(platform::PcStore& store) : store_(store) {
  // PcSandboxStore keeps a single listener, so another onAuthorization call on the same store
  // would replace this one and orders here would stop settling.
  store_.onAuthorization([this](const platform::PcStoreAuthorization& a) {
    auto it = waiting_.find(a.orderId);
    if (it == waiting_.end()) return;
    // The callback is taken out and its entry erased before it runs, so a repeated notice for the
    // order finds nothing and the callback may itself start another purchase.
    auto done = std::move(it->second);
    waiting_.erase(it);
    platform::StorePurchase out;
    out.status = a.authorized ? platform::StorePurchase::Status::Completed : platform::StorePurchase::Status::Failed;
    out.receipt = a.receipt;
    out.reason = a.authorized ? "" : "not authorised";
    done(out);
  });
}

void PcStoreAsStore::loadProducts(std::function<void(const std::string&)> done) {
  store_.itemsWithPrices(
      [this, done](const std::vector<platform::PcStoreItemDefinition>& items, const std::string& error) {
        // A failed load keeps the previous list, so products already known can still be looked up
        // and bought.
        if (error.empty()) items_ = items;
        done(error);
      });
}

// The item definitions carry no separate currency code, so that field is left empty and the price
// text is passed on as the store gave it.
std::optional<platform::StoreProduct> PcStoreAsStore::product(const std::string& id) const {
  for (const auto& i : items_)
    if (i.productId == id) return platform::StoreProduct{i.productId, "", i.price};
  return std::nullopt;
}

void PcStoreAsStore::purchase(const std::string& productId, const std::string& accountId,
                              std::function<void(const platform::StorePurchase&)> done) {
  const platform::PcStoreItemDefinition* item = nullptr;
  for (const auto& i : items_)
    if (i.productId == productId) item = &i;
  auto fail = [&](std::string reason) {
    platform::StorePurchase out;
    out.productId = productId;
    out.reason = std::move(reason);
    done(out);
  };
  if (!item) return fail("not sold on the PC store");
  // A result other than "OK", or one without an order id, ends the purchase at once with the
  // result text as its reason, since no notice could be matched to it.
  store_.purchase({*item}, accountId, [this, productId, done](const platform::PcStorePurchaseStart& s) {
    if (s.result != "OK" || s.orderId.empty()) {
      platform::StorePurchase out;
      out.productId = productId;
      out.reason = s.result;
      return done(out);
    }
    // The authorization notice of this order settles it.
    waiting_[s.orderId] = [productId, done](const platform::StorePurchase& p) {
      auto out = p;
      out.productId = productId;
      done(out);
    };
  });
}

}  // namespace kop::economy
