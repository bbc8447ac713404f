// kopratu-server: the room service over ENet/UDP, with the HTTP cloud services beside it.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bots/bot_level.h"
#include "bots_bridge.h"
#include "bots_host.h"
#include "core/version.h"
#include "http_services.h"
#include "net/service/enet_transport.h"
#include "net/service/enet_workers.h"
#include "net/service/voice_token.h"
#include "server_settings.h"
#include "voice_relay_host.h"

namespace {
std::atomic<bool> stopRequested{false};
extern "C" void onSignal(int) { stopRequested.store(true); }
// The server loop with bots: ENet events, then a frame of every bot 60 times a second.
void runWithBots(kop::net::EnetServer& server, int maxPeers, int count, const std::string& level, int roomSize,
                 double lobbySeconds, const std::string& dataDir, double statsInterval,
                 const std::shared_ptr<spdlog::logger>& log) {
  using clock = std::chrono::steady_clock;
  // Bot peers come after the ENet server's slots (ids 1..maxPeers).
  kop::server::BotsBridge bridge(
      server.service(), [&server] { return server.clock(); }, static_cast<kop::net::PeerId>(maxPeers + 1));
  server.attachPeers(bridge.firstPeer(), &bridge);
  kop::server::BotHostDef def;
  def.bots = count;
  def.roomSize = roomSize;
  def.lobbySeconds = lobbySeconds;
  def.level = kop::bots::parseLevel(level).value_or(kop::bots::BotLevel::Normal);
  def.home = (std::filesystem::path(dataDir) / "bots").string();
  {
    kop::server::BotHost host(def, bridge, log);
    constexpr auto kFrame = std::chrono::microseconds(16667);
    auto nextFrame = clock::now();
    auto nextStats =
        clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(statsInterval));
    while (!stopRequested.load()) {
      server.poll(1);
      const auto now = clock::now();
      if (now >= nextFrame) {
        host.frame(1.f / 60);
        nextFrame += kFrame;
        if (clock::now() - nextFrame > std::chrono::milliseconds(250)) nextFrame = clock::now();  // fell behind
      }
      if (now >= nextStats) {
        server.logStats();
        log->info("bots: {} of {} in rooms", host.inRooms(), host.size());
        nextStats += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(statsInterval));
      }
    }
    server.shutdown();
  }
  server.attachPeers(0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  using kop::server::ServerSettings;
  CLI::App app{"Kopratu room server"};
  std::string configPath, host, dataDir;
  uint16_t port = 0, httpPort = 0;
  int voicePort = -2;  // not given
  app.add_option("--port", port, "UDP port of the room service (default 7350)")->check(CLI::Range(1, 65535));
  app.add_option("--host", host, "address to listen on (default 127.0.0.1)");
  app.add_option("--data", dataDir, "data folder, created when missing (default ./kopratu-data)");
  app.add_option("--config", configPath, "JSON settings file")->check(CLI::ExistingFile);
  app.add_option("--http-port", httpPort, "TCP port of the HTTP cloud services (default 7380)")
      ->check(CLI::Range(1, 65535));
  app.add_option("--voice-port", voicePort, "UDP port of the voice relay (default: --port + 1; 0: no voice)")
      ->check(CLI::Range(0, 65535));
  std::string cloudConfigPath;
  bool noHttp = false;
  app.add_option("--cloud-config", cloudConfigPath, "JSON settings file of the HTTP cloud services")
      ->check(CLI::ExistingFile);
  app.add_flag("--no-http", noHttp, "do not start the HTTP cloud services");
  int botCount = 0, botRoomSize = 5;
  double botLobbySeconds = 20;
  std::string botLevel = "normal";
  app.add_option("--bots", botCount, "host this many bot players, playing in rooms of their own (0: none)")
      ->check(CLI::Range(0, 2000));
  app.add_option("--bot-level", botLevel, "easy, normal or hard")->check(CLI::IsMember({"easy", "normal", "hard"}));
  app.add_option("--bot-room-size", botRoomSize, "places per bot room; one stays open for a person")
      ->check(CLI::Range(2, 10));
  app.add_option("--bot-lobby-seconds", botLobbySeconds, "how long each bot room's lobby stays open for people")
      ->check(CLI::Range(0.0, 600.0));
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
  const bool voicePortChosen = voicePort != -2 || settings.voicePort != -1;
  if (voicePort != -2) settings.voicePort = voicePort;

  std::error_code ec;
  std::filesystem::create_directories(settings.dataDir, ec);
  if (ec) {
    log->error("cannot create data folder {}: {}", settings.dataDir, ec.message());
    return 1;
  }

  // The voice relay first: the room service mints tokens only when the relay is listening.
  std::unique_ptr<kop::server::VoiceRelayHost> voiceRelay;
  auto voiceTokens = std::make_shared<const kop::net::VoiceTokenSigner>(settings.voiceSecret);
  if (settings.voicePort != 0) {
    kop::server::VoiceRelayHostDef voiceDef;
    voiceDef.host = settings.host;
    voiceDef.port = uint16_t(settings.voicePort > 0 ? settings.voicePort : settings.port + 1);
    voiceDef.maxPeers = size_t(settings.maxPeers);
    voiceDef.statsInterval = settings.statsIntervalSeconds;
    voiceDef.logger = log;
    voiceRelay = std::make_unique<kop::server::VoiceRelayHost>(voiceDef, voiceTokens);
    if (!voiceRelay->start()) {
      if (voicePortChosen) return 1;
      log->warn("running without voice chat");
      voiceRelay.reset();
    }
  }
  if (voiceRelay) {
    settings.service.voicePort = voiceRelay->port();
    settings.service.voiceTokens = voiceTokens;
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
  // The bots share the one service of a single-threaded server, on its loop thread.
  if (botCount > 0) workers = 1;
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
  std::thread voiceThread;
  if (voiceRelay) voiceThread = std::thread([&] { voiceRelay->run(stopRequested); });
  if (single && botCount > 0) {
    runWithBots(*single, settings.maxPeers, botCount, botLevel, botRoomSize, botLobbySeconds, settings.dataDir,
                settings.statsIntervalSeconds, log);
  } else if (single) {
    single->run(stopRequested);
  }
  if (pool) pool->run(stopRequested);
  if (voiceThread.joinable()) voiceThread.join();
  http.reset();
  log->info("bye");
  return 0;
}
