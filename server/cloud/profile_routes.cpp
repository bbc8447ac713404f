#include <spdlog/spdlog.h>

#include <array>
#include <functional>
#include <mutex>
#include <set>

#include "account/cloud/profile_schema.h"
#include "auth_service.h"
#include "clock.h"
#include "http_json.h"
#include "ledger_store.h"
#include "profile_rules.h"
#include "profile_store.h"
#include "routes.h"

namespace kop::cloud {

// A change is checked against the record it replaces and its currency lines name the values it replaced, so
// the read, the check, the write and the ledger of one account run one at a time (the receipt credits too).
std::mutex& profileAccountLock(const std::string& accountId) {
  static std::array<std::mutex, 64> locks;
  return locks[std::hash<std::string>{}(accountId) % locks.size()];
}

namespace {

using nlohmann::json;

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

std::string headerValue(const HttpRequest& req, const std::string& name) {
  for (const auto& [k, v] : req.headers)
    if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return v;
  return {};
}

// A redeem code is used once per account: "CodeRedeemed" may only grow, and never lists a code twice.
std::optional<ServiceError> codeRedeemedRefusal(const json& record, const json& changes) {
  if (!changes.contains("CodeRedeemed") || !changes["CodeRedeemed"].is_array()) return std::nullopt;
  std::set<std::string> seen;
  for (const auto& code : changes["CodeRedeemed"])
    if (!seen.insert(code.get<std::string>()).second)
      return failure(409, "code_already_redeemed", "This code has been redeemed on this account already.");
  if (!record.contains("CodeRedeemed") || !record["CodeRedeemed"].is_array()) return std::nullopt;
  for (const auto& code : record["CodeRedeemed"])
    if (code.is_string() && !seen.contains(code.get<std::string>()))
      return failure(409, "code_list_shrinks", "Redeemed codes stay recorded.");
  return std::nullopt;
}

struct Stores {
  AuthService& auth;
  ProfileStore& store;
  const CloudSettings& settings;
  const ProfileRules& rules;
  LedgerStore& ledger;
  const Clock& clock;
};

ServiceError conflict(const std::string& key) {
  return failure(409, "conflict", "'" + key + "' changed since this change was computed; read the record again.");
}

// Checks and stores `changes` (key -> value) as one change, then records its currency lines. A change computed
// from values the record no longer holds (`expected`) is refused as a conflict, so a write replayed late cannot
// overwrite a credit that landed meanwhile.
void change(const Stores& s, const std::string& id, const json& changes, const json& expected,
            const std::string& reason, HttpResponse& res) {
  for (const auto& [key, value] : changes.items())
    if (auto bad = account::checkProfileValue(key, value, s.settings.profileLimits))
      return sendError(res, failure(400, bad->code, bad->message));
  std::lock_guard lock(profileAccountLock(id));
  json record;
  try {
    record = s.store.readRecord(id).value_or(json::object());
  } catch (const std::exception& e) {
    spdlog::error("profile read failed: {}", e.what());
    return sendError(res, failure(500, "storage_error", "The profile could not be read."));
  }
  if (auto changed = account::firstChangedKey(record, expected)) return sendError(res, conflict(*changed));
  if (auto broken = s.rules.check(record, changes)) return sendError(res, failure(400, broken->code, broken->message));
  if (auto bad = codeRedeemedRefusal(record, changes)) return sendError(res, *bad);
  std::vector<LedgerEntry> lines;
  const auto now = s.clock.nowSeconds();
  for (const auto& [key, value] : changes.items()) {
    if (!ProfileRules::isCurrencyKey(key)) continue;
    const json old = record.contains(key) ? record[key] : json(nullptr);
    if (old != value) lines.push_back({id, key, old, value, now, reason});
  }
  const bool plain = changes.size() == 1 && expected.empty();
  const auto stored = plain
                          ? (s.store.writeKey(id, changes.begin().key(), changes.begin().value()) ? StoreWrite::Stored
                                                                                                  : StoreWrite::Failed)
                          : s.store.writeKeys(id, changes, expected);
  if (stored == StoreWrite::Conflict) return sendError(res, conflict(expected.begin().key()));
  if (stored == StoreWrite::Failed)
    return sendError(res, failure(500, "storage_error", "The value could not be stored."));
  // The profile is durable first: a ledger that fails loses a line for operators, never a player's money.
  if (!s.ledger.append(lines)) spdlog::error("ledger: {} line(s) of account {} were not recorded", lines.size(), id);
  res.status = 204;
}

}  // namespace

void addProfileRoutes(HttpServer& server, AuthService& auth, ProfileStore& store, const CloudSettings& settings,
                      const ProfileRules& rules, LedgerStore& ledger, const Clock& clock) {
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
  Stores s{auth, store, settings, rules, ledger, clock};
  // One key; the reason of a currency change may come in the header "X-Kopratu-Reason".
  server.put(R"(/db/Users/([^/]+)/([^/]+))", [s](const HttpRequest& req, HttpResponse& res) {
    const std::string id = req.matches[1];
    const std::string key = req.matches[2];
    if (!owner(s.auth, req, res, id)) return;
    auto value = nlohmann::json::parse(req.body, nullptr, false);
    if (value.is_discarded())
      return sendError(res, failure(400, "malformed_json", "The request body is not valid JSON."));
    change(s, id, json{{key, value}}, json::object(),
           headerValue(req, "X-Kopratu-Reason").substr(0, s.settings.profileLimits.maxStringLength), res);
  });
  // Several keys that land together or not at all: {"values": {key: value, ...}, "reason": "...", "expected":
  // {key: value the change was computed from, ...}} ("expected" optional).
  server.post(R"(/db/Users/([^/]+))", [s](const HttpRequest& req, HttpResponse& res) {
    const std::string id = req.matches[1];
    if (!owner(s.auth, req, res, id)) return;
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded())
      return sendError(res, failure(400, "malformed_json", "The request body is not valid JSON."));
    if (!body.is_object() || !body.contains("values") || !body["values"].is_object() || body["values"].empty() ||
        (body.contains("reason") && !body["reason"].is_string()) ||
        (body.contains("expected") && !body["expected"].is_object()))
      return sendError(res, failure(400, "wrong_type", "Send {\"values\": {key: value, ...}, \"reason\": text}."));
    change(s, id, body["values"], body.value("expected", json::object()),
           body.value("reason", std::string()).substr(0, s.settings.profileLimits.maxStringLength), res);
  });
}

}  // namespace kop::cloud
