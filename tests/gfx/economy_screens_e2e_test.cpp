// The economy's screens on the real graphical client under Xvfb, in-process with the embedded cloud: a player
// signs up, buys a character with kesh (dialog, reward panel), looks through every shop tab, the loadout
// editor, picks the new character in a room and uses both wheels. The script's checks must all hold, and
// every screenshot is a full 1280x720 picture with something drawn on it (the layouts' placement inside the
// window is checked by economy_screens_tests).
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
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "screenshot_colours.h"
#include "virtual_display.h"

namespace kop::gfx {
namespace {

namespace fs = std::filesystem;

#ifdef KOPRATU_BIN
const char* kClient = KOPRATU_BIN;
#else
const char* kClient = nullptr;
#endif

using test::Display;
using test::onPath;

using test::Shot;
using test::load;

TEST(EconomyScreens, EachScreenIsShownAndDoesWhatItShows) {
  if (!kClient) GTEST_SKIP() << "kopratu is not built in this tree";
  Display display;
  if (onPath("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed: the graphical client cannot be run";
  ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
  const fs::path dir = fs::temp_directory_path() / ("kop_economy_screens_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "shots");
  {
    std::ifstream in(fs::path(KOP_TEST_SOURCE_DIR) / "economy" / "shop_screens.kops");
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    for (std::size_t at; (at = script.find("SHOTS")) != std::string::npos;)
      script.replace(at, 5, (dir / "shots").string());
    std::ofstream(dir / "shop.kops") << script;
  }
  const std::string cmd =
      "cd " + dir.string() + " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display.name +
      " SDL_AUDIODRIVER=dummy XDG_STATE_HOME=" + (dir / "state").string() + " timeout 200 " + kClient +
      " --inprocess --home " + (dir / "home").string() + " --script shop.kops > client.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "the script failed; see " << (dir / "client.log");
  const char* shots[] = {"menu",
                         "shop_characters",
                         "shop_confirm",
                         "reward_panel",
                         "shop_pets",
                         "shop_quickchats",
                         "shop_emotes",
                         "loadout_emotes",
                         "shop_packs_goldbar",
                         "shop_pack_not_available",
                         "shop_packs_kesh",
                         "shop_bundles",
                         "selection",
                         "selection_chosen",
                         "wheel_touch",
                         "bubble",
                         "wheel_pc",
                         "bubble_phrase"};
  for (const char* name : shots) {
    SCOPED_TRACE(name);
    const Shot s = load(dir / "shots" / (std::string(name) + ".png"));
    EXPECT_EQ(s.w, 1280);
    EXPECT_EQ(s.h, 720);
    EXPECT_GT(s.colours, 20u) << "looks blank";
  }
  if (!::testing::Test::HasFailure() && !std::getenv("KOP_GFX_E2E_KEEP")) fs::remove_all(dir);
}

}  // namespace
}  // namespace kop::gfx
