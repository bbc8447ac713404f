/*
 * Writes JSON answers and reads tokens and fields out of requests. sendError() ends in sendJson(),
 * so errors carry the same no-store header as successes. The readers report something absent as an
 * empty string or nullopt.
 */
#include "http_json.h"

namespace kop::cloud {

void sendJson(HttpResponse& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.setHeader("Cache-Control", "no-store");
  res.setContent(body.dump(), "application/json");
}

void sendError(HttpResponse& res, const ServiceError& error) {
  if (error.retryAfterSeconds > 0) res.setHeader("Retry-After", std::to_string(error.retryAfterSeconds));
  sendJson(res, error.status, {{"error", {{"code", error.code}, {"message", error.message}}}});
}

std::string bearerToken(const HttpRequest& req) {
  const auto header = req.header("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix has 7 characters, so a header of that size or less holds no token. The match is
  // case-sensitive.
  if (header.size() <= kPrefix.size() || header.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return header.substr(kPrefix.size());
}

std::optional<nlohmann::json> jsonObjectBody(const HttpRequest& req, HttpResponse& res) {
  // The false argument makes bad JSON come back as a discarded value instead of an exception.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    sendError(res, failure(400, "malformed_json", "The request body must be a JSON object."));
    return std::nullopt;
  }
  return body;
}

std::string field(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace kop::cloud
