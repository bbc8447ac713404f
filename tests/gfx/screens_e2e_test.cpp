// The graphical client end to end: kopratu-server on a free loopback port, a virtual X display,
// and two kopratu processes driven by scripts (the first one on screen). Each screenshot must be a
// real frame: the controls drawn where their layout puts them, the map and both avatars in the match.
#include <SDL.h>
#include <SDL_image.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "engine/world.h"
#include "gfx/label_translator.h"
#include "gfx/screen_layouts.h"
#include "gfx/ui_layout.h"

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

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= p.size();) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path candidate = fs::path(p.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

int freeUdpPort() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool udpPortTaken(int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(s);
  return taken;
}

pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keepFd) close(fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

struct Rgb {
  int r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  bool near(const Rgb& o, int tol = 6) const {
    return std::abs(r - o.r) <= tol && std::abs(g - o.g) <= tol && std::abs(b - o.b) <= tol;
  }
};

// An RGB picture read back from a PNG.
struct Picture {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  static Picture load(const fs::path& file, bool keepAlphaAsMask = false) {
    Picture p;
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return p;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    p.w = s->w;
    p.h = s->h;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        auto* c = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
        // Transparent pixels of art become a marker no screen pixel has.
        if (keepAlphaAsMask && c[3] < 200)
          p.px.push_back({-1000, -1000, -1000});
        else
          p.px.push_back({c[0], c[1], c[2]});
      }
    SDL_FreeSurface(s);
    return p;
  }
  // The most frequent colour of a region (text and outlines are a minority on a control).
  Rgb mode(const PixelRect& r) const {
    std::map<Rgb, int> count;
    for (int y = int(r.y) + 3; y < int(r.y + r.h) - 3; ++y)
      for (int x = int(r.x) + 3; x < int(r.x + r.w) - 3; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) ++count[px[y * w + x]];
    Rgb best{-1, -1, -1};
    int n = 0;
    for (auto& [c, k] : count)
      if (k > n) best = c, n = k;
    return best;
  }
  std::size_t distinctColours() const { return std::set<Rgb>(px.begin(), px.end()).size(); }
  // Lines of white text in a region: runs of pixel rows holding near-white pixels. Rows drawn on top
  // of each other count once.
  int whiteTextBands(const PixelRect& r) const {
    int bands = 0;
    bool inBand = false;
    for (int y = int(r.y); y < int(r.y + r.h) && y < h; ++y) {
      bool white = false;
      for (int x = int(r.x); x < int(r.x + r.w) && x < w && !white; ++x) {
        const Rgb& c = px[y * w + x];
        white = c.r > 225 && c.g > 225 && c.b > 225;
      }
      if (white && !inBand) ++bands;
      inBand = white;
    }
    return bands;
  }
};

