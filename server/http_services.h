#pragma once
// Hook point for the HTTP cloud services (accounts, profiles, web shop) that run next to the room service.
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

// Starts the HTTP cloud services on settings.httpPort with settings.dataDir. Until the cloud library is wired
// in here, it only logs that nothing listens there and returns nullptr.
std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log);

}  // namespace kop::server
