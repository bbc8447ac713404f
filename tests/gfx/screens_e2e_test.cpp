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
                     const std::string& extraParent = {}) {
  engine::World world;
  EXPECT_TRUE(loadSceneScreens(world.ui(), fs::path(KOP_CONTENT_DIR) / "ui", scene).ok);
  if (!extraFile.empty()) {
    std::ifstream in(fs::path(KOP_CONTENT_DIR) / "ui" / extraFile);
    EXPECT_TRUE(mergeLayout(world.ui(), nlohmann::json::parse(in), extraParent).ok) << extraFile;
  }
  for (auto* n = world.ui().find(path); n; n = n->parent()) n->setVisible(true);
  UiLayout layout;
  layout.build(world.ui(), 1280, 720);
  const LaidOutNode* n = layout.find(world.ui().find(path));
  EXPECT_NE(n, nullptr) << path;
  return n ? n->rect : PixelRect{};
}

// How many pixels of a square around (cx, cy) have a colour of the character's idle frame
// (4-bit per channel) that the map's tileset does not use: the avatar is really drawn there.
int characterPixels(const Picture& shot, float cx, float cy, const std::string& sheet) {
  auto q = [](Rgb c) { return Rgb{c.r >> 4, c.g >> 4, c.b >> 4}; };
  Picture art = Picture::load(fs::path(KOP_CONTENT_DIR) / "art" / (sheet + ".png"), true);
  Picture tiles = Picture::load(fs::path(KOP_CONTENT_DIR) / "art/world/tiles.png");
  std::set<Rgb> floor, body;
  for (auto c : tiles.px) floor.insert(q(c));
  for (int y = 0; y < 64 && y < art.h; ++y)
    for (int x = 0; x < 64 && x < art.w; ++x)
      if (Rgb c = art.px[y * art.w + x]; c.r >= 0 && !floor.count(q(c))) body.insert(q(c));
  int hits = 0;
  for (int y = int(cy) - 60; y < int(cy) + 60; ++y)
    for (int x = int(cx) - 60; x < int(cx) + 60; ++x)
      if (x >= 0 && y >= 0 && x < shot.w && y < shot.h && body.count(q(shot.px[y * shot.w + x]))) ++hits;
  return hits;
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
    serverPid_ = spawn({kServer, "--port", std::to_string(port_), "--http-port", std::to_string(freeUdpPort()),
                        "--data", (dir_ / "server").string()});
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
              // BOB leaves the running match: the police side is empty, the robbers win by
              // walkover and the end screen follows.
              "until ui[path=" +
              S +
              "EndScreen2].visible == true 30\n"
              "wait 0.3\n"
              "screenshot " +
              shots +
              "end.png\n"
              "dump " +
              shots + "alice_end.json\n");
    write("bob.kops",
          "nick BOB\n"
          "room join GFXE2E\n"
          "spawn police\n"
          "until controllers.GameManager.gameStart == true 90\n"
          // Both clients run on one clock: ALICE's match screenshots are long taken by then.
          "wait 3\n"
          "call GameManager.LeaveRoom\n"
          "wait 1\n");

    // The display server's and GL driver's libraries leave allocations at exit that no suppression can name
    // (their frames are unknown modules); leak checks stay on for every headless test of our own code.
    std::string cmd = "cd " + dir_.string() +
                      " && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=" + display_ +
                      " SDL_AUDIODRIVER=dummy XDG_PICTURES_DIR=" + (dir_ / "pictures").string() +
                      " XDG_STATE_HOME=" + (dir_ / "state").string() + " timeout 120 " + kClient +
                      " --server 127.0.0.1:" + std::to_string(port_) + " --seed 1 --home " + (dir_ / "home").string() +
                      " --script alice.kops" + " --script bob.kops > client.log 2>&1";
    exitCode_ = std::system(cmd.c_str());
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
  static inline int port_ = 0, exitCode_ = -1;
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
    if (o["owner"] == "ALICE" && o["fields"].contains("Animator")) alice = &o;
    if (o["owner"] == "BOB" && o["fields"].contains("Animator")) bob = &o;
  }
  ASSERT_TRUE(alice && bob) << "both avatars exist on the screen's client";
  // The camera follows ALICE (snapping), orthographic size 5: 72 px per unit.
  const float ppu = 720 / 10.0f;
  EXPECT_GT(characterPixels(match, 640, 360, (*alice)["fields"]["Animator"]["set"]), 150) << "ALICE is not drawn";
  float dx = ((*bob)["position"]["x"].get<float>() - (*alice)["position"]["x"].get<float>()) * ppu;
  float dy = ((*bob)["position"]["y"].get<float>() - (*alice)["position"]["y"].get<float>()) * ppu;
  if (std::fabs(dx) < 560 && std::fabs(dy) < 280) {
    EXPECT_GT(characterPixels(match, 640 + dx, 360 - dy, (*bob)["fields"]["Animator"]["set"]), 150)
        << "BOB is not drawn";
  }
  // The map's tiles fill the view around the avatar (not the empty backdrop).
  EXPECT_FALSE(match.mode({600, 460, 80, 60}).near(Rgb{27, 31, 42}, 2));
  // The on-screen dash control sits where the match layout puts it.
  PixelRect dash = layoutRect("Map01", "CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash");
  EXPECT_GT(characterPixels(match, dash.x + dash.w / 2, dash.y + dash.h / 2, "ui/ButtonDash"), 500);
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
  // The police left: ALICE's robbers won, the orange "robberWin" banner.
  Rgb banner = end.mode(layoutRect("Map01", E + "RoleWinLoseImg"));
  EXPECT_TRUE(banner.near(hex("#F58F3C"), 12)) << banner.r << "," << banner.g << "," << banner.b;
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
  const int ranked = static_cast<int>(shown["ranking"].size()) + (shown["mvpShown"].get<bool>() ? 1 : 0);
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

TEST_F(GraphicalClient, LogsAlsoGoToTheStateFolder) {
  std::ifstream log(dir_ / "state/kopratu/kopratu.log");
  ASSERT_TRUE(log.good());
  std::string all((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(all.find("screenshot saved"), std::string::npos);
}

}  // namespace
}  // namespace kop::gfx
