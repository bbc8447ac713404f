#include <set>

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

// A redeem code is used once per account: "CodeRedeemed" may only grow, and never lists a code twice.
std::optional<ServiceError> codeRedeemedRefusal(ProfileStore& store, const std::string& id, const std::string& key,
                                                const nlohmann::json& value) {
  if (key != "CodeRedeemed" || !value.is_array()) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& code : value)
    if (!seen.insert(code.get<std::string>()).second)
      return failure(409, "code_already_redeemed", "This code has been redeemed on this account already.");
  std::optional<nlohmann::json> record;
  try {
    record = store.readRecord(id);
  } catch (const std::exception& e) {
    spdlog::error("profile read failed: {}", e.what());
    return failure(500, "storage_error", "The profile could not be read.");
  }
  if (!record || !record->contains("CodeRedeemed") || !(*record)["CodeRedeemed"].is_array()) return std::nullopt;
  for (const auto& code : (*record)["CodeRedeemed"])
    if (code.is_string() && !seen.contains(code.get<std::string>()))
      return failure(409, "code_list_shrinks", "Redeemed codes stay recorded.");
  return std::nullopt;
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
    if (auto bad = codeRedeemedRefusal(store, id, key, value)) return sendError(res, *bad);
    if (!store.writeKey(id, key, value))
      return sendError(res, failure(500, "storage_error", "The value could not be stored."));
    res.status = 204;
  });
  // Several keys as one change, stored whole or not at all: a purchase or a claim grants and charges
  // together. Body {"values": {key: value, ...}, "reason": "..."}; every value is checked first.
  server.post(R"(/db/Users/([^/]+))", [&auth, &store, &settings](const HttpRequest& req, HttpResponse& res) {
    const std::string id = req.matches[1];
    if (!owner(auth, req, res, id)) return;
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
      return sendError(res, failure(400, "malformed_json", "The request body is not a JSON object."));
    const auto values = body.value("values", nlohmann::json());
    if (!values.is_object() || values.empty())
      return sendError(res, failure(400, "wrong_type", "Send the keys as an object under \"values\"."));
    for (const auto& [key, value] : values.items()) {
      if (auto bad = account::checkProfileValue(key, value, settings.profileLimits))
        return sendError(res, failure(400, bad->code, bad->message));
      if (auto bad = codeRedeemedRefusal(store, id, key, value)) return sendError(res, *bad);
    }
    if (!store.writeKeys(id, values))
      return sendError(res, failure(500, "storage_error", "The values could not be stored."));
    spdlog::info("profile {}: {} key(s) changed together ({})", id, values.size(),
                 body.value("reason", nlohmann::json("")).is_string() ? body.value("reason", std::string()) : "");
    res.status = 204;
  });
}

}  // namespace kop::cloud
