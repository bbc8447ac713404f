/*
 * Speaks to the web shop over HTTP with JSON bodies and turns each answer into a CloudResult.
 * Every call builds its request through request(), then handles the answer in the same order: stop
 * if the store is gone or no callback was given, report a failed response through errorOf(),
 * report an unexpected shape as malformed, and only then read the values. The object keeps no
 * state between calls; project and token come with each one.
 */
#include "economy/purchases/http_webshop_store.h"

#include <nlohmann/json.hpp>

#include "core/url_encode.h"

namespace kop::economy {
namespace {

using nlohmann::json;
using platform::CloudError;
using platform::CloudErrorKind;

// The shop's refusal as an error with its message, or why no answer came.
CloudError errorOf(const platform::HttpResponse& res) {
  // With no answer there is no body to read, so this comes first and uses the transport's own
  // error text if it has one.
  if (!res.answered()) return {CloudErrorKind::Network, "network", res.error.empty() ? "No answer." : res.error, 0};
  // Parsing with exceptions off gives a discarded value for bad JSON. That value is not an object,
  // so an HTML error page, for instance, falls through to the plain status error below.
  auto body = json::parse(res.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_object()) {
    const auto code = body["error"].value("code", std::string("server_error"));
    // Both token errors become NotSignedIn so that callers can tell a sign-in problem from a
    // refusal. The message falls back to the code when the shop sends none.
    return {code == "invalid_token" || code == "token_expired" ? CloudErrorKind::NotSignedIn : CloudErrorKind::Other,
            code, body["error"].value("message", code), 0};
  }
  return {CloudErrorKind::Other, "http_" + std::to_string(res.status),
          "The web shop answered " + std::to_string(res.status) + ".", 0};
}

// Used when the request succeeded but the body lacks the expected shape, which keeps it apart from
// an error the shop reported itself.
template <class T>
platform::CloudResult<T> malformed() {
  return CloudError{CloudErrorKind::Other, "malformed_answer", "The web shop sent an answer this client cannot read.",
                    0};
}

// Missing fields and other types read as 0: 25 gives 25, while "25" and 2.5 give 0. One odd field
// therefore does not spoil the whole answer.
std::int64_t integer(const json& o, const char* key) {
  return o.contains(key) && o[key].is_number_integer() ? o[key].get<std::int64_t>() : 0;
}
// Gives an empty string for a missing field, a null or a number, where get<std::string>() on such
// a value would throw.
std::string text(const json& o, const char* key) {
  return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

}  // namespace

// Trailing slashes are cut because request() adds a path that starts with one; a base ending in
// "//" loses both.
HttpWebShopStore::HttpWebShopStore(platform::HttpClient& http, std::string baseUrl)
    : http_(http), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

HttpWebShopStore::~HttpWebShopStore() { *alive_ = false; }

platform::HttpRequest HttpWebShopStore::request(const std::string& method, const std::string& projectId,
                                                const std::string& path, const std::string& accessToken) const {
  platform::HttpRequest req;
  req.method = method;
  // The project ID is encoded so that a slash or question mark in it cannot alter the path. The
  // path argument is added as it is, so callers must pass it already fit for a URL.
  req.url = baseUrl_ + "/webshop/projects/" + urlEncode(projectId) + path;
  req.headers.push_back({"Authorization", "Bearer " + accessToken});
  // Sets the response limit to 1,048,576 bytes (1 MiB) for every call.
  req.maxResponseBytes = 1 << 20;
  return req;
}

void HttpWebShopStore::virtualCurrencyBalances(const std::string& projectId, const std::string& accessToken,
                                               platform::CloudCallback<std::vector<platform::WebShopBalance>> done) {
  using R = std::vector<platform::WebShopBalance>;
  std::weak_ptr<bool> alive = alive_;
  http_.send(request("GET", projectId, "/balances", accessToken), [alive, done](const platform::HttpResponse& res) {
    // The callbacks capture no this, so the check is there to keep done from running after the
    // store is destroyed, when whatever it refers to may be gone too.
    if (alive.expired() || !done) return;
    if (!res.success()) return done(errorOf(res));
    auto body = json::parse(res.body, nullptr, false);
    // A missing "items" is an error, but an empty array is a valid answer and gives an empty list.
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) return done(malformed<R>());
    R out;
    for (const auto& b : body["items"])
      if (b.is_object()) out.push_back({text(b, "sku"), integer(b, "amount")});
    done(out);
  });
}

void HttpWebShopStore::catalog(const std::string& projectId, const std::string& accessToken, std::size_t limit,
                               std::size_t offset, bool longDescription,
                               platform::CloudCallback<std::vector<platform::WebShopItem>> done) {
  using R = std::vector<platform::WebShopItem>;
  // Both values are numbers, so the query needs no encoding; a limit of 50 from the start gives
  // "/items?limit=50&offset=0".
  std::string query = "/items?limit=" + std::to_string(limit) + "&offset=" + std::to_string(offset);
  if (longDescription) query += "&additional_fields=long_description";
  std::weak_ptr<bool> alive = alive_;
  http_.send(request("GET", projectId, query, accessToken), [alive, done](const platform::HttpResponse& res) {
    if (alive.expired() || !done) return;
    if (!res.success()) return done(errorOf(res));
    auto body = json::parse(res.body, nullptr, false);
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array()) return done(malformed<R>());
    R out;
    for (const auto& i : body["items"]) {
      if (!i.is_object()) continue;
      platform::WebShopItem item{
          text(i, "sku"), text(i, "name"), text(i, "description"), text(i, "long_description"), {}};
      // Prices are optional: an item without them is kept with an empty list. A price is the
      // default only if is_default is the JSON value true; 1 or "true" does not count.
      if (i.contains("virtual_prices") && i["virtual_prices"].is_array())
        for (const auto& p : i["virtual_prices"])
          if (p.is_object())
            item.virtualPrices.push_back(
                {text(p, "sku"), integer(p, "amount"), p.contains("is_default") && p["is_default"] == true});
      out.push_back(std::move(item));
    }
    done(out);
  });
}

