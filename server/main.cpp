// kopratu-server: the room service over ENet/UDP, with the HTTP cloud services beside it.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/version.h"
#include "http_services.h"
#include "net/service/enet_transport.h"
#include "net/service/enet_workers.h"
#include "server_settings.h"

namespace {
std::atomic<bool> stopRequested{false};
extern "C" void onSignal(int) { stopRequested.store(true); }
}  // namespace

int main(int argc, char** argv) {
  using kop::server::ServerSettings;
  CLI::App app{"Kopratu room server"};
  std::string configPath, host, dataDir;
  uint16_t port = 0, httpPort = 0;
  app.add_option("--port", port, "UDP port of the room service (default 7350)")->check(CLI::Range(1, 65535));
  app.add_option("--host", host, "address to listen on (default 127.0.0.1)");
  app.add_option("--data", dataDir, "data folder, created when missing (default ./kopratu-data)");
  app.add_option("--config", configPath, "JSON settings file")->check(CLI::ExistingFile);
  app.add_option("--http-port", httpPort, "TCP port of the HTTP cloud services (default 7380)")
      ->check(CLI::Range(1, 65535));
  std::string cloudConfigPath;
  bool noHttp = false;
  app.add_option("--cloud-config", cloudConfigPath, "JSON settings file of the HTTP cloud services")
      ->check(CLI::ExistingFile);
  app.add_flag("--no-http", noHttp, "do not start the HTTP cloud services");
  app.set_version_flag("--version", std::string("kopratu-server ") + kop::appVersion());
  CLI11_PARSE(app, argc, argv);

  auto log = spdlog::default_logger();
  ServerSettings settings;
  std::string error;
  if (!configPath.empty() && !kop::server::applySettingsFile(configPath, settings, error)) {
    log->error("{}", error);
    return 2;
  }
  if (!kop::server::applyEnvironment(
          settings, [](const char* n) { return std::getenv(n); }, error)) {
    log->error("{}", error);
    return 2;
  }
  if (!host.empty()) settings.host = host;
  if (port) settings.port = port;
  if (httpPort) settings.httpPort = httpPort;
  if (!dataDir.empty()) settings.dataDir = dataDir;
  if (!cloudConfigPath.empty()) settings.cloudConfigPath = cloudConfigPath;
  if (noHttp) settings.httpEnabled = false;

  std::error_code ec;
  std::filesystem::create_directories(settings.dataDir, ec);
  if (ec) {
    log->error("cannot create data folder {}: {}", settings.dataDir, ec.message());
    return 1;
  }

  kop::net::EnetServerDef def;
  def.host = settings.host;
  def.port = settings.port;
  def.service = settings.service;
  def.maxPeers = size_t(settings.maxPeers);
  def.socketReceiveBytes = settings.socketReceiveBytes;
  def.statsInterval = settings.statsIntervalSeconds;
  def.logger = log;
  // One worker runs the plain single-threaded server; more share the port (see net/service/enet_workers.h).
  int workers = settings.workers > 0 ? settings.workers : int(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<kop::net::EnetServer> single;
  std::unique_ptr<kop::net::EnetWorkerServer> pool;
  if (workers == 1) {
    single = std::make_unique<kop::net::EnetServer>(def);
    if (!single->start()) return 1;
  } else {
    pool = std::make_unique<kop::net::EnetWorkerServer>(def, workers);
    if (!pool->start()) return 1;
  }
  std::unique_ptr<kop::server::HttpServices> http;
  if (settings.httpEnabled) {
    http = kop::server::startHttpServices(settings, *log);
    if (!http) return 1;
  }

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  log->info("kopratu-server {} ready (data in {})", kop::appVersion(), settings.dataDir);
  if (single) single->run(stopRequested);
  if (pool) pool->run(stopRequested);
  http.reset();
  log->info("bye");
  return 0;
}
