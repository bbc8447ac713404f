#pragma once
// The HTTP cloud services (accounts, profiles, web shop login) that run next to the room service.
#include <memory>

#include "server_settings.h"

namespace spdlog {
class logger;
}

namespace kop::server {

// Whatever the HTTP side needs to keep alive; stopping it happens when this is destroyed.
class HttpServices {
 public:
  virtual ~HttpServices() = default;
};

// Starts the HTTP cloud services on settings.httpPort, keeping their data in settings.dataDir/cloud.
// Returns nullptr (after logging why) when they cannot start.
std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log);

}  // namespace kop::server
