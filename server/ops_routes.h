#pragma once
// The operator's endpoints on the HTTP port: /healthz (the process serves), /readyz (it can take players:
// database and directory reachable, not draining) and /metrics (Prometheus text).
#include <functional>

#include "ops_metrics.h"

namespace kop::cloud {
class HttpServer;
}

namespace kop::server {

struct OpsSources {
  std::function<NodeMetrics()> metrics;
  std::function<bool()> databaseReady;   // null: no database to check
  std::function<bool()> directoryReady;  // null: not in a cluster
  std::function<bool()> draining;
};

void addOpsRoutes(cloud::HttpServer& http, OpsSources sources);

}  // namespace kop::server
