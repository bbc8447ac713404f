/*
 * Registers three GET handlers that answer from the OpsSources callbacks at request time, keeping
 * no results between requests.
 */
#include "ops_routes.h"

#include <nlohmann/json.hpp>

#include "cloud/http_server.h"

namespace kop::server {

void addOpsRoutes(cloud::HttpServer& http, OpsSources sources) {
  // The handlers run after this function has returned, so those that need the sources share
  // ownership of them through this pointer.
  auto shared = std::make_shared<OpsSources>(std::move(sources));
  http.get("/healthz", [](const cloud::HttpRequest&, cloud::HttpResponse& res) {
    res.setHeader("Cache-Control", "no-store");
    res.setContent(R"({"status":"ok"})", "application/json");
  });
  http.get("/readyz", [shared](const cloud::HttpRequest&, cloud::HttpResponse& res) {
    nlohmann::json body;
    bool ready = true;
    // A null check leaves its field out of the body and does not count against readiness. `&=`
    // does not short-circuit, so the directory is still checked and reported when the database is
    // down.
    if (shared->databaseReady) ready &= (body["database"] = shared->databaseReady()).get<bool>();
    if (shared->directoryReady) ready &= (body["directory"] = shared->directoryReady()).get<bool>();
    const bool draining = shared->draining && shared->draining();
    body["draining"] = draining;
    ready &= !draining;
    body["status"] = ready ? "ready" : "unready";
    res.status = ready ? 200 : 503;
    res.setHeader("Cache-Control", "no-store");
    res.setContent(body.dump(), "application/json");
  });
  http.get("/metrics", [shared](const cloud::HttpRequest&, cloud::HttpResponse& res) {
    res.setHeader("Cache-Control", "no-store");
    res.setContent(prometheusText(shared->metrics()), "text/plain; version=0.0.4; charset=utf-8");
  });
}

}  // namespace kop::server