Rgb hex(const char* s) {
  const unsigned long v = std::stoul(s + 1, nullptr, 16);
  return {int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
}

// Window rect of a node of a scene's screens at 1280x720; `extraFile` is a layout a controller
// merges under `extraParent` at run time (the birth-date form inside the sign-in screen).
PixelRect layoutRect(const std::string& scene, const std::string& path, const std::string& extraFile = {},
                     const std::string& extraParent = {}, int width = 1280, int height = 720) {
  engine::World world;
  EXPECT_TRUE(loadSceneScreens(world.ui(), fs::path(KOP_CONTENT_DIR) / "ui", scene).ok);
  if (!extraFile.empty()) {
    std::ifstream in(fs::path(KOP_CONTENT_DIR) / "ui" / extraFile);
    EXPECT_TRUE(mergeLayout(world.ui(), nlohmann::json::parse(in), extraParent).ok) << extraFile;
  }
  for (auto* n = world.ui().find(path); n; n = n->parent()) n->setVisible(true);
  UiLayout layout;
  layout.build(world.ui(), width, height);
  const LaidOutNode* n = layout.find(world.ui().find(path));
  EXPECT_NE(n, nullptr) << path;
  return n ? n->rect : PixelRect{};
}

// How many pixels of a square around (cx, cy) have a colour of the character's idle frame
// (4-bit per channel) that the map's tileset does not use: the avatar is really drawn there.
int characterPixels(const Picture& shot, float cx, float cy, const std::string& sheet, int half = 60) {
  auto q = [](Rgb c) { return Rgb{c.r >> 4, c.g >> 4, c.b >> 4}; };
  Picture art = Picture::load(fs::path(KOP_CONTENT_DIR) / "art" / (sheet + ".png"), true);
  Picture tiles = Picture::load(fs::path(KOP_CONTENT_DIR) / "art/world/tiles.png");
  std::set<Rgb> floor, body;
  for (auto c : tiles.px) floor.insert(q(c));
  for (int y = 0; y < 64 && y < art.h; ++y)
    for (int x = 0; x < 64 && x < art.w; ++x)
      if (Rgb c = art.px[y * art.w + x]; c.r >= 0 && !floor.count(q(c))) body.insert(q(c));
  int hits = 0;
  for (int y = int(cy) - half; y < int(cy) + half; ++y)
    for (int x = int(cx) - half; x < int(cx) + half; ++x)
      if (x >= 0 && y >= 0 && x < shot.w && y < shot.h && body.count(q(shot.px[y * shot.w + x]))) ++hits;
  return hits;
}

// Where the camera looks when it follows an avatar at (x, y): the avatar, held so the view stays on the map
// (the map's top-left corner at the origin, one unit a 32 px tile, the view 10 units high at 1280x720).
std::pair<float, float> viewCentre(float x, float y, const std::string& scene) {
  auto map = nlohmann::json::parse(std::ifstream(fs::path(KOP_CONTENT_DIR) / "maps" / (scene + ".json")));
  const float w = map["width"].get<float>() * map["tilewidth"].get<float>() / 32;
  const float h = map["height"].get<float>() * map["tileheight"].get<float>() / 32;
  const float halfW = 640 / 72.0f, halfH = 5;
  return {std::clamp(x, halfW, w - halfW), std::clamp(y, -h + halfH, -halfH)};
}

// The texts of a dump's UI nodes that are shown (the node and all its parents visible), by path.
std::map<std::string, std::string> shownTexts(const nlohmann::json& dump) {
  std::map<std::string, bool> visible;
  for (const auto& n : dump["ui"]) visible[n["path"]] = n["visible"];
  std::map<std::string, std::string> out;
  for (const auto& n : dump["ui"]) {
    std::string path = n["path"];
    bool shown = true;
    for (std::string up = path; shown && !up.empty();) {
      shown = visible[up];
      const auto slash = up.find_last_of('/');
      up = slash == std::string::npos ? std::string() : up.substr(0, slash);
    }
    if (shown && !n["text"].get<std::string>().empty()) out[path] = n["text"];
  }
  return out;
}

std::string shownText(const nlohmann::json& dump, const std::string& path) {
  auto all = shownTexts(dump);
  auto it = all.find(path);
  return it == all.end() ? std::string() : it->second;
}

class GraphicalClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = findOnPath("Xvfb");
    if (xvfb_.empty() || !kClient) return;
    dir_ = fs::temp_directory_path() / ("kop_gfx_e2e_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // Xvfb picks a free display and writes its number to the pipe. On a loaded machine it has been seen to
    // report a display and stop at once: then it is started again.
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
      int fds[2];
      if (pipe(fds) != 0) return;
      xvfbPid_ = spawn({xvfb_, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
                       fds[1]);
      close(fds[1]);
      char buf[32] = {};
      ssize_t n = read(fds[0], buf, sizeof buf - 1);
      close(fds[0]);
      std::string number(buf, buf + std::max<ssize_t>(n, 0));
      while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const bool alive = waitpid(xvfbPid_, nullptr, WNOHANG) == 0;
      if (!number.empty() && alive && fs::exists("/tmp/.X11-unix/X" + number))
        display_ = ":" + number;
      else if (alive)
        stop(xvfbPid_);
      else
        xvfbPid_ = -1;
    }
    if (display_.empty()) return;

    port_ = freeUdpPort();
    httpPort_ = freeUdpPort();
    // Both clients share one frame loop: under a sanitizer a frame of one (a map reload with software
    // rendering) can outlast the default silence time-out and drop the other.
    write("server.json", R"({"serverTimeout": 15})");
    serverPid_ = spawn({kServer, "--port", std::to_string(port_), "--http-port", std::to_string(httpPort_), "--data",
                        (dir_ / "server").string(), "--config", (dir_ / "server.json").string()});
    // The server is up once its port is taken (bounded: a server that never binds fails the run below).
    for (int i = 0; i < 200 && !udpPortTaken(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Every step waits on what it needs (bounded), never on a guessed delay, so a loaded machine only
    // makes the run slower. ALICE is on screen; BOB joins her room and stays until her match is over.
    const std::string S = "CanvasRoot/SafeAreaUI/";
    const std::string shots = dir_.string() + "/";
    write("alice.kops",
          "nick ALICE\n"
          // A fresh device asks for the birth date before the sign-in buttons.
          "until ui[path=" +
              S +
              "P_SignIn/P_BirthDate].visible == true 30\n"
              "screenshot " +
              shots +
              "birthdate.png\n"
              "press " +
              S +
              "P_SignIn/P_BirthDate/SubmitButton\n"
              "until ui[path=" +
              S +
              "P_SignIn/P_BirthDate].visible == false 30\n"
              "until ui[path=" +
              S +
              "P_SignIn/StartMenu/SignInButtons].visible == true 30\n"
              "screenshot " +
              shots +
              "signin.png\n"
              // A guest, as a player signs in: the title screen's start button, then the name
              // form that a guest without a stored name meets on the main menu.
              "press " +
              S +
              "P_SignIn/StartMenu/SignInButtons/ButtonGuest\n"
              "until ui[path=" +
              S +
              "P_SignIn/StartMenu/ButtonStart].visible == true 30\n"
              "press " +
              S +
              "P_SignIn/StartMenu/ButtonStart\n"
              "until ui[path=" +
              S +
              "P_MainMenu/NameForm].visible == true 30\n"
              "type " +
              S +
              "P_MainMenu/NameForm/NameInput ALICE\n"
              "until ui[path=" +
              S +
              "P_MainMenu/NameForm/NameButton].interactable == true 10\n"
              "press " +
              S +
              "P_MainMenu/NameForm/NameButton\n"
              "until ui[path=" +
              S +
              "P_MainMenu/NameForm].visible == false 10\n"
              "until ui[path=" +
              S +
              "P_SignIn/LoadingOverlay].visible == false 30\n"
              "dump " +
              shots +
              "menu.json\n"
              "call ScreenshotsTaker.TakeScreenshot\n"
              "screenshot " +
              shots +
              "menu.png\n"
              // The news panel fed by the server's sample feeds, and the tutorial's first page.
              "call NewsMenu.Open\n"
              "until controllers.NewsMenu.newsLists.length > 0 20\n"
              "screenshot " +
              shots +
              "news.png\n"
              "dump " +
              shots +
              "news.json\n"
              "call NewsMenu.Close\n"
              "call TutorialSlide.Open\n"
              "screenshot " +
              shots +
              "tutorial.png\n"
              "dump " +
              shots +
              "tutorial.json\n"
              "call TutorialSlide.Close\n"
              "press " +
              S +
              "P_MainMenu/TopBar/ButtonSettings\n"
              "until ui[path=" +
              S +
              "P_Settings].visible == true 10\n"
              "screenshot " +
              shots +
              "settings.png\n"
              "press " +
              S +
              "P_Settings/ButtonClose\n"
              "room create GFXE2E 4\n"
              "until ui[path=" +
              S +
              "P_Lobby/SidePickPanel].visible == true 30\n"
              "screenshot " +
              shots +
              "lobby.png\n"
              // A one-line notice: the room code copied.
              "call GameManager.CopyRoomCode\n"
              "until ui[path=NoticeCanvas/Notice].visible == true 5\n"
              "screenshot " +
              shots +
              "notice.png\n"
              "dump " +
              shots +
              "notice.json\n"
              "spawn robber\n"
              "until objects[owner=BOB].fields.Animator.set contains characters/ 60\n"
              "until controllers.GameManager.policeAvatars[0].filled == true 60\n"
              "call GameManager.HostStartOrCancel\n"
              "until controllers.GameManager.gameStart == true 60\n"
              // The master places both avatars at their spawn points as the match starts.
              "wait 1\n"
              "screenshot " +
              shots +
              "match.png\n"
              "dump " +
              shots +
              "alice.json\n"
              "press " +
              S +
              "ButtonOpenSettings\n"
              "until ui[path=" +
              S +
              "IngameSettings].visible == true 10\n"
              "screenshot " +
              shots +
              "ingame_settings.png\n"
              "press " +
              S +
              "IngameSettings/ButtonClose\n"
              // An item in the slot, then ALICE drops it and walks back onto her own banana.
              "item Banana\n"
              "wait 0.2\n"
              "screenshot " +
              shots +
              "item_slot.png\n"
              "dump " +
              shots +
              "item_slot.json\n"
              "item use\n"
              "axis Horizontal 1\n"
              "until objects[owner=ALICE].fields.PlayerControllerNet.isFalling == true 5\n"
              "axis Horizontal 0\n"
              "wait 0.4\n"
              "screenshot " +
              shots +
              "banana_trip.png\n"
              "dump " +
              shots +
              "banana_trip.json\n"
              // BOB catches ALICE, the only robber: the busted panel, the police win, the lose banner,
              // the end screen and, after its countdown, the lobby of the reloaded map.
              "until ui[path=" +
              S +
              "RobberBusted].visible == true 30\n"
              "screenshot " +
              shots +
              "busted.png\n"
              "until ui[path=" +
              S +
              "RobberLosePanel].visible == true 20\n"
              "wait 0.2\n"
              "screenshot " +
              shots +
              "banner.png\n"
              "dump " +
              shots +
              "banner.json\n"
              "until ui[path=" +
              S +
              "EndScreen2].visible == true 30\n"
              "wait 0.3\n"
              "screenshot " +
              shots +
              "end.png\n"
              "dump " +
              shots +
              "alice_end.json\n"
              "until ui[path=" +
              S +
              "P_Lobby/SidePickPanel].visible == true 40\n"
              "wait 0.5\n"
              "screenshot " +
              shots + "lobby_again.png\n");
    write("bob.kops",
          "nick BOB\n"
          "room join GFXE2E\n"
          "spawn police\n"
          "until controllers.GameManager.gameStart == true 90\n"
          // Both clients run on one clock: ALICE's match screenshots are taken by then.
          "wait 3\n"
          "chase ALICE 12\n"
          "until controllers.GameManager.gameEnded == true 30\n"
          // Stay in the room until ALICE is back in the lobby of the reloaded map.
          "until controllers.GameManager.hasLocalPlayer == false 60\n"
          "wait 5\n");

    // The display server's and GL driver's libraries leave allocations at exit that no suppression can name
    // (their frames are unknown modules); leak checks stay on for every headless test of our own code.
    std::string cmd = "cd " + dir_.string() +
                      " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display_ +
                      " SDL_AUDIODRIVER=dummy XDG_PICTURES_DIR=" + (dir_ / "pictures").string() +
                      " KOPRATU_FEEDS_URL=http://127.0.0.1:" + std::to_string(httpPort_) + "/feeds" +
                      " XDG_STATE_HOME=" + (dir_ / "state").string() + " timeout 200 " + kClient +
                      " --server 127.0.0.1:" + std::to_string(port_) + " --seed 1 --home " + (dir_ / "home").string() +
                      " --script alice.kops" + " --script bob.kops > client.log 2>&1";
    exitCode_ = std::system(cmd.c_str());

    // A phone-sized window: a fresh guest goes from the first screen to a side in the lobby.
    write("small.kops",
          "nick CAROL\n"
          "until ui[path=" +
              S +
              "P_SignIn/P_BirthDate].visible == true 30\n"
              "press " +
              S +
              "P_SignIn/P_BirthDate/SubmitButton\n"
              "until ui[path=" +
              S +
              "P_SignIn/StartMenu/SignInButtons].visible == true 30\n"
              "press " +
              S +
              "P_SignIn/StartMenu/SignInButtons/ButtonGuest\n"
              "until ui[path=" +
              S +
              "P_SignIn/StartMenu/ButtonStart].visible == true 30\n"
              "press " +
              S +
              "P_SignIn/StartMenu/ButtonStart\n"
              "until ui[path=" +
              S +
              "P_MainMenu/NameForm].visible == true 30\n"
              "type " +
              S +
              "P_MainMenu/NameForm/NameInput CAROL\n"
              "until ui[path=" +
              S +
              "P_MainMenu/NameForm/NameButton].interactable == true 10\n"
              "press " +
              S +
              "P_MainMenu/NameForm/NameButton\n"
              "until ui[path=" +
              S +
              "P_SignIn/LoadingOverlay].visible == false 30\n"
              "screenshot " +
              shots +
              "small_menu.png\n"
              "dump " +
              shots +
              "small_menu.json\n"
              "room create SMALLE2E 4\n"
              "until ui[path=" +
              S +
              "P_Lobby/SidePickPanel].visible == true 30\n"
              "screenshot " +
              shots + "small_lobby.png\n");
    // This player chose Japanese earlier: every screen of the run shows the Japanese table in its font.
    fs::create_directories(dir_ / "home_small");
    std::ofstream(dir_ / "home_small" / "preferences.json") << R"({"_language": "jp", "_language_index": 1})";
    std::string small = "cd " + dir_.string() +
                        " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display_ +
                        " SDL_AUDIODRIVER=dummy XDG_STATE_HOME=" + (dir_ / "state_small").string() + " timeout 90 " +
                        kClient + " --size 960x540 --server 127.0.0.1:" + std::to_string(port_) + " --home " +
                        (dir_ / "home_small").string() + " --script small.kops > client_small.log 2>&1";
    smallExitCode_ = std::system(small.c_str());
  }
  static void TearDownTestSuite() {
    stop(serverPid_);
    stop(xvfbPid_);
    // KOP_GFX_E2E_KEEP=1 keeps the screenshots and logs of a passing run for a look.
    if (!dir_.empty() && !HasFailure() && !std::getenv("KOP_GFX_E2E_KEEP")) fs::remove_all(dir_);
  }
  static bool HasFailure() { return ::testing::UnitTest::GetInstance()->failed_test_count() > 0; }
  static void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  void SetUp() override {
    if (!kClient) GTEST_SKIP() << "kopratu and kopratu-server are not built in this tree";
    if (xvfb_.empty())
      GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb): the graphical client cannot be run";
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    ASSERT_EQ(exitCode_, 0) << "the client's scripts failed; see " << (dir_ / "client.log");
  }
  Picture shot(const std::string& name) {
    Picture p = Picture::load(dir_ / name);
    EXPECT_EQ(p.w, 1280) << name;
    EXPECT_EQ(p.h, 720) << name;
    EXPECT_GT(p.distinctColours(), 20u) << name << " looks blank";
    return p;
  }

  static inline std::string xvfb_, display_;
  static inline fs::path dir_;
  static inline pid_t xvfbPid_ = -1, serverPid_ = -1;
  static inline int port_ = 0, httpPort_ = 0, exitCode_ = -1, smallExitCode_ = -1;
};

TEST_F(GraphicalClient, SignInAndMainMenuShowTheirControlsWhereTheLayoutPutsThem) {
  const std::string S = "CanvasRoot/SafeAreaUI/";
  Picture birth = shot("birthdate.png");
  if (birth.w != 1280) return;
  struct Case {
    std::string path;
    const char* colour;
  } form[] = {
      {S + "P_SignIn/P_BirthDate/SubmitButton", "#F2994A"},
      {S + "P_SignIn/P_BirthDate/MaleButton", "#FFFFFF"},
      {S + "P_SignIn/P_BirthDate/FemaleButton", "#FFFFFF"},
  };
  for (const auto& c : form) {
    Rgb m = birth.mode(layoutRect("MainMenu", c.path, "birthdate.json", S + "P_SignIn"));
    EXPECT_TRUE(m.near(hex(c.colour), 12)) << c.path << " drew " << m.r << "," << m.g << "," << m.b;
  }

  Picture signin = shot("signin.png");
  if (signin.w != 1280) return;
  EXPECT_TRUE(
      signin.mode(layoutRect("MainMenu", S + "P_SignIn/StartMenu/SignInButtons/ButtonGuest")).near(hex("#27AE60")));
  EXPECT_TRUE(
      signin.mode(layoutRect("MainMenu", S + "P_SignIn/StartMenu/SignInButtons/ButtonEmail")).near(hex("#2F80ED")));
  EXPECT_TRUE(signin.mode({0, 600, 60, 60}).near(hex("#F2994A"))) << "the orange background";

  // Signed in as a guest through the buttons, named on the name form.
  auto menuDump = nlohmann::json::parse(std::ifstream(dir_ / "menu.json"));
  EXPECT_EQ(menuDump["prefs"]["platform"], "Guest");
  EXPECT_EQ(menuDump["prefs"]["Username"], "ALICE");
  EXPECT_EQ(menuDump["nickname"], "ALICE");

  Picture menu = shot("menu.png");
  if (menu.w != 1280) return;
  Case cases[] = {
      {S + "P_MainMenu/MainGroup/ButtonHost", "#F2994A"},
      {S + "P_MainMenu/MainGroup/ButtonFindRoom", "#2F80ED"},
      {S + "P_MainMenu/MainGroup/ButtonQuickJoin", "#27AE60"},
      {S + "P_MainMenu/TopBar", "#1E2A44"},
  };
  for (const auto& c : cases) {
    Rgb m = menu.mode(layoutRect("MainMenu", c.path));
    EXPECT_TRUE(m.near(hex(c.colour), 12)) << c.path << " drew " << m.r << "," << m.g << "," << m.b;
  }
  // The coin boost and the piggy bank have their controllers now: their controls are drawn over the
  // menu's background.
  for (const char* landed : {"P_MainMenu/MainGroup/EXPBOOST/Btn_ExpBoost", "P_MainMenu/MainGroup/ButtonChikyBank"}) {
    Rgb m = menu.mode(layoutRect("MainMenu", S + landed));
    EXPECT_FALSE(m.near(hex("#2D9CDB"), 12)) << landed << " drew " << m.r << "," << m.g << "," << m.b;
  }
  // The player card shows the name the player chose.
  EXPECT_EQ(shownText(menuDump, S + "P_MainMenu/PlayerCardGroup/PlayerCard/CardNameText"), "ALICE");
}

TEST_F(GraphicalClient, LobbyShowsTheSidePickAndLobbyButtons) {
  Picture lobby = shot("lobby.png");
  if (lobby.w != 1280) return;
  const std::string L = "CanvasRoot/SafeAreaUI/P_Lobby/";
  EXPECT_TRUE(lobby.mode(layoutRect("Map01", L + "SidePickPanel/ButtonRobber")).near(hex("#F2994A")));
  EXPECT_TRUE(lobby.mode(layoutRect("Map01", L + "SidePickPanel/ButtonPolice")).near(hex("#2F80ED")));
  EXPECT_TRUE(lobby.mode(layoutRect("Map01", L + "LobbyButtonGroup/ButtonLeave")).near(hex("#EB5757")));
}

TEST_F(GraphicalClient, MatchShowsTheMapAndBothAvatars) {
  Picture match = shot("match.png");
  if (match.w != 1280) return;
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "alice.json"));
  const nlohmann::json *alice = nullptr, *bob = nullptr;
  for (const auto& o : dump["objects"]) {
    // The avatar itself, not its pets (which animate too).
    if (!o["fields"].contains("Animator") || !o["fields"].contains("PlayerControllerNet")) continue;
    if (o["owner"] == "ALICE") alice = &o;
    if (o["owner"] == "BOB") bob = &o;
  }
  ASSERT_TRUE(alice && bob) << "both avatars exist on the screen's client";
  // The camera follows ALICE (snapping), orthographic size 5: 72 px per unit, held inside the map.
  const float ppu = 720 / 10.0f;
  const float ax = (*alice)["position"]["x"].get<float>(), ay = (*alice)["position"]["y"].get<float>();
  const auto [cx, cy] = viewCentre(ax, ay, dump["scene"]);
  auto onScreen = [&](const nlohmann::json& o) {
    return std::pair{640 + (o["position"]["x"].get<float>() - cx) * ppu,
                     360 - (o["position"]["y"].get<float>() - cy) * ppu};
  };
  const auto [aliceX, aliceY] = onScreen(*alice);
  EXPECT_GT(characterPixels(match, aliceX, aliceY, (*alice)["fields"]["Animator"]["set"]), 150) << "ALICE is not drawn";
  const auto [bobX, bobY] = onScreen(*bob);
  if (bobX > 80 && bobX < 1200 && bobY > 80 && bobY < 640) {
    EXPECT_GT(characterPixels(match, bobX, bobY, (*bob)["fields"]["Animator"]["set"]), 150) << "BOB is not drawn";
  }
  // The map's tiles fill the whole view, up to every edge: no empty band of backdrop.
  for (PixelRect edge :
       {PixelRect{0, 0, 1280, 8}, PixelRect{0, 712, 1280, 8}, PixelRect{0, 0, 8, 720}, PixelRect{1272, 0, 8, 720}}) {
    int backdrop = 0;
    for (int y = int(edge.y); y < int(edge.y + edge.h); ++y)
      for (int x = int(edge.x); x < int(edge.x + edge.w); ++x) backdrop += match.px[y * 1280 + x].near({27, 31, 42}, 1);
    EXPECT_LT(backdrop, 40) << "backdrop along the edge at " << edge.x << "," << edge.y;
  }
  // With keys and a mouse: the dash button shrinks into its corner with its key beside it, and no
  // on-screen stick covers the players.
  PixelRect dash = layoutRect("Map01", "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash");
  const float compactX = 1280 - (1280 - (dash.x + dash.w / 2)) / 2, compactY = 720 - (720 - (dash.y + dash.h / 2)) / 2;
  EXPECT_GT(characterPixels(match, compactX, compactY, "ui/ButtonDash"), 300);
  EXPECT_LT(characterPixels(match, dash.x + 20, dash.y + 20, "ui/ButtonDash", 20), 20) << "the full-size dash";
  EXPECT_EQ(characterPixels(match, 200, 560, "ui/joystick_base"), 0) << "the on-screen stick shows on a PC";
}

