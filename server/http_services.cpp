#include "http_services.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>

#include "cloud/cloud_server.h"

namespace kop::server {
namespace {

class CloudServices final : public HttpServices {
 public:
  explicit CloudServices(cloud::CloudServerConfig config) : server_(std::move(config)) {}
  cloud::CloudServer& server() { return server_; }
  bool databaseReachable() override { return server_.databaseReachable(); }
  const cloud::StoreLatency& storeWriteLatency() const override { return server_.storeWriteLatency(); }

 private:
  cloud::CloudServer server_;
};

}  // namespace

std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log,
                                                std::function<void(cloud::HttpServer&)> extraRoutes) {
  try {
    cloud::CloudServerConfig config;
    config.dataDir = std::filesystem::path(settings.dataDir) / "cloud";
    config.host = settings.host;
    config.port = settings.httpPort;
    config.settings = cloud::loadCloudSettings(settings.cloudConfigPath, cloud::processEnvironment());
    if (!settings.cloudDb.empty()) config.settings.cloudDb = settings.cloudDb;
    config.extraRoutes = std::move(extraRoutes);
    auto services = std::make_unique<CloudServices>(std::move(config));
    services->server().start();
    log.info("HTTP cloud services listening on {}", services->server().baseUrl());
    return services;
  } catch (const std::exception& e) {
    log.error("HTTP cloud services failed to start: {}", e.what());
    return nullptr;
  }
}

}  // namespace kop::server
