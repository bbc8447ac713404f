#pragma once
// Settings of kopratu-server: where it listens, where it keeps data, and the room service's limits.
// Sources, later ones winning: built-in defaults, the JSON file given with --config, environment variables
// KOPRATU_<NAME> (core/env_names.h: maxRooms -> KOPRATU_MAX_ROOMS, or the older KOPRATU_MAXROOMS),
// command-line flags.
#include <cstdint>
#include <functional>
#include <string>

#include "net/service/service_settings.h"

namespace kop::server {

struct ServerSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 7350;      // UDP, room service
  uint16_t httpPort = 7380;  // TCP, HTTP cloud services
  std::string dataDir = "./kopratu-data";
  std::string cloudConfigPath;  // JSON settings of the HTTP cloud services (--cloud-config); empty: defaults + env
  bool httpEnabled = true;      // --no-http turns the HTTP cloud services off
  // Folder of the feed files served at /feeds/<name> on the HTTP port (--feeds); empty: the content's feeds.
  std::string feedsDir;
  int maxFeedBytes = 1 << 20;  // largest feed file served
  net::ServiceSettings service;
  int workers = 0;                   // threads owning rooms, each on its own port; 0: one per core
  int workerBasePort = 0;            // UDP, worker i listens on this + i (when workers > 1); 0: port + 10
  int maxPeers = 4000;               // connections one worker takes (ENet's own ceiling: 4095)
  int socketReceiveBytes = 8 << 20;  // UDP receive buffer asked for; the kernel may cap it (rmem_max)
  int statsIntervalSeconds = 60;     // how often the counters are logged
  // Voice relay (UDP): -1 = the room service's port + 1, 0 = no voice. Its token secret signs the access
  // tokens the room service mints; empty = a random one drawn at start (never built in).
  int voicePort = -1;
  std::string voiceSecret;
  // Cluster mode: the Redis directory shared by every node ("redis://HOST:PORT"; empty: this server alone),
  // the address clients reach this node at ("host:port"; empty: host and port), a unique node id (empty:
  // that address) and how long a silent node stays listed.
  std::string cluster;
  std::string clusterAdvertise;
  std::string clusterNodeId;
  int clusterExpirySeconds = 5;
  // SIGTERM: no new rooms, running rooms may finish for this long, then everyone gets ServerShutdown.
  int drainSeconds = 30;
  std::string logFormat = "text";  // "json": one JSON object a line
  std::string cloudDb;             // the cloud services' database (postgresql://...); empty: SQLite files
};

// Every key the file and the environment accept, in file order.
const std::vector<std::string>& settingKeys();
// Reads a JSON object of settings. Unknown keys and wrong types are errors. Returns false with `error` set.
bool applySettingsJson(const std::string& jsonText, ServerSettings& settings, std::string& error);
bool applySettingsFile(const std::string& path, ServerSettings& settings, std::string& error);
// Applies every KOPRATU_<NAME> that `getenv` knows. Lists are comma-separated ("a,b"); the concurrent-user
// limits read "appId=limit,appId=limit".
bool applyEnvironment(ServerSettings& settings, const std::function<const char*(const char*)>& getenv,
                      std::string& error);

}  // namespace kop::server