TEST_F(GraphicalClient, APhoneSizedWindowShowsTheMenuAndTheLobbyInPlace) {
  ASSERT_EQ(smallExitCode_, 0) << "see " << (dir_ / "client_small.log");
  const std::string S = "CanvasRoot/SafeAreaUI/";
  struct Case {
    const char* file;
    const char* scene;
    std::string path;
    const char* colour;
  } cases[] = {
      {"small_menu.png", "MainMenu", S + "P_MainMenu/MainGroup/ButtonHost", "#F2994A"},
      {"small_menu.png", "MainMenu", S + "P_MainMenu/MainGroup/ButtonQuickJoin", "#27AE60"},
      {"small_menu.png", "MainMenu", S + "P_MainMenu/TopBar", "#1E2A44"},
      {"small_lobby.png", "Map01", S + "P_Lobby/SidePickPanel/ButtonPolice", "#2F80ED"},
      {"small_lobby.png", "Map01", S + "P_Lobby/LobbyButtonGroup/ButtonLeave", "#EB5757"},
  };
  for (const auto& c : cases) {
    Picture p = Picture::load(dir_ / c.file);
    ASSERT_EQ(p.w, 960) << c.file;
    ASSERT_EQ(p.h, 540) << c.file;
    Rgb m = p.mode(layoutRect(c.scene, c.path, {}, {}, 960, 540));
    EXPECT_TRUE(m.near(hex(c.colour), 12)) << c.file << ": " << c.path << " drew " << m.r << "," << m.g << "," << m.b;
  }
}

