// The web shop's virtual-currency calls, made with the web shop access token of its login.
#include <sodium.h>

#include <algorithm>

#include "http_json.h"
#include "routes.h"
#include "settings.h"
#include "webshop_service.h"
#include "webshop_wallet.h"

namespace kop::cloud {
namespace {

using nlohmann::json;

// Both the page size when no limit is given and the largest one a client can get.
constexpr std::size_t kMaxCatalogPage = 50;

bool fromLoopback(const HttpRequest& req) {
  const auto& a = req.remoteAddress;
  // The last test is a prefix match for the IPv4 loopback address written in IPv6-mapped form, as
  // a dual-stack socket reports it.
  return a == "127.0.0.1" || a == "::1" || a.rfind("::ffff:127.0.0.1", 0) == 0;
}

bool sameSecret(const std::string& a, const std::string& b) {
  // sodium_memcmp needs two buffers of equal length, so the sizes are compared before it runs.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The web shop account of the request's token, on the configured project; answers the refusal otherwise.
std::optional<std::string> walletOwner(WebShopService& shop, const CloudSettings& settings, const HttpRequest& req,
                                       HttpResponse& res) {
  // matches[1] is the project segment captured by the route's pattern, so a route using this
  // helper must capture it first. On an empty result the response has already been written, and
  // the caller has only to return.
  if (req.matches[1] != settings.webShopProjectId) {
    sendError(res, failure(404, "unknown_project", "There is no such web shop project."));
    return std::nullopt;
  }
  auto who = shop.userInfo(bearerToken(req));
  if (!who.ok()) {
    sendError(res, who.error());
    return std::nullopt;
  }
  // Wallets go by e-mail address because the user name is empty for social sign-ins.
  return who.value().email;
}

// The fallback stands in only for an absent parameter; text that is not a number reads as 0.
std::size_t number(const HttpRequest& req, const char* name, std::size_t fallback) {
  if (!req.hasParam(name)) return fallback;
  return std::strtoul(req.param(name).c_str(), nullptr, 10);
}

}  // namespace

// The handlers capture the shop, wallet and settings by reference, so all three must outlive the
// server's use of them.
void addWebShopWalletRoutes(HttpServer& server, WebShopService& shop, WebShopWallet& wallet,
                            const CloudSettings& settings) {
  server.get(R"(/webshop/projects/([^/]+)/balances)", [&](const HttpRequest& req, HttpResponse& res) {
    auto account = walletOwner(shop, settings, req, res);
    if (!account) return;
    json items = json::array();
    for (const auto& b : wallet.balances(*account)) items.push_back({{"sku", b.sku}, {"amount", b.amount}});
    sendJson(res, 200, {{"items", items}});
  });
  server.get(R"(/webshop/projects/([^/]+)/items)", [&](const HttpRequest& req, HttpResponse& res) {
    // The catalog is the same for all accounts, but reading it still takes a valid token and the
    // right project.
    if (!walletOwner(shop, settings, req, res)) return;
    // A limit of 200 becomes 50, while 10 stays 10.
    const auto limit = std::min(number(req, "limit", kMaxCatalogPage), kMaxCatalogPage);
    // A substring search, so the field may stand among others in a list.
    const bool longDescription = req.hasParam("additional_fields") &&
                                 req.param("additional_fields").find("long_description") != std::string::npos;
    auto page = wallet.catalog(limit, number(req, "offset", 0), longDescription);
    if (!page.ok()) return sendError(res, page.error());
    sendJson(res, 200, page.value());
  });
  server.post(R"(/webshop/projects/([^/]+)/orders)", [&](const HttpRequest& req, HttpResponse& res) {
    auto account = walletOwner(shop, settings, req, res);
    if (!account) return;
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // The account comes from the token and not from the body, so a buyer pays from the wallet they
    // signed in to.
    auto order = wallet.buy(*account, field(*body, "item_sku"), field(*body, "price_sku"));
    if (!order.ok()) return sendError(res, order.error());
    sendJson(res, 201, {{"order_id", order.value().orderId}});
  });
  // At most 18 digits keeps the id below the 64-bit limit of about 9.2 * 10^18, so strtoll cannot
  // overflow; a longer id does not match this route.
  server.get(R"(/webshop/projects/([^/]+)/orders/([0-9]{1,18}))", [&](const HttpRequest& req, HttpResponse& res) {
    auto account = walletOwner(shop, settings, req, res);
    if (!account) return;
    auto order = wallet.order(*account, std::strtoll(std::string(req.matches[2]).c_str(), nullptr, 10));
    if (!order.ok()) return sendError(res, order.error());
    sendJson(res, 200, {{"order_id", order.value().orderId}, {"status", order.value().status}});
  });

  // The operator's hand on the balances: from this machine only, with the operator token when one is set.
  server.post("/webshop/admin/balances", [&](const HttpRequest& req, HttpResponse& res) {
    if (!fromLoopback(req)) return sendError(res, failure(403, "forbidden", "Operator access from this machine only."));
    if (!settings.operatorToken.empty() && !sameSecret(bearerToken(req), settings.operatorToken))
      return sendError(res, failure(403, "forbidden", "Operator access only."));
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // Tested before get, which would otherwise convert 2.5 to a whole number or throw on text. A
    // missing amount becomes null and is refused too. The range is left to setBalance, which turns
    // down -1.
    if (!body->value("amount", json()).is_number_integer())
      return sendError(res, failure(400, "bad_amount", "\"amount\" takes a whole number."));
    auto set = wallet.setBalance(field(*body, "email"), field(*body, "sku"), (*body)["amount"].get<std::int64_t>());
    if (!set.ok()) return sendError(res, set.error());
    sendJson(res, 200, {{"ok", true}});
  });
}

}  // namespace kop::cloud
