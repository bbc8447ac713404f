/*
 * Builds and starts the HTTP cloud server together with the feed folder it serves.
 * startHttpServices merges the server settings with the cloud settings file, fills in content
 * paths left empty, and hands config and folder to one owning object that the caller keeps. The
 * feed routes enter through the config's extraRoutes callback, which also runs the caller's own. A
 * std::exception on the way is logged and becomes a null return.
 */
#include "http_services.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>

#include "cloud/cloud_server.h"
#include "feeds/feed_folder.h"
#include "feeds/feed_routes.h"

namespace kop::server {
namespace {

class CloudServices final : public HttpServices {
 public:
  // Members initialise in declaration order, so feeds_ already owns the folder when withFeeds
  // takes its raw pointer.
  CloudServices(cloud::CloudServerConfig config, std::unique_ptr<feeds::FeedFolder> feeds)
      : feeds_(std::move(feeds)), server_(withFeeds(std::move(config), feeds_.get())) {}
  cloud::CloudServer& server() { return server_; }
  bool databaseReachable() override { return server_.databaseReachable(); }
  const cloud::StoreLatency& storeWriteLatency() const override { return server_.storeWriteLatency(); }

 private:
  // The feeds beside whatever routes the host adds.
  static cloud::CloudServerConfig withFeeds(cloud::CloudServerConfig config, feeds::FeedFolder* feeds) {
    // The init-capture moves the caller's callback out before the new lambda takes its place in
    // the config, so the wrapper calls the old one and not itself. An empty callback tests false
    // and is skipped.
    config.extraRoutes = [feeds, hostRoutes = std::move(config.extraRoutes)](cloud::HttpServer& http) {
      feeds::addFeedRoutes(http, *feeds);
      if (hostRoutes) hostRoutes(http);
    };
    return config;
  }
  // Declared first: the server's routes use the folder until the server has stopped.
  std::unique_ptr<feeds::FeedFolder> feeds_;
  cloud::CloudServer server_;
};

// The game's own currency-pack catalog: beside the program when installed, else the source tree's.
std::string defaultStoreProductsFile() {
  const std::filesystem::path relative = "content/catalogs/currency_packs.json";
  std::error_code ec;
  // Linux's link to the running executable. From /opt/game/bin/server the loop tries
  // /opt/game/bin, /opt/game and /opt, and stops before the root folder.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
      if (std::filesystem::exists(dir / relative)) return (dir / relative).string();
  return (std::filesystem::path(KOP_DEFAULT_CONTENT_DIR) / "catalogs/currency_packs.json").string();
}

// The content folder shipped beside the program, else the one of the source tree it was built from.
std::filesystem::path defaultFeedsDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Looks only in the executable's own folder, without the climb that defaultStoreProductsFile
    // makes.
    auto beside = exe.parent_path() / "content" / "feeds";
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  return std::filesystem::path(KOP_DEFAULT_CONTENT_DIR) / "feeds";
}

}  // namespace

std::unique_ptr<HttpServices> startHttpServices(const ServerSettings& settings, spdlog::logger& log,
                                                std::function<void(cloud::HttpServer&)> extraRoutes) {
  try {
    cloud::CloudServerConfig config;
    config.dataDir = std::filesystem::path(settings.dataDir) / "cloud";
    config.host = settings.host;
    config.port = settings.httpPort;
    config.settings = cloud::loadCloudSettings(settings.cloudConfigPath, cloud::processEnvironment());
    if (config.settings.storeProductsFile.empty()) config.settings.storeProductsFile = defaultStoreProductsFile();
    // Going up twice from content/catalogs/currency_packs.json gives content, hence
    // content/webshop/catalog.json.
    if (config.settings.webShopCatalogFile.empty())
      config.settings.webShopCatalogFile =
          (std::filesystem::path(defaultStoreProductsFile()).parent_path().parent_path() / "webshop/catalog.json")
              .string();
    // Applied after the cloud settings are loaded, so the server's own database setting wins over
    // theirs.
    if (!settings.cloudDb.empty()) config.settings.cloudDb = settings.cloudDb;
    config.extraRoutes = std::move(extraRoutes);
    auto feedsDir = settings.feedsDir.empty() ? defaultFeedsDir() : std::filesystem::path(settings.feedsDir);
    if (!std::filesystem::is_directory(feedsDir))
      log.warn("feeds folder {} does not exist; /feeds answers 404 until it does", feedsDir.string());
    auto folder = std::make_unique<feeds::FeedFolder>(feedsDir, std::size_t(settings.maxFeedBytes));
    auto services = std::make_unique<CloudServices>(std::move(config), std::move(folder));
    services->server().start();
    log.info("HTTP cloud services listening on {} (feeds from {})", services->server().baseUrl(), feedsDir.string());
    return services;
  } catch (const std::exception& e) {
    log.error("HTTP cloud services failed to start: {}", e.what());
    return nullptr;
  }
}

}  // namespace kop::server
