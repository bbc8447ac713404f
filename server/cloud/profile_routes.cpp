#include <spdlog/spdlog.h>

#include "account/cloud/profile_schema.h"
#include "auth_service.h"
#include "http_json.h"
#include "profile_store.h"
#include "routes.h"

namespace kop::cloud {
namespace {

// Only the signed-in owner reaches a record; the answer says which check failed.
std::optional<AuthUser> owner(AuthService& auth, const HttpRequest& req, HttpResponse& res,
                              const std::string& accountId) {
  auto who = auth.authenticate(bearerToken(req));
  if (!who.ok()) {
    sendError(res, who.error());
    return std::nullopt;
  }
  if (who.value().id != accountId) {
    sendError(res, failure(403, "forbidden", "A profile record can be read and written by its owner only."));
    return std::nullopt;
  }
  return who.value();
}

}  // namespace

void addProfileRoutes(HttpServer& server, AuthService& auth, ProfileStore& store, const CloudSettings& settings) {
  server.get(R"(/db/Users/([^/]+))", [&auth, &store](const HttpRequest& req, HttpResponse& res) {
    const std::string id = req.matches[1];
    if (!owner(auth, req, res, id)) return;
    try {
      auto record = store.readRecord(id);
      sendJson(res, 200, record ? *record : nlohmann::json(nullptr));
    } catch (const std::exception& e) {
      spdlog::error("profile read failed: {}", e.what());
      sendError(res, failure(500, "storage_error", "The profile could not be read."));
    }
  });
  server.put(R"(/db/Users/([^/]+)/([^/]+))", [&auth, &store, &settings](const HttpRequest& req, HttpResponse& res) {
    const std::string id = req.matches[1];
    const std::string key = req.matches[2];
    if (!owner(auth, req, res, id)) return;
    auto value = nlohmann::json::parse(req.body, nullptr, false);
    if (value.is_discarded())
      return sendError(res, failure(400, "malformed_json", "The request body is not valid JSON."));
    if (auto bad = account::checkProfileValue(key, value, settings.profileLimits))
      return sendError(res, failure(400, bad->code, bad->message));
    if (!store.writeKey(id, key, value))
      return sendError(res, failure(500, "storage_error", "The value could not be stored."));
    res.status = 204;
  });
}

}  // namespace kop::cloud
