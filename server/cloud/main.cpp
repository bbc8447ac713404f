// kopratu-cloud: the cloud service on its own.
//   kopratu-cloud --port 7380 --data ./cloud-data --config cloud.json
#include <csignal>
#include <cstdio>
#include <iostream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "cloud_server.h"

namespace {
// The handler only sets this flag, since little else is allowed in a signal handler; the loop in
// main() does the actual stopping.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }
}  // namespace

// Command-line values win over the loaded settings. An exception during start-up or shutdown is
// logged and gives exit code 1; a stop by signal gives 0.
int main(int argc, char** argv) {
  CLI::App app{"Kopratu cloud service: accounts, profiles and the web shop login"};
  std::string configFile, dataDir = "cloud-data", host;
  // -1 means not given, because 0 is a valid request for any free port.
  int port = -1;
  app.add_option("--config", configFile, "settings JSON file");
  app.add_option("--data", dataDir, "folder of the databases");
  app.add_option("--host", host, "address to listen on (overrides the setting cloudHost)");
  app.add_option("--port", port, "port to listen on, 0 for any free port (overrides cloudPort)");
  std::string cloudDb;
  app.add_option("--cloud-db", cloudDb, "profile database, postgresql://user@host:port/db (overrides cloudDb)");
  // Returns from main() here on --help or a bad option.
  CLI11_PARSE(app, argc, argv);
  // Logs go to stderr; stdout carries only the line with the port.
  spdlog::set_default_logger(spdlog::stderr_color_mt("cloud"));

  try {
    kop::cloud::CloudServerConfig config;
    config.settings = kop::cloud::loadCloudSettings(configFile, kop::cloud::processEnvironment());
    config.dataDir = dataDir;
    if (!cloudDb.empty()) config.settings.cloudDb = cloudDb;
    config.host = host.empty() ? config.settings.cloudHost : host;
    config.port = port >= 0 ? port : config.settings.cloudPort;
    kop::cloud::CloudServer server(config);
    // The port line follows start(), so whoever waits for it knows that the call has succeeded;
    // std::endl flushes it through a pipe at once.
    server.start();
    // Scripts and tests read the port from this line.
    std::cout << "kopratu-cloud listening on port " << server.port() << std::endl;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!gStop) pause();
    // Reached after SIGINT or SIGTERM: the signal wakes pause() and the loop sees the flag.
    server.stop();
  } catch (const std::exception& e) {
    spdlog::error("kopratu-cloud: {}", e.what());
    return 1;
  }
  return 0;
}
