#pragma once
// The headless runner: one or more script clients with no display and no sound device, against a room
// server over ENet (real time) or an in-process room hub (virtual clock, as fast as possible).
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/deployment_settings.h"

namespace kop::client {

struct HeadlessOptions {
  std::vector<std::string> scripts;     // one per client, or one shared by every client
  int clients = 0;                      // 0: one per script
  std::string home;                     // home folder; with several clients each gets <home>/<index>
  std::optional<ServerAddress> server;  // empty: the settings' region servers
  bool inprocess = false;
  std::string cloudUrl;    // kept in the settings for the cloud layer
  std::string contentDir;  // empty: the build's content folder
  double frameSeconds = 1.0 / 60.0;
  double commandTimeout = 20.0;
  double maxRunSeconds = 600.0;  // a script that never ends is stopped with an error
  std::uint64_t seed = 1;
};

// Runs the scripts to their end. Returns the process exit code: 0 when every script finished, 1 when
// one failed (the reason, with file:line, goes to `err`), 2 for bad options.
int runHeadless(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

// One whole match of five bot clients in a room of their own, printed as a live text view up to the ranking.
int runDemo(const HeadlessOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kop::client
