#pragma once
// What an operator watches, in the Prometheus text format (version 0.0.4) that /metrics answers with.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "cloud/timed_profile_store.h"
#include "cluster/redis_directory.h"
#include "net/service/enet_transport.h"
#include "net/service/enet_workers.h"
#include "voice_relay.h"

namespace kop::server {

// HTTP answers by method, route pattern and status, counted as requests finish (any thread).
class HttpRequestCounts {
 public:
  void count(const std::string& method, const std::string& route, int status);
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t> counts_;
};

struct NodeMetrics {
  std::string nodeId;  // label of every series; empty outside a cluster
  net::EnetServerStats server;
  std::vector<net::WorkerLoad> workers;  // with several workers: each one's, then the front's
  bool draining = false;
  std::optional<cluster::RedisDirectory::Stats> cluster;
  std::optional<cloud::StoreLatency::Snapshot> storeWrites;
  std::map<std::tuple<std::string, std::string, int>, std::uint64_t> httpRequests;
  std::optional<VoiceRelayStats> voice;  // empty when the node runs without voice
};

std::string prometheusText(const NodeMetrics& m);

}  // namespace kop::server
