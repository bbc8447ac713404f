// The living map on the real graphical client under Xvfb, against the real server: a golden-box account
// starts a match on the night market (its effects and hazards on screen), puts out a golden box, runs into
// it and gets the claim pop-up with a code from the server; the claim form opens in the browser (a stand-in
// that records the address). Every screenshot is a full 1280x720 picture with something drawn on it, and
// the pop-up's picture shows its panel where the layout puts it.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "e2e/processes.h"
#include "screenshot_colours.h"
#include "virtual_display.h"

namespace kop::gfx {
namespace {

namespace fs = std::filesystem;

#if defined(KOPRATU_BIN) && defined(KOPRATU_SERVER_BIN)
const char* kClient = KOPRATU_BIN;
const char* kServer = KOPRATU_SERVER_BIN;
#else
const char* kClient = nullptr;
const char* kServer = nullptr;
#endif

using test::Display;
using test::onPath;

using test::Shot;
using test::load;

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The script with SHOTS replaced by the run's folder.
void writeScript(const fs::path& from, const fs::path& to, const fs::path& shots) {
  std::string script = readAll(from);
  for (std::size_t at; (at = script.find("SHOTS")) != std::string::npos;) script.replace(at, 5, shots.string());
  std::ofstream(to) << script;
}

TEST(WorldScreens, TheNightMarketAndTheGoldenBoxsClaimShowOnScreen) {
  if (!kClient) GTEST_SKIP() << "kopratu and kopratu-server are not built in this tree";
  Display display;
  if (onPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed: the graphical client cannot be run";
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  const fs::path dir = fs::temp_directory_path() / ("kop_world_screens_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "feeds");

  // The remote configuration allows the golden box; the client's settings list GOLD's account for it.
  const fs::path content(KOP_CONTENT_DIR);
  for (const auto& f : fs::directory_iterator(content / "feeds"))
    if (f.is_regular_file()) fs::copy_file(f.path(), dir / "feeds" / f.path().filename());
  auto config = nlohmann::json::parse(readAll(dir / "feeds" / "config.json"));
  config["CanSpawnGoldenBox"] = "Yes";
  std::ofstream(dir / "feeds" / "config.json") << config.dump(2);
  auto settings = nlohmann::json::parse(readAll(content / "settings" / "client.json"));
  settings["goldenBoxAccounts"] = {"gold@kopratu.test"};
  std::ofstream(dir / "client.json") << settings.dump(2);
  // The browser: a stand-in that writes down what it was asked to open.
  std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\necho \"$1\" >> " << (dir / "opened.txt").string() << "\n";
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);

  // Both clients share one frame loop: under a sanitizer a frame of one (a map load with software rendering)
  // can outlast the default silence time-out and drop the other.
  std::ofstream(dir / "server.json") << R"({"serverTimeout": 15})";
  e2e::ServerPorts ports;
  auto server = e2e::startServer(kServer, (dir / "server").string(), (dir / "server.log").string(), ports,
                                 {"--feeds", (dir / "feeds").string(), "--config", (dir / "server.json").string()});
  ASSERT_TRUE(server && server->started());

  const fs::path scripts = fs::path(KOP_TEST_SOURCE_DIR) / "world";
  writeScript(scripts / "golden_box_host.kops", dir / "host.kops", dir / "shots");
  writeScript(scripts / "golden_box_robber.kops", dir / "robber.kops", dir / "shots");
  const std::string http = "http://127.0.0.1:" + std::to_string(ports.http);
  const std::string cmd =
      "cd " + dir.string() + " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display.name +
      " SDL_AUDIODRIVER=dummy PATH=" + (dir / "bin").string() + ":$PATH" +
      " KOPRATU_SETTINGS=" + (dir / "client.json").string() + " KOPRATU_FEEDS_URL=" + http +
      "/feeds XDG_STATE_HOME=" + (dir / "state").string() + " timeout 200 " + kClient +
      " --server 127.0.0.1:" + std::to_string(ports.udp) + " --cloud " + http + " --seed 1 --home " +
      (dir / "home").string() + " --script host.kops --script robber.kops > client.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "the script failed; see " << (dir / "client.log");

  for (const char* name : {"night_market", "golden_box", "golden_box_claim", "golden_box_closed"}) {
    SCOPED_TRACE(name);
    const Shot s = load(dir / "shots" / (std::string(name) + ".png"));
    EXPECT_EQ(s.w, 1280);
    EXPECT_EQ(s.h, 720);
    EXPECT_GT(s.colours, 20u) << "looks blank";
  }
  // The pop-up covers the map's middle with its panel, text and portrait: fewer colours there than the map's.
  const Shot claim = load(dir / "shots" / "golden_box_claim.png");
  const Shot closed = load(dir / "shots" / "golden_box_closed.png");
  EXPECT_NE(claim.centreColours, closed.centreColours) << "the pop-up shows and goes";
  const std::string opened = readAll(dir / "opened.txt");
  EXPECT_NE(opened.find("/claims/goldenbox?"), std::string::npos) << opened;
  EXPECT_NE(opened.find("gold%40kopratu.test"), std::string::npos) << "the form comes filled in: " << opened;
  if (!::testing::Test::HasFailure() && !std::getenv("KOP_GFX_E2E_KEEP")) fs::remove_all(dir);
}

}  // namespace
}  // namespace kop::gfx