TEST_F(GraphicalClient, ANoticeIsReadableInItsBoxAboveEverything) {
  Picture p = shot("notice.png");
  if (p.w != 1280) return;
  PixelRect box = layoutRect("Map01", "NoticeCanvas/Notice");
  EXPECT_GT(box.w, 500.0f);
  EXPECT_TRUE(p.mode(box).near(hex("#FFF6E0"), 10)) << "the notice's backing";
  // The whole sentence on one line inside the box: its dark text rows form one band.
  auto dark = [](const Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 120; };
  int bands = 0;
  bool in = false;
  for (int y = int(box.y) + 14; y < int(box.y + box.h) - 14; ++y) {
    bool row = false;
    for (int x = int(box.x) + 14; x < int(box.x + box.w) - 14; ++x) row = row || dark(p.px[y * 1280 + x]);
    bands += row && !in;
    in = row;
  }
  EXPECT_EQ(bands, 1);
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "notice.json"));
  EXPECT_EQ(dump["controllers"]["Notifications"]["history"].back()["text"], "Room code copied!");
}

TEST_F(GraphicalClient, AnItemInTheSlotShowsItsIconOnTheItemButton) {
  Picture p = shot("item_slot.png");
  if (p.w != 1280) return;
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "item_slot.json"));
  const std::string button = "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonItem";
  bool shown = false;
  std::string icon, name;
  for (const auto& n : dump["ui"]) {
    if (n["path"] == button) shown = n["visible"].get<bool>();
    if (n["path"] == button + "/Icon") icon = n.value("sprite", "");
    if (n["path"] == button + "/Name") name = n.value("text", "");
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(icon, "items/3");
  EXPECT_EQ(name, "Banana");
  // With keys and a mouse the controls sit halfway into their corner (as the dash button does).
  PixelRect r = layoutRect("Map01", button);
  const float x = 1280 - (1280 - (r.x + r.w / 2)) / 2, y = 720 - (720 - (r.y + r.h / 2)) / 2;
  EXPECT_GT(characterPixels(p, x, y, "items/3", 50), 300) << "the banana icon";
}