void HttpWebShopStore::buyForVirtualCurrency(const std::string& projectId, const std::string& accessToken,
                                             const std::string& itemSku, const std::string& priceSku,
                                             platform::CloudCallback<std::int64_t> done) {
  auto req = request("POST", projectId, "/orders", accessToken);
  req.headers.push_back({"Content-Type", "application/json"});
  // The body is built as JSON rather than joined text, so quotes and backslashes in a SKU are
  // escaped properly.
  req.body = json{{"item_sku", itemSku}, {"price_sku", priceSku}}.dump();
  std::weak_ptr<bool> alive = alive_;
  http_.send(std::move(req), [alive, done](const platform::HttpResponse& res) {
    if (alive.expired() || !done) return;
    if (!res.success()) return done(errorOf(res));
    auto body = json::parse(res.body, nullptr, false);
    // The order number must be a JSON integer. The helper integer() is not used, because its 0 for
    // a bad field would pass for a real order.
    if (!body.is_object() || !body.contains("order_id") || !body["order_id"].is_number_integer())
      return done(malformed<std::int64_t>());
    done(body["order_id"].get<std::int64_t>());
  });
}

void HttpWebShopStore::orderStatus(const std::string& projectId, const std::string& accessToken, std::int64_t orderId,
                                   platform::CloudCallback<std::string> done) {
  std::weak_ptr<bool> alive = alive_;
  http_.send(request("GET", projectId, "/orders/" + std::to_string(orderId), accessToken),
             [alive, done](const platform::HttpResponse& res) {
               if (alive.expired() || !done) return;
               if (!res.success()) return done(errorOf(res));
               auto body = json::parse(res.body, nullptr, false);
               // The status text is passed on unchanged; deciding which status counts as paid is
               // left to the caller.
               if (!body.is_object() || !body.contains("status") || !body["status"].is_string())
                 return done(malformed<std::string>());
               done(body["status"].get<std::string>());
             });
}

}  // namespace kop::economy
