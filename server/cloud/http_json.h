#pragma once
// Small helpers every route uses: JSON answers, the JSON error body
// {"error": {"code": ..., "message": ...}}, bearer tokens and body parsing.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include "http_message.h"

#include "service_result.h"

namespace kop::cloud {

void sendJson(HttpResponse& res, int status, const nlohmann::json& body);
void sendError(HttpResponse& res, const ServiceError& error);
// The token of an "Authorization: Bearer <token>" header, empty when there is none.
std::string bearerToken(const HttpRequest& req);
// The body as a JSON object; answers 400 "malformed_json" itself and returns nullopt.
std::optional<nlohmann::json> jsonObjectBody(const HttpRequest& req, HttpResponse& res);
// A string field of a body; empty when it is absent. Non-string values count as absent.
std::string field(const nlohmann::json& body, const char* name);

}  // namespace kop::cloud