TEST_F(GraphicalClient, ABananaTripShowsTheFallenAvatar) {
  Picture p = shot("banana_trip.png");
  if (p.w != 1280) return;
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "banana_trip.json"));
  const nlohmann::json* alice = nullptr;
  int bananas = 0;
  for (const auto& o : dump["objects"]) {
    if (o["owner"] == "ALICE" && o["fields"].contains("PlayerControllerNet")) alice = &o;
    if (o["fields"].contains("Banana") && !o["fields"]["Banana"]["removed"].get<bool>()) ++bananas;
  }
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ((*alice)["fields"]["PlayerControllerNet"]["playerState"], "FALL");
  EXPECT_EQ((*alice)["fields"]["PlayerControllerNet"]["fallCount"], 1);
  EXPECT_EQ(bananas, 0) << "the banana is gone once stepped on";
  const float ax = (*alice)["position"]["x"].get<float>(), ay = (*alice)["position"]["y"].get<float>();
  const auto [cx, cy] = viewCentre(ax, ay, dump["scene"]);
  const float ppu = 720 / 10.0f;
  EXPECT_GT(characterPixels(p, 640 + (ax - cx) * ppu, 360 - (ay - cy) * ppu,
                            (*alice)["fields"]["Animator"]["set"]),
            150)
      << "ALICE lies where she slipped";
}

