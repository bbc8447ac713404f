#pragma once
// The cloud service in one object: authentication, the profile database and the web
// shop login sandbox, served over HTTP. kopratu-server runs it in-process; kopratu-cloud
// runs it alone.
//
//   kop::cloud::CloudServerConfig config;
//   config.dataDir = "/var/lib/kopratu";
//   config.settings = kop::cloud::loadCloudSettings(settingsFile, kop::cloud::processEnvironment());
//   config.port = 7380;                 // 0 picks a free port
//   kop::cloud::CloudServer server(config);
//   server.start();                     // throws std::runtime_error with the reason
//   ... server.port() ...
//   server.stop();
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "settings.h"

namespace kop::cloud {

class HttpServer;

struct CloudServerConfig {
  std::filesystem::path dataDir = "data";  // created if missing; holds the SQLite files
  std::string host = "127.0.0.1";
  int port = 7380;
  CloudSettings settings;
  std::shared_ptr<const Clock> clock;  // null: the system clock
  // Further routes of the process that hosts the service (kopratu-server's feeds, /healthz, /readyz,
  // /metrics), added before it starts serving.
  std::function<void(HttpServer&)> extraRoutes;
};

class StoreLatency;

class CloudServer {
 public:
  explicit CloudServer(CloudServerConfig config);
  ~CloudServer();  // stops the server
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  // Opens the stores, binds the port and serves on background threads.
  void start();
  // Stops serving and waits for requests in flight; safe to call twice.
  void stop();
  int port() const;
  // "http://<host>:<port>" as clients reach it.
  std::string baseUrl() const;
  // Readiness: the profile database answers a read now.
  bool databaseReachable();
  // How long profile writes took, from start().
  const StoreLatency& storeWriteLatency() const;

 private:
  void startStore(HttpServer& http);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kop::cloud
