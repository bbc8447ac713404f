// kopratu: the game client. A window when a display is present (src/gfx), else headless: automation scripts,
// several in-process clients, or the printed demo match of bots.
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <random>

#include "client/compose/headless_runner.h"
#include "client/deployment_settings.h"
#include "core/version.h"
#ifdef KOP_HAS_GRAPHICS
#include "gfx/graphical_app.h"
#endif

namespace {

// Picks its answer at build time: with KOP_HAS_GRAPHICS the front end is asked at run time,
// without it the answer is a constant false. Callers in main can therefore ask in every build
// without a guard of their own. The kop::gfx:: prefix is needed, since the bare name would call
// this function again.
bool graphicsAvailable() {
#ifdef KOP_HAS_GRAPHICS
  return kop::gfx::graphicsAvailable();
#else
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Kopratu: cops and robbers, online with friends"};
  kop::client::HeadlessOptions opts;
  bool headless = false, demo = false, hasGraphics = false;
  std::string server, logLevel = "info";
  app.set_version_flag("--version", kop::appVersion());
  app.add_flag("--headless", headless, "Run without a display or sound device (scripts)");
  app.add_option("--server", server, "Room server HOST:PORT (every region points there)");
  app.add_option("--cloud", opts.cloudUrl, "Cloud service address (kept for the cloud layer)");
  app.add_option("--home", opts.home, "Folder for preferences and saved data (default: XDG data folder kopratu)");
  app.add_option("--script", opts.scripts, "Automation script (repeat for several clients)");
  app.add_option("--clients", opts.clients, "Number of script clients in this process")->check(CLI::Range(1, 64));
  app.add_flag("--inprocess", opts.inprocess, "Use an in-process room hub on a virtual clock instead of a server");
  app.add_flag("--demo", demo, "One whole match of five bots, printed as a live text view");
  app.add_flag("--has-graphics", hasGraphics, "Exit 0 only when a graphical front end and a display are available");
  app.add_option("--log-level", logLevel, "trace, debug, info, warn, error, critical or off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
  // Optional rather than a plain number, so that an explicit --seed 0 can be told from no seed at
  // all.
  std::optional<std::uint64_t> seed;
  app.add_option("--seed", seed, "Seed of the random source (default: fresh each run; 1 with --inprocess)");
  app.add_option("--timeout", opts.commandTimeout, "Seconds a room or spawn command may take")
      ->check(CLI::PositiveNumber);
#ifdef KOP_HAS_GRAPHICS
  kop::gfx::GraphicsOptions graphics;
  kop::gfx::addGraphicsOptions(app, graphics);
#endif
  // This macro returns from main on a bad argument and also after --help or --version, so
  // everything below works with options that passed their checks.
  CLI11_PARSE(app, argc, argv);

  if (hasGraphics) return graphicsAvailable() ? 0 : 1;
  // Clients on different machines must not draw the same numbers (side choice delays, random sides):
  // a networked run starts from fresh entropy unless a seed is given. In-process runs stay repeatable.
  if (seed) {
    opts.seed = *seed;
  } else if (!opts.inprocess) {
    std::random_device entropy;
    // random_device yields 32 bits a draw, so two draws fill the 64-bit seed: draws of 1 and 2
    // give 0x100000002. The cast must come before the shift, because shifting a 32-bit value by 32
    // is undefined.
    opts.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  }
  // spdlog maps an unknown level name to off, which would silence the log; the IsMember check on
  // the option keeps such names from getting here.
  spdlog::set_level(spdlog::level::from_str(logLevel));

  if (!server.empty()) {
    auto addr = kop::client::parseServerAddress(server);
    if (!addr) {
      std::cerr << "--server: expected HOST:PORT, got '" << server << "'\n";
      return 2;
    }
    opts.server = addr;
  }
  // Tested before the graphical branch, so --demo prints its match even where a display exists.
  // The local server address is only a fallback: --server or --inprocess takes precedence.
  if (demo) {
    if (!opts.server && !opts.inprocess) opts.server = kop::client::ServerAddress{"127.0.0.1", 7350};
    return kop::client::runDemo(opts, std::cout, std::cerr);
  }
#ifdef KOP_HAS_GRAPHICS
  if (!headless && graphicsAvailable()) return kop::gfx::runGraphical(opts, graphics, std::cout, std::cerr);
#endif
  // Reached with --headless or when no display was found, so scripts run on a machine without a
  // screen even if the flag is left out.
  if (!opts.scripts.empty()) return kop::client::runHeadless(opts, std::cout, std::cerr);
  if (headless || !graphicsAvailable()) {
    std::cerr << "nothing to run: give --script FILE (or --demo); see --help\n";
    return 2;
  }
  return 0;
}
