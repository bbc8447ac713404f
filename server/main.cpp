// kopratu-server: the room service over ENet/UDP, with the HTTP cloud services beside it.
#include <sched.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bots/bot_level.h"
#include "bots_bridge.h"
#include "bots_host.h"
#include "cloud/http_server.h"
#include "cloud/sqlite_claims_store.h"
#include "cluster_node.h"
#include "cloud/ledger_sqlite_store.h"
#include "cloud/postgres_claims_store.h"
#include "cloud/postgres_db.h"
#include "cloud/postgres_ledger_store.h"
#include "core/version.h"
#include "http_services.h"
#include "json_log.h"
#include "net/service/enet_transport.h"
#include "net/service/enet_workers.h"
#include "net/service/voice_token.h"
#include "ops_routes.h"
#include "server_settings.h"
#include "voice_relay_host.h"

namespace kop::server {
// One line per change, oldest first: time (UTC), key, old value, new value, the client's reason.
// With `cloudDb` the ledger is the one in that PostgreSQL database.
int printLedger(const std::filesystem::path& dataDir, const std::string& cloudDb, const std::string& account) {
  const auto file = dataDir / "ledger.db";
  // A missing ledger file is an error with exit status 1, whereas printClaims takes a missing file
  // as "no claims" and returns 0. Neither looks for a file when a database is given.
  if (cloudDb.empty() && !std::filesystem::exists(file)) {
    std::fprintf(stderr, "no ledger in %s\n", dataDir.string().c_str());
    return 1;
  }
  try {
    std::vector<kop::cloud::LedgerEntry> lines;
    if (cloudDb.empty()) {
      lines = kop::cloud::SqliteLedgerStore(file).list(account);
    } else {
      kop::cloud::PostgresPool pool(cloudDb, 1);
      lines = kop::cloud::PostgresLedgerStore(pool).list(account);
    }
    for (const auto& e : lines) {
      const std::time_t t = static_cast<std::time_t>(e.at);
      char when[32];
      // gmtime returns a shared static buffer; main runs this listing before it starts its own
      // threads.
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
      std::printf("%s\t%s\t%s\t%s\t%s\n", when, e.key.c_str(), e.oldValue.dump().c_str(), e.newValue.dump().c_str(),
                  e.reason.c_str());
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "cannot read the ledger: %s\n", ex.what());
    return 1;
  }
  return 0;
}

// The golden-box claims, one a line: time (UTC), e-mail, platform. With `cloudDb` those in that database.
int printClaims(const std::filesystem::path& dataDir, const std::string& cloudDb) {
  const auto file = dataDir / "cloud" / "claims.db";
  // No file just means that no claim has been stored, so this counts as success. The path is not
  // looked at when cloudDb names a database.
  if (cloudDb.empty() && !std::filesystem::exists(file)) {
    std::printf("no claims (no %s)\n", file.string().c_str());
    return 0;
  }
  try {
    std::vector<kop::cloud::ClaimRecord> claims;
    if (cloudDb.empty()) {
      claims = kop::cloud::SqliteClaimsStore(file).claims();
    } else {
      kop::cloud::PostgresPool pool(cloudDb, 1);
      claims = kop::cloud::PostgresClaimsStore(pool).claims();
    }
    for (const auto& c : claims) {
      char when[32];
      const std::time_t t = static_cast<std::time_t>(c.claimedAt);
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
      std::printf("%s\t%s\t%s\n", when, c.email.c_str(), c.platform.c_str());
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "cannot read the claims: %s\n", ex.what());
    return 1;
  }
  return 0;
}
}  // namespace kop::server

namespace {

// Counts the CPUs in the affinity mask, so a process started under "taskset -c 0-3" gets 4 on a
// larger machine. If the call fails it falls back to hardware_concurrency, which may return 0,
// hence the floor of 1.
int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return int(std::max(1u, std::thread::hardware_concurrency()));
}
std::atomic<bool> stopRequested{false};   // SIGINT: stop now
std::atomic<bool> drainRequested{false};  // SIGTERM: drain, then stop
// The handlers only set a flag, as little else is allowed inside a signal handler. The supervise
// step in main polls both flags and does the real work.
extern "C" void onSignal(int) { stopRequested.store(true); }
extern "C" void onTerminate(int) { drainRequested.store(true); }

