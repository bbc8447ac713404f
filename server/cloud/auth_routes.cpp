/*
 * Maps the HTTP calls for accounts onto AuthService and its outcomes back onto JSON. Handlers that
 * take a body parse it first and stop if there is no JSON object. The service then decides, and
 * its error or value becomes the response. Sign-in, sign-up and refresh share one session shape,
 * so a client can read all three answers the same way.
 */
#include "auth_service.h"
#include "http_json.h"
#include "routes.h"

namespace kop::cloud {
namespace {

nlohmann::json userJson(const AuthUser& u) {
  return {{"id", u.id}, {"email", u.email}, {"displayName", u.displayName}};
}

nlohmann::json sessionJson(const AuthSession& s) {
  return {{"user", userJson(s.user)},
          {"accessToken", s.accessToken},
          {"refreshToken", s.refreshToken},
          {"expiresIn", s.accessExpiresIn},
          {"refreshExpiresIn", s.refreshExpiresIn}};
}

// Keeps one rule for the handlers that use it: toJson runs only on a successful outcome, since a
// failed one has no value to convert.
template <class T, class F>
void answer(HttpResponse& res, const Outcome<T>& outcome, int status, F&& toJson) {
  if (!outcome.ok()) return sendError(res, outcome.error());
  sendJson(res, status, toJson(outcome.value()));
}

}  // namespace

// The handlers hold `auth` by reference, so it must outlive the server's use of them.
void addAuthRoutes(HttpServer& server, AuthService& auth) {
  server.post("/auth/signin", [&auth](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // The remote address becomes the key of the per-address throttle.
    auto out = auth.signIn(field(*body, "email"), field(*body, "password"), req.header(kWebShopProofHeader),
                           req.remoteAddress);
    answer(res, out, 200, sessionJson);
  });
  server.post("/auth/signup", [&auth](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out = auth.signUp(field(*body, "email"), field(*body, "password"), req.header(kWebShopProofHeader),
                           req.remoteAddress);
    answer(res, out, 201, sessionJson);
  });
  server.post("/auth/refresh", [&auth](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    answer(res, auth.refresh(field(*body, "refreshToken")), 200, sessionJson);
  });
  server.post("/auth/signout", [&auth](const HttpRequest& req, HttpResponse& res) {
    // The token to end comes from the request itself, so no body is parsed; success answers 204
    // without content.
    auto out = auth.signOut(bearerToken(req));
    if (!out.ok()) return sendError(res, out.error());
    res.status = 204;
  });
  server.put("/auth/display-name", [&auth](const HttpRequest& req, HttpResponse& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    // A missing or non-string name is refused here, while an empty string passes and clears the
    // name.
    auto it = body->find("displayName");
    if (it == body->end() || !it->is_string())
      return sendError(res, failure(400, "wrong_type", "'displayName' takes a string."));
    answer(res, auth.updateDisplayName(bearerToken(req), it->get<std::string>()), 200, [](const AuthUser& u) {
      return nlohmann::json{{"user", userJson(u)}};
    });
  });
}

}  // namespace kop::cloud
