#pragma once
// Small helpers every route uses: JSON answers, the JSON error body
// {"error": {"code": ..., "message": ...}}, bearer tokens and body parsing.
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "service_result.h"

namespace kop::cloud {

void sendJson(httplib::Response& res, int status, const nlohmann::json& body);
void sendError(httplib::Response& res, const ServiceError& error);
// The token of an "Authorization: Bearer <token>" header, empty when there is none.
std::string bearerToken(const httplib::Request& req);
// The body as a JSON object; answers 400 "malformed_json" itself and returns nullopt.
std::optional<nlohmann::json> jsonObjectBody(const httplib::Request& req, httplib::Response& res);
// A string field of a body; empty when it is absent. Non-string values count as absent.
std::string field(const nlohmann::json& body, const char* name);

}  // namespace kop::cloud