// The bots the server hosts (--bots): their in-process bridge to the service, and the bot clients themselves,
// stepped 60 times a second on the server's loop thread.
class HostedBots {
 public:
  // The bridge is built first and attached to the server before the host is created, because the
  // bots talk through it. With maxPeers 64, the first bot peer id is 65.
  HostedBots(kop::net::EnetServer& server, int maxPeers, const kop::server::BotHostDef& def,
             const std::shared_ptr<spdlog::logger>& log)
      : server_(server),
        // Bot peers come after the ENet server's slots (ids 1..maxPeers).
        bridge_(
            server.service(), [&server] { return server.clock(); }, static_cast<kop::net::PeerId>(maxPeers + 1)) {
    server_.attachPeers(bridge_.firstPeer(), &bridge_);
    host_ = std::make_unique<kop::server::BotHost>(def, bridge_, log);
  }
  // The order matters: the bots go first, while their bridge still works, then the server lets go
  // of the bridge pointer before the bridge_ member is destroyed. The server must therefore
  // outlive this object.
  ~HostedBots() {
    host_.reset();
    server_.attachPeers(0, nullptr);
  }
  // Runs at most one frame per call and returns at once when none is due. The due time moves on by
  // a fixed step, so short delays are made up over the next calls. Once it is more than 250 ms
  // behind, about 15 frames, the backlog is dropped instead of being played in a burst.
  void tick() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::microseconds(16667);
    if (Clock::now() < nextFrame_) return;
    host_->frame(1.f / 60);
    nextFrame_ += kFrame;
    if (Clock::now() - nextFrame_ > std::chrono::milliseconds(250)) nextFrame_ = Clock::now();  // fell behind
  }
  std::string summary() const {
    return std::to_string(host_->inRooms()) + " of " + std::to_string(host_->size()) + " in rooms";
  }

 private:
  kop::net::EnetServer& server_;
  kop::server::BotsBridge bridge_;
  std::unique_ptr<kop::server::BotHost> host_;
  std::chrono::steady_clock::time_point nextFrame_ = std::chrono::steady_clock::now();
};
}  // namespace

