#pragma once
// The HTTP cloud services (accounts, profiles, web shop login) that run next to the room service.
#include <functional>
#include <memory>

#include "server_settings.h"

namespace spdlog {
class logger;
}

namespace kop::cloud {
class HttpServer;
class StoreLatency;
}  // namespace kop::cloud

namespace kop::server {

// Whatever the HTTP side needs to keep alive; stopping it happens when this is destroyed.
class HttpServices {
 public:
  virtual ~HttpServices() = default;
  virtual bool databaseReachable() = 0;
  virtual const cloud::StoreLatency& storeWriteLatency() const = 0;
};

// Starts the HTTP cloud services on settings.httpPort, keeping their data in settings.dataDir/cloud (or in
// settings.cloudDb), with `extraRoutes` (the operator's endpoints) beside them. Returns nullptr (after
// logging why) when they cannot start.
std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log,
                                                std::function<void(cloud::HttpServer&)> extraRoutes = {});

}  // namespace kop::server