TEST_F(GraphicalClient, TheCatchShowsTheBustedPanelWithItsArtAboveTheAvatars) {
  Picture p = shot("busted.png");
  if (p.w != 1280) return;
  PixelRect panel = layoutRect("Map01", "CanvasRoot/SafeAreaUI/RobberBusted");
  EXPECT_GT(characterPixels(p, panel.x + 60, panel.y + panel.h / 2, "ui/RobberBusted", 40), 400) << "the jail bars";
  EXPECT_FALSE(p.mode(panel).near({255, 255, 255}, 8)) << "a bare white box";
  EXPECT_LT(panel.y + panel.h, 300.0f) << "clear of the avatar in the middle";
}

TEST_F(GraphicalClient, TheResultBannerAndEveryShownLabelAreTranslated) {
  Picture p = shot("banner.png");
  if (p.w != 1280) return;
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "banner.json"));
  const std::string S = "CanvasRoot/SafeAreaUI/";
  nlohmann::json table = nlohmann::json::parse(std::ifstream(fs::path(KOP_CONTENT_DIR) / "text/en.json"));
  EXPECT_EQ(shownText(dump, S + "RobberLosePanel/Title"), table["YOULOSE"]);
  EXPECT_TRUE(p.mode(layoutRect("Map01", S + "RobberLosePanel")).near(hex("#8A7F8F"), 14));
  // No screen on the way shows a text key instead of its text.
  for (const char* file : {"menu.json", "notice.json", "alice.json", "banner.json", "alice_end.json"}) {
    auto d = nlohmann::json::parse(std::ifstream(dir_ / file));
    for (const auto& [path, text] : shownTexts(d))
      EXPECT_FALSE(table.contains(text) && looksLikeTextKey(text)) << file << ": " << path << " shows " << text;
  }
}

