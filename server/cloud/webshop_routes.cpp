/*
 * Maps the web shop's login calls onto WebShopService and turns its results into JSON. The POST
 * handlers parse the body first and stop when there is none; a failed Outcome goes out through
 * sendError, a good one through sendJson. The rules on passwords, codes and expiry sit in the
 * service, so the handlers hold no state. They capture the service and the settings by reference,
 * so both must outlive the server's use of these routes.
 */
#include "http_json.h"
#include "routes.h"
#include "settings.h"
#include "webshop_service.h"

#include <sodium.h>

namespace kop::cloud {
namespace {

nlohmann::json tokenJson(const WebShopToken& t) {
  return {{"access_token", t.accessToken}, {"token_type", "bearer"}, {"expires_in", t.expiresIn}};
}

// The length test must come first: sodium_memcmp reads a.size() bytes from both buffers and would
// run past a shorter b. Its running time does not depend on where the bytes differ.
bool sameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void addWebShopRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings) {
  server.post("/webshop/login", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    const bool remember = body->value("rememberMe", false) == true;
    auto out = shop.signIn(field(*body, "username"), field(*body, "password"), remember, req.remoteAddress);
    if (!out.ok()) return sendError(res, out.error());
    sendJson(res, 200, tokenJson(out.value()));
  });
  server.post("/webshop/register", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out =
        shop.registerUser(field(*body, "username"), field(*body, "password"), field(*body, "email"), req.remoteAddress);
    if (!out.ok()) return sendError(res, out.error());
    sendJson(res, 201, {{"ok", true}});
  });
  server.post("/webshop/password-reset", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out = shop.requestPasswordReset(field(*body, "username"));
    if (!out.ok()) return sendError(res, out.error());
    sendJson(res, 200, {{"ok", true}});
  });

  server.post("/webshop/token", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out = shop.exchangeCode(field(*body, "code"), field(*body, "redirect_uri"));
    if (!out.ok()) return sendError(res, out.error());
    sendJson(res, 200, tokenJson(out.value()));
  });
  server.get("/webshop/userinfo", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto out = shop.userInfo(bearerToken(req));
    if (!out.ok()) return sendError(res, out.error());
    const auto& who = out.value();
    sendJson(res, 200, {{"email", who.email}, {"username", who.username}, {"provider", who.provider}});
  });

  // Operator view of the mails "sent"; closed unless an operator token is configured.
  server.get("/webshop/outbox", [&shop, &settings](const HttpRequest& req, HttpResponse& res) {
    // Has to stay ahead of the comparison: with no token configured, a request without a bearer
    // token could compare empty with empty, which sameSecret counts as equal.
    if (settings.operatorToken.empty())
      return sendError(res, failure(404, "not_found", "The outbox endpoint is not enabled."));
    if (!sameSecret(bearerToken(req), settings.operatorToken))
      return sendError(res, failure(403, "forbidden", "Operator access only."));
    // Without the parameter 100 mails are listed. A given value is forced into 1 to 1000: "5000"
    // gives 1000, while "0" or plain text, which strtoul reads as 0, gives 1.
    std::size_t limit = 100;
    if (req.hasParam("limit"))
      limit = std::clamp<std::size_t>(std::strtoul(req.param("limit").c_str(), nullptr, 10), 1, 1000);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : shop.outbox(limit))
      list.push_back({{"id", m.id},
                      {"to", m.recipient},
                      {"subject", m.subject},
                      {"body", m.body},
                      {"link", m.link},
                      {"createdAt", m.createdAt}});
    sendJson(res, 200, {{"mails", list}});
  });
}

}  // namespace kop::cloud
