#include "http_services.h"

#include <spdlog/spdlog.h>

namespace kop::server {

std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log) {
  log.info("HTTP cloud services not linked into this build; nothing listens on port {}", settings.httpPort);
  return nullptr;
}

}  // namespace kop::server
