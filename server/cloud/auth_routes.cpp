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

template <class T, class F>
void answer(httplib::Response& res, const Outcome<T>& outcome, int status, F&& toJson) {
  if (!outcome.ok()) return sendError(res, outcome.error());
  sendJson(res, status, toJson(outcome.value()));
}

}  // namespace

void addAuthRoutes(httplib::Server& server, AuthService& auth) {
  server.Post("/auth/signin", [&auth](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out = auth.signIn(field(*body, "email"), field(*body, "password"), req.get_header_value(kWebShopProofHeader),
                           req.remote_addr);
    answer(res, out, 200, sessionJson);
  });
  server.Post("/auth/signup", [&auth](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto out = auth.signUp(field(*body, "email"), field(*body, "password"), req.get_header_value(kWebShopProofHeader));
    answer(res, out, 201, sessionJson);
  });
  server.Post("/auth/refresh", [&auth](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    answer(res, auth.refresh(field(*body, "refreshToken")), 200, sessionJson);
  });
  server.Post("/auth/signout", [&auth](const httplib::Request& req, httplib::Response& res) {
    auto out = auth.signOut(bearerToken(req));
    if (!out.ok()) return sendError(res, out.error());
    res.status = 204;
  });
  server.Put("/auth/display-name", [&auth](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonObjectBody(req, res);
    if (!body) return;
    auto it = body->find("displayName");
    if (it == body->end() || !it->is_string())
      return sendError(res, failure(400, "wrong_type", "'displayName' takes a string."));
    answer(res, auth.updateDisplayName(bearerToken(req), it->get<std::string>()), 200, [](const AuthUser& u) {
      return nlohmann::json{{"user", userJson(u)}};
    });
  });
}

}  // namespace kop::cloud
