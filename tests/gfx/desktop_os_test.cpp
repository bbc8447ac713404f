// The desktop's own services: the clipboard on a virtual X display, which addresses reach the browser, and
// the game's Quit closing the real client cleanly.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "gfx/desktop_os.h"
#include "gfx/pictures_dir.h"

// SDL's video start under Xvfb goes through D-Bus, which keeps a buffer for the life of the process; the
// leak check of the sanitizer build looks past that library and at nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace kop::gfx {
namespace {

namespace fs = std::filesystem;

#ifdef KOPRATU_BIN
const char* kClient = KOPRATU_BIN;
#else
const char* kClient = nullptr;
#endif

TEST(DesktopOs, OnlyHttpAddressesGoToTheBrowserWithoutAShell) {
  std::vector<std::vector<std::string>> launched;
  DesktopOs os(false, [&](const std::vector<std::string>& argv) {
    launched.push_back(argv);
    return true;
  });
  const struct {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://127.0.0.1:7380/webshop/account?state=a&b=c", true},
      {"HTTP://example.org/x", true},
      {"http://example.org/$(touch${IFS}/tmp/x);`id`", true},  // handed over as one argument, never to a shell
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--new-window", false},
      {"-https://example.org", false},
      {"https://", false},
      {"", false},
  };
  for (const auto& c : cases) {
    launched.clear();
    EXPECT_EQ(os.openUrl(c.url), c.opens) << c.url;
    if (c.opens)
      EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.url}})) << c.url;
    else
      EXPECT_TRUE(launched.empty()) << c.url;
  }
  // A launcher that cannot start the program reports the page as not opened.
  DesktopOs broken(false, [](const std::vector<std::string>&) { return false; });
  EXPECT_FALSE(broken.openUrl("https://example.org"));
}

TEST(DesktopOs, SpawnsWithoutAShell) {
  const fs::path marker = fs::temp_directory_path() / ("kop_spawn_" + std::to_string(getpid()));
  fs::remove(marker);
  // Through a shell the ';' would run touch; as one argument of echo it is only text.
  ASSERT_TRUE(spawnDetached({"true", "x; touch " + marker.string()}));
  EXPECT_FALSE(spawnDetached({"kopratu-no-such-program-xyz"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(marker));
}

// A virtual X display for the tests that need one; skipped where Xvfb is not installed.
class VirtualDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (system("command -v Xvfb > /dev/null 2>&1") != 0) return;
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
      int fds[2];
      if (pipe(fds) != 0) return;
      pid_ = fork();
      if (pid_ == 0) {
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
        _exit(127);
      }
      close(fds[1]);
      char buf[32] = {};
      ssize_t n = read(fds[0], buf, sizeof buf - 1);
      close(fds[0]);
      std::string number(buf, buf + std::max<ssize_t>(n, 0));
      while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (!number.empty() && waitpid(pid_, nullptr, WNOHANG) == 0 && fs::exists("/tmp/.X11-unix/X" + number))
        display_ = ":" + number;
      else
        stopXvfb();
    }
  }
  static void TearDownTestSuite() { stopXvfb(); }
  static void stopXvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void SetUp() override {
    if (system("command -v Xvfb > /dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }
  static inline std::string display_;
  static inline pid_t pid_ = -1;
};

TEST_F(VirtualDisplay, ClipboardRoundTrip) {
  setenv("DISPLAY", display_.c_str(), 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  {
    DesktopOs os(false);
    os.setText("KOP42 ünïcode");
    EXPECT_EQ(os.text(), "KOP42 ünïcode");
    os.setText("");
    EXPECT_EQ(os.text(), "");
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(VirtualDisplay, QuitEndsTheClientWithExitZeroAndSavedPreferences) {
  if (!kClient) GTEST_SKIP() << "kopratu is not built in this tree";
  const fs::path dir = fs::temp_directory_path() / ("kop_quit_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "quit.kops") << "until controllers.MenuManager.quitRequested == false 30\n"
                                      "call MenuManager.Quit\n"
                                      "wait 120\n";  // never reached: the Quit ends the run
  const auto started = std::chrono::steady_clock::now();
  const std::string cmd =
      "cd " + dir.string() + " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display_ +
      " SDL_AUDIODRIVER=dummy XDG_STATE_HOME=" + (dir / "state").string() + " timeout 60 " + kClient +
      " --server 127.0.0.1:9 --home " + (dir / "home").string() + " --script quit.kops > client.log 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see " << (dir / "client.log");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
  std::ifstream prefsFile(dir / "home" / "preferences.json");
  ASSERT_TRUE(prefsFile.good()) << "no preferences written";
  auto prefs = nlohmann::json::parse(prefsFile, nullptr, false);
  EXPECT_TRUE(prefs.is_object());
  if (!HasFailure()) fs::remove_all(dir);
}

// Where the screenshot button's album goes: the user's pictures folder as XDG names it.
TEST(PicturesFolder, FromTheEnvironmentThenTheUserDirsFileThenHome) {
  const std::string dirs =
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(picturesDirFromUserDirs(dirs, "/home/ann"), "/home/ann/Bilder");
  EXPECT_EQ(picturesDirFromUserDirs("XDG_PICTURES_DIR=\"/srv/photos\"\n", "/home/ann"), "/srv/photos");
  EXPECT_EQ(picturesDirFromUserDirs("XDG_PICTURES_DIR=\"relative/x\"\n", "/home/ann"), "");
  EXPECT_EQ(picturesDirFromUserDirs("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/ann"), "");

  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
  EXPECT_EQ(picturesDir(env({{"XDG_PICTURES_DIR", "/tmp/pics"}, {"HOME", "/home/ann"}})), "/tmp/pics");
  EXPECT_EQ(picturesDir(env({{"HOME", "/nonexistent-home"}})), "/nonexistent-home/Pictures");
  auto config = std::filesystem::temp_directory_path() / ("kop_userdirs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  std::ofstream(config / "user-dirs.dirs") << dirs;
  EXPECT_EQ(picturesDir(env({{"XDG_CONFIG_HOME", config.string()}, {"HOME", "/home/ann"}})), "/home/ann/Bilder");
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace kop::gfx