int main(int argc, char** argv) {
  using kop::server::ServerSettings;
  CLI::App app{"Kopratu room server"};
  // The options land in locals, not in the settings, because the file and the environment must be
  // applied first. An empty string or a port of 0 means "not given"; the range checks keep a user
  // from typing 0 for these two ports.
  std::string configPath, host, dataDir;
  uint16_t port = 0, httpPort = 0;
  // Needs a marker of its own, since 0 turns voice off and -1 is the settings' value for "use the
  // default port".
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
  // "kopratu-server claims list [--data DIR]": the golden-box claims stored in DIR (or in cloudDb), one a line,
  // then exit.
  auto* claims = app.add_subcommand("claims", "golden-box claims stored by the claim form");
  auto* claimsList = claims->add_subcommand("list", "print every claim: time (UTC), e-mail, platform");
  claims->require_subcommand(1);
  // Both levels need fallthrough: an option that "list" does not know climbs to "claims" and from
  // there to the main app. "list" was created before this call, so it does not inherit the
  // setting.
  claims->fallthrough();
  claimsList->fallthrough();  // "--data" after the subcommand is the main option
  std::string feedsDir;
  app.add_option("--feeds", feedsDir, "folder of the feed files served at /feeds/<name> (default content/feeds)");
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
  std::string cluster, clusterAdvertise, logFormat, cloudDb;
  app.add_option("--cluster", cluster, "cluster mode: the Redis directory, redis://HOST:PORT");
  app.add_option("--cluster-advertise", clusterAdvertise, "HOST:PORT clients reach this node at (default host:port)");
  app.add_option("--log-format", logFormat, "text (default) or json: one JSON object a line")
      ->check(CLI::IsMember({"text", "json"}));
  app.add_option("--cloud-db", cloudDb, "the cloud services' database, postgresql://... (default: SQLite files)");
  app.set_version_flag("--version", std::string("kopratu-server ") + kop::appVersion());
  std::string ledgerAccount;
  // Has no fallthrough, so main options go before it, as in "--data DIR ledger ID".
  auto* ledger = app.add_subcommand("ledger", "list the currency changes of one account (its id) and exit");
  ledger->add_option("ACCOUNT", ledgerAccount, "account id")->required();
  // Returns from main here on a parse error, and also after --help or --version.
  CLI11_PARSE(app, argc, argv);
  if (logFormat == "json") kop::server::useJsonLogs();  // before the first line, settings errors included

  auto log = spdlog::default_logger();
  ServerSettings settings;
  std::string error;
  // Settings build up in layers, the later one winning: built-in defaults, this file, the
  // environment, then the command line. Bad settings exit with 2, later failures to start with 1.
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
  if (!feedsDir.empty()) settings.feedsDir = feedsDir;
  if (!cluster.empty()) settings.cluster = cluster;
  if (!clusterAdvertise.empty()) settings.clusterAdvertise = clusterAdvertise;
  if (!logFormat.empty()) settings.logFormat = logFormat;
  if (!cloudDb.empty()) settings.cloudDb = cloudDb;
  // Runs again because the file or the environment may have chosen JSON, which the earlier test of
  // the option alone could not know.
  if (settings.logFormat == "json") kop::server::useJsonLogs();
  // Remembers whether a voice port was asked for, by option or already in the settings. That
  // decides below whether a relay that fails to start ends the program.
  const bool voicePortChosen = voicePort != -2 || settings.voicePort != -1;
  if (voicePort != -2) settings.voicePort = voicePort;

  // Placed after the merge, so the listings use the final data folder and database, and before the
  // folder is created, so that a listing does not leave an empty one behind.
  if (ledger->parsed()) return kop::server::printLedger(settings.dataDir, settings.cloudDb, ledgerAccount);
  if (claimsList->parsed()) return kop::server::printClaims(settings.dataDir, settings.cloudDb);

  std::error_code ec;
  std::filesystem::create_directories(settings.dataDir, ec);
  if (ec) {
    log->error("cannot create data folder {}: {}", settings.dataDir, ec.message());
    return 1;
  }

  // The voice relay first: the room service mints tokens only when the relay is listening.
  std::unique_ptr<kop::server::VoiceRelayHost> voiceRelay;
  // The relay and the room service share this one signer, so the tokens one mints are checked with
  // the same secret by the other.
  auto voiceTokens = std::make_shared<const kop::net::VoiceTokenSigner>(settings.voiceSecret);
  if (settings.voicePort != 0) {
    kop::server::VoiceRelayHostDef voiceDef;
    voiceDef.host = settings.host;
    // With the room port at 7350 and no voice port set, the relay listens on 7351.
    voiceDef.port = uint16_t(settings.voicePort > 0 ? settings.voicePort : settings.port + 1);
    voiceDef.maxPeers = size_t(settings.maxPeers);
    voiceDef.statsInterval = settings.statsIntervalSeconds;
    voiceDef.logger = log;
    voiceRelay = std::make_unique<kop::server::VoiceRelayHost>(voiceDef, voiceTokens);
    if (!voiceRelay->start()) {
      // A port someone asked for must work, so failure is fatal. With the default port the server
      // carries on without voice, and the reset keeps the later voiceRelay tests false.
      if (voicePortChosen) return 1;
      log->warn("running without voice chat");
      voiceRelay.reset();
    }
  }
  if (voiceRelay) {
    settings.service.voicePort = voiceRelay->port();
    settings.service.voiceTokens = voiceTokens;
  }

  // One worker runs the plain single-threaded server; more own their rooms each, behind a front on the port
  // (see net/service/enet_workers.h). By default one per core this process may run on (taskset narrows it),
  // not one per core of the machine.
  int workers = settings.workers > 0 ? settings.workers : usableCores();
  // The bots share the one service of a single-threaded server, on its loop thread.
  if (botCount > 0) workers = 1;
  const int workerBasePort = settings.workerBasePort ? settings.workerBasePort : settings.port + 10;
  // Worker i takes workerBasePort + i: port 7350 with 4 workers gives 7360 to 7363. The sum is
  // checked as an int, before the casts to uint16_t below could wrap it.
  if (workers > 1 && workerBasePort + workers - 1 > 65535) {
    log->error("worker ports {}..{} run past 65535", workerBasePort, workerBasePort + workers - 1);
    return 2;
  }

  // Cluster mode: the directory first, so the service publishes from its first room on. With several workers
  // each is a node of its own, and `directory` is the front's, which holds no rooms.
  std::shared_ptr<kop::cluster::RedisDirectory> directory;
  std::vector<std::shared_ptr<kop::cluster::RedisDirectory>> workerDirectories;
  if (!settings.cluster.empty()) {
    kop::server::ClusterRole front;
    front.holdsRooms = workers == 1;
    directory = kop::server::startClusterDirectory(settings, log, front);
    if (!directory) return 1;
    settings.service.cluster = directory;
    // The extra test on workers keeps the loop from running for a single server, whose directory
    // above already stands for its rooms.
    for (int i = 0; i < workers && workers > 1; ++i) {
      kop::server::ClusterRole role;
      role.worker = i;
      role.workerPort = uint16_t(workerBasePort + i);
      // Divides rounding up, so the shares never add up to less than the total: 100 rooms over 8
      // workers gives 13 each, 104 in all.
      role.maxRooms = (settings.service.maxRooms + workers - 1) / workers;
      workerDirectories.push_back(kop::server::startClusterDirectory(settings, log, role));
      if (!workerDirectories.back()) return 1;
    }
  }
  // One flag shared by the service, the ops routes and supervise. It goes into the service
  // settings before they are assigned to def below, as do the voice and cluster fields; anything
  // set there later would not reach the server.
  auto draining = std::make_shared<std::atomic<bool>>(false);
  settings.service.draining = draining;

  kop::net::EnetServerDef def;
  def.host = settings.host;
  def.port = settings.port;
  def.service = settings.service;
  def.maxPeers = size_t(settings.maxPeers);
  def.socketReceiveBytes = settings.socketReceiveBytes;
  def.statsInterval = settings.statsIntervalSeconds;
  def.logger = log;
  std::unique_ptr<kop::net::EnetServer> single;
  std::unique_ptr<kop::net::EnetWorkerServer> pool;
  // Exactly one of `single` and `pool` is set from here on, and later code tests the pointers to
  // tell the two modes apart.
  if (workers == 1) {
    single = std::make_unique<kop::net::EnetServer>(def);
    if (!single->start()) return 1;
  } else {
    kop::net::EnetWorkersDef poolDef;
    poolDef.server = def;
    poolDef.workers = workers;
    poolDef.workerBasePort = uint16_t(workerBasePort);
    if (directory) {
      // The worker nodes go in by worker index, so entry i belongs to worker i, and the front's
      // directory comes last.
      poolDef.clusterNodes.assign(workerDirectories.begin(), workerDirectories.end());
      poolDef.clusterNodes.push_back(directory);
    }
    pool = std::make_unique<kop::net::EnetWorkerServer>(poolDef);
    if (!pool->start()) return 1;
  }

  // The server's figures, refreshed by the thread that owns the server, read by /metrics.
  std::mutex statsMutex;
  kop::net::EnetServerStats latestStats;
  kop::server::HttpRequestCounts httpCounts;
  // Null until startHttpServices has returned. Routes can be asked before that, from other
  // threads, so each callback loads the pointer once and tests that copy.
  std::atomic<kop::server::HttpServices*> services{nullptr};
  kop::server::OpsSources ops;
  // These callbacks hold references to locals of main. They stay valid because `http` is declared
  // after those locals and is therefore destroyed before them, even on an early return.
  ops.metrics = [&] {
    kop::server::NodeMetrics m;
    {
      // Locked only for the copy, so that gathering the other figures does not hold up supervise,
      // which writes latestStats under the same mutex.
      std::lock_guard lock(statsMutex);
      m.server = latestStats;
    }
    m.draining = draining->load();
    if (pool) m.workers = pool->loads();
    if (directory) {
      m.nodeId = directory->nodeId();
      m.cluster = directory->stats();
    }
    if (auto* h = services.load()) m.storeWrites = h->storeWriteLatency().snapshot();
    m.httpRequests = httpCounts.snapshot();
    if (voiceRelay) m.voice = voiceRelay->stats();
    return m;
  };
  ops.databaseReady = [&] {
    auto* h = services.load();
    return h && h->databaseReachable();
  };
  // Left unset outside cluster mode, where there is no directory to ask.
  if (directory) ops.directoryReady = [&] { return directory->stats().reachable; };
  ops.draining = [&] { return draining->load(); };

  std::unique_ptr<kop::server::HttpServices> http;
  if (settings.httpEnabled) {
    http = kop::server::startHttpServices(settings, *log, [&](kop::cloud::HttpServer& server) {
      server.observe([&](const std::string& method, const std::string& route, int status) {
        httpCounts.count(method, route, status);
      });
      kop::server::addOpsRoutes(server, ops);
    });
    if (!http) return 1;
    services = http.get();
  }

  // Installed once everything has started. Until then the default action applies and a signal
  // simply ends the process.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onTerminate);
  log->info("kopratu-server {} ready (data in {})", kop::appVersion(), settings.dataDir);
  std::thread voiceThread;
  std::atomic<bool> relayStop{false};
  if (voiceRelay) voiceThread = std::thread([&] { voiceRelay->run(relayStop); });

  // SIGTERM drains: no new rooms (a cluster places them on other nodes), running rooms may finish within
  // drainSeconds, then everyone still here is told ServerShutdown. SIGINT stops at once.
  using Clock = std::chrono::steady_clock;
  std::atomic<bool> serverStop{false};
  Clock::time_point drainDeadline{};
  // Called about ten times a second on the main thread in both modes. It publishes the fresh
  // figures, then turns the signal flags into state: SIGINT stops at once, SIGTERM opens the
  // drain.
  auto supervise = [&](const kop::net::EnetServerStats& stats) {
    {
      std::lock_guard lock(statsMutex);
      latestStats = stats;
    }
    if (stopRequested.load()) serverStop = true;
    // The draining test makes this run once, so a second SIGTERM does not push the deadline back.
    if (drainRequested.load() && !draining->load()) {
      draining->store(true);
      if (directory) directory->setDraining(true);
      for (auto& node : workerDirectories) node->setDraining(true);
      drainDeadline = Clock::now() + std::chrono::seconds(settings.drainSeconds);
      log->info("draining: no new rooms; {} room(s) may run for up to {} s", stats.rooms, settings.drainSeconds);
    }
    // Checked in the same pass that opens the drain, so a server without rooms stops right away.
    // With 3 rooms and drainSeconds at 600 it stops when the last room closes or after 600 s,
    // whichever comes first.
    if (draining->load() && (stats.rooms == 0 || Clock::now() >= drainDeadline)) serverStop = true;
  };
  std::unique_ptr<HostedBots> bots;
  if (single && botCount > 0) {
    kop::server::BotHostDef botDef;
    botDef.bots = botCount;
    botDef.roomSize = botRoomSize;
    botDef.lobbySeconds = botLobbySeconds;
    botDef.level = kop::bots::parseLevel(botLevel).value_or(kop::bots::BotLevel::Normal);
    botDef.home = (std::filesystem::path(settings.dataDir) / "bots").string();
    bots = std::make_unique<HostedBots>(*single, settings.maxPeers, botDef, log);
  }
  if (single) {
    auto nextStats = Clock::now() + std::chrono::seconds(settings.statsIntervalSeconds);
    auto nextLook = Clock::now();
    while (!serverStop.load()) {
      single->poll(bots ? 1 : 5);
      if (bots) bots->tick();
      // A draining server's bots leave at once: their rooms would otherwise hold the drain to its deadline.
      if (bots && draining->load()) {
        log->info("draining: the bots leave");
        bots.reset();
      }
      if (Clock::now() >= nextLook) {
        // Counted from now, so a late pass just shifts the next look. The statistics time below
        // advances by whole intervals instead and keeps its rhythm.
        nextLook = Clock::now() + std::chrono::milliseconds(100);
        supervise(single->stats());
      }
      if (Clock::now() >= nextStats) {
        single->logStats();
        if (bots) log->info("bots: {}", bots->summary());
        nextStats += std::chrono::seconds(settings.statsIntervalSeconds);
      }
    }
    // The server shuts down while the bots' bridge is still attached; the bots go next, because
    // their destructor calls back into `single`.
    single->shutdown();
    bots.reset();
  } else {
    // pool->run takes a thread of its own, leaving this one free to supervise. Setting serverStop
    // ends both loops, and the join makes sure the pool has finished before its directories are
    // stopped below.
    std::thread serving([&] { pool->run(serverStop); });
    while (!serverStop.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      supervise(pool->stats());
    }
    serving.join();
  }
  if (directory) directory->stop();  // the others forget this node now, not at its expiry
  for (auto& node : workerDirectories) node->stop();
  relayStop = true;
  // Not joinable when no relay was started. A started thread has to be joined, since destroying a
  // joinable std::thread terminates the program.
  if (voiceThread.joinable()) voiceThread.join();
  // Goes down last, so the ops routes keep answering throughout the drain, and before the locals
  // that its callbacks refer to.
  http.reset();
  log->info("bye");
  return 0;
}
