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

 private:
  cloud::CloudServer server_;
};

// The game's own currency-pack catalog: beside the program when installed, else the source tree's.
std::string defaultStoreProductsFile() {
  const std::filesystem::path relative = "content/catalogs/currency_packs.json";
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
      if (std::filesystem::exists(dir / relative)) return (dir / relative).string();
  return (std::filesystem::path(KOP_DEFAULT_CONTENT_DIR) / "catalogs/currency_packs.json").string();
}

}  // namespace

std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log) {
  try {
    cloud::CloudServerConfig config;
    config.dataDir = std::filesystem::path(settings.dataDir) / "cloud";
    config.host = settings.host;
    config.port = settings.httpPort;
    config.settings = cloud::loadCloudSettings(settings.cloudConfigPath, cloud::processEnvironment());
    if (config.settings.storeProductsFile.empty()) config.settings.storeProductsFile = defaultStoreProductsFile();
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