TEST_F(GraphicalClient, AfterTheEndScreenTheLobbyOfTheReloadedMapIsBack) {
  Picture p = shot("lobby_again.png");
  if (p.w != 1280) return;
  const std::string L = "CanvasRoot/SafeAreaUI/P_Lobby/";
  EXPECT_TRUE(p.mode(layoutRect("Map01", L + "SidePickPanel/ButtonRobber")).near(hex("#F2994A")));
  EXPECT_TRUE(p.mode(layoutRect("Map01", L + "SidePickPanel")).near(hex("#26365A"), 12)) << "an opaque panel";
}

TEST_F(GraphicalClient, BothSettingsPanelsDrawOverTheirScreens) {
  const std::string S = "CanvasRoot/SafeAreaUI/";
  struct Case {
    const char* file;
    const char* scene;
    std::string panel, close;
  } cases[] = {
      {"settings.png", "MainMenu", S + "P_Settings", S + "P_Settings/ButtonClose"},
      {"ingame_settings.png", "Map01", S + "IngameSettings", S + "IngameSettings/ButtonClose"},
  };
  for (const auto& c : cases) {
    Picture p = shot(c.file);
    if (p.w != 1280) continue;
    Rgb panel = p.mode(layoutRect(c.scene, c.panel));
    EXPECT_TRUE(panel.near(hex("#26365A"), 14)) << c.panel << " drew " << panel.r << "," << panel.g << "," << panel.b;
    Rgb close = p.mode(layoutRect(c.scene, c.close));
    EXPECT_TRUE(close.near(hex("#F2994A"), 12)) << c.close << " drew " << close.r << "," << close.g << "," << close.b;
  }
}

TEST_F(GraphicalClient, EndScreenShowsTheWinningRobbersBannerAndThePanels) {
  Picture end = shot("end.png");
  if (end.w != 1280) return;
  const std::string E = "CanvasRoot/SafeAreaUI/EndScreen2/";
  // BOB caught the only robber: ALICE's robbers lost, the grey "robberLose" banner.
  Rgb banner = end.mode(layoutRect("Map01", E + "RoleWinLoseImg"));
  EXPECT_TRUE(banner.near(hex("#8A7F8F"), 12)) << banner.r << "," << banner.g << "," << banner.b;
  // The countdown says what it counts down to, the total what it totals.
  EXPECT_GE(end.whiteTextBands(layoutRect("Map01", E + "RedirectCaption")), 1);
  EXPECT_GE(end.whiteTextBands(layoutRect("Map01", E + "ChecklistPanel/TotalCaption")), 1);
  for (const char* panel : {"ChecklistPanel", "ScorePanel"}) {
    Rgb m = end.mode(layoutRect("Map01", E + panel));
    EXPECT_TRUE(m.near(hex("#26365A"), 12)) << panel << " drew " << m.r << "," << m.g << "," << m.b;
  }
  // Each row on a line of its own, under the panel's title: rows drawn over each other would make
  // one line of text.
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "alice_end.json"));
  const auto& shown = dump["controllers"]["GameManager"]["endScreen"];
  const int achievements = static_cast<int>(shown["checklist"].size());
  ASSERT_GE(achievements, 3) << "a robber's achievements";
  EXPECT_GE(end.whiteTextBands(layoutRect("Map01", E + "ChecklistPanel")), 1 + std::min(achievements, 5));
  // Each player once: the MVP in the MVP row, everybody else in the list.
  const int ranked = static_cast<int>(shown["ranking"].size());
  EXPECT_EQ(end.whiteTextBands(layoutRect("Map01", E + "ScorePanel")), 1 + ranked);
}

TEST_F(GraphicalClient, TheScreenshotButtonSavesIntoTheAlbum) {
  std::vector<fs::path> saved;
  for (const auto& e : fs::directory_iterator(dir_ / "pictures/Kopratu Album")) saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u);
  std::string name = saved[0].filename().string();
  // Screenshot_dd-MM-yyyy_HH-mm-ss.png
  EXPECT_EQ(name.size(), std::string("Screenshot_01-02-2026_03-04-05.png").size()) << name;
  EXPECT_EQ(name.rfind("Screenshot_", 0), 0u) << name;
  EXPECT_EQ(Picture::load(saved[0]).w, 1280);
}

TEST_F(GraphicalClient, TheNewsPanelAndTheTutorialShowTheFeedsAndThePages) {
  const std::string S = "CanvasRoot/SafeAreaUI/";
  nlohmann::json table = nlohmann::json::parse(std::ifstream(fs::path(KOP_CONTENT_DIR) / "text/en.json"));
  nlohmann::json news = nlohmann::json::parse(std::ifstream(fs::path(KOP_CONTENT_DIR) / "feeds/news.json"));
  auto newsDump = nlohmann::json::parse(std::ifstream(dir_ / "news.json"));
  EXPECT_EQ(shownText(newsDump, S + "P_News/NewsTitle"), news[0]["Name"]);
  EXPECT_EQ(shownText(newsDump, S + "P_News/NewsList/Content/News1/Text"), "News 1");
  EXPECT_EQ(shownText(newsDump, S + "P_News/PlayerCard/PlatformText"), "Guest");
  Picture panel = shot("news.png");
  if (panel.w != 1280) return;
  Rgb close = panel.mode(layoutRect("MainMenu", S + "P_News/ButtonClose", "news.json", "CanvasRoot/SafeAreaUI"));
  EXPECT_TRUE(close.near(hex("#4F5B75"), 14)) << close.r << "," << close.g << "," << close.b;
  // The list's rows are made at run time: the list holds one button's colour for each news item.
  auto list = layoutRect("MainMenu", S + "P_News/NewsList", "news.json", "CanvasRoot/SafeAreaUI");
  int rowPixels = 0;
  for (int y = int(list.y); y < int(list.y + list.h); ++y)
    for (int x = int(list.x); x < int(list.x + list.w); ++x)
      if (x >= 0 && y >= 0 && x < panel.w && y < panel.h)
        rowPixels += panel.px[y * panel.w + x].near(hex("#4F5B75"), 14);
  EXPECT_GT(rowPixels, int(news.size()) * 200 * 30) << "one row per news item";

  auto tutDump = nlohmann::json::parse(std::ifstream(dir_ / "tutorial.json"));
  EXPECT_EQ(shownText(tutDump, S + "P_Tutorial/TitleText"), table["TUTTITLE1"]);
  EXPECT_EQ(shownText(tutDump, S + "P_Tutorial/PageText"), "1 / 4");
  Picture tutorial = shot("tutorial.png");
  if (tutorial.w != 1280) return;
  // The page's picture is drawn in its frame: many colours, not the frame's plain fill.
  auto picture =
      layoutRect("MainMenu", S + "P_Tutorial/PictureFrame/Picture", "tutorial.json", "CanvasRoot/SafeAreaUI");
  std::set<Rgb> colours;
  for (int y = int(picture.y); y < int(picture.y + picture.h); ++y)
    for (int x = int(picture.x); x < int(picture.x + picture.w); ++x)
      if (x >= 0 && y >= 0 && x < tutorial.w && y < tutorial.h) colours.insert(tutorial.px[y * tutorial.w + x]);
  EXPECT_GT(colours.size(), 8u);
  Rgb next =
      tutorial.mode(layoutRect("MainMenu", S + "P_Tutorial/ButtonNext", "tutorial.json", "CanvasRoot/SafeAreaUI"));
  EXPECT_TRUE(next.near(hex("#F2994A"), 14)) << next.r << "," << next.g << "," << next.b;
  for (const auto* d : {&newsDump, &tutDump})
    for (const auto& [path, text] : shownTexts(*d))
      EXPECT_FALSE(table.contains(text) && looksLikeTextKey(text)) << path << " shows " << text;
}

TEST_F(GraphicalClient, AJapanesePlayerSeesTheMenuInJapanese) {
  ASSERT_EQ(smallExitCode_, 0) << "see " << (dir_ / "client_small.log");
  const std::string S = "CanvasRoot/SafeAreaUI/";
  nlohmann::json jp = nlohmann::json::parse(std::ifstream(fs::path(KOP_CONTENT_DIR) / "text/jp.json"));
  auto dump = nlohmann::json::parse(std::ifstream(dir_ / "small_menu.json"));
  EXPECT_EQ(shownText(dump, S + "P_MainMenu/MainGroup/ButtonHost"), jp["UICREATEROOM"]);
  EXPECT_EQ(shownText(dump, S + "P_MainMenu/NewsGroup/ButtonNews"), jp["UINEWS"]);
  for (const auto& [path, text] : shownTexts(dump))
    EXPECT_FALSE(jp.contains(text) && looksLikeTextKey(text)) << path << " shows " << text;
  // The Japanese labels are drawn (with the CJK font): the button carries text pixels, not a bare fill.
  Picture p = Picture::load(dir_ / "small_menu.png");
  ASSERT_EQ(p.w, 960);
  auto r = layoutRect("MainMenu", S + "P_MainMenu/MainGroup/ButtonHost", {}, {}, 960, 540);
  std::set<Rgb> colours;
  for (int y = int(r.y); y < int(r.y + r.h); ++y)
    for (int x = int(r.x); x < int(r.x + r.w); ++x)
      if (x >= 0 && y >= 0 && x < p.w && y < p.h) colours.insert(p.px[y * p.w + x]);
  EXPECT_GT(colours.size(), 4u) << "no label drawn on the button";
}

TEST_F(GraphicalClient, LogsAlsoGoToTheStateFolder) {
  std::ifstream log(dir_ / "state/kopratu/kopratu.log");
  ASSERT_TRUE(log.good());
  std::string all((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(all.find("screenshot saved"), std::string::npos);
}

}  // namespace
}  // namespace kop::gfx
