// kopratu-server as a process: settings from a file and the environment, two clients over UDP, and a clean
// stop on SIGTERM that tells the clients why.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <signal.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness.h"
#include "net/service/enet_transport.h"

// The program has to declare this itself; it is the environment handed to the spawned server.
extern char** environ;

namespace kop::net::test {
namespace {

namespace fs = std::filesystem;

// Tries two places in the build tree and returns an empty string if neither has the server, which
// the test turns into a clear failure.
std::string serverBinary() {
  for (const char* rel : {"/server/kopratu-server", "/kopratu-server"}) {
    std::string path = std::string(KOP_BINARY_DIR) + rel;
    if (fs::exists(path)) return path;
  }
  return {};
}

// A UDP port nobody uses right now.
uint16_t freePort() {
  // Port 0 lets the system choose. The probe host is destroyed again so that the server can bind
  // the number, and 0 comes back if no host could be made.
  ensureEnetInitialised();
  ENetAddress any{ENET_HOST_ANY, 0};
  ENetHost* probe = enet_host_create(&any, 1, 1, 0, 0);
  uint16_t port = probe ? probe->address.port : 0;
  if (probe) enet_host_destroy(probe);
  return port;
}

TEST(ServerProcess, ServesClientsAndStopsCleanlyOnSigterm) {
  std::string binary = serverBinary();
  ASSERT_FALSE(binary.empty()) << "kopratu-server not built next to the tests";
  uint16_t port = freePort();
  ASSERT_NE(port, 0);
  // The port in the name keeps runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kop-server-test-" + std::to_string(port));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // SIGTERM drains for at most drainSeconds while rooms run; the room below is still open then.
  { std::ofstream(dir / "settings.json") << R"({"appIds": ["app"], "ccuLimits": {"app": 2}, "drainSeconds": 1})"; }
  uint16_t voicePort = freePort();
  std::string portText = std::to_string(port), data = (dir / "data").string(),
              config = (dir / "settings.json").string();
  std::vector<std::string> args = {binary,     "--port", portText,    "--data",       data,
                                   "--config", config,   "--no-http", "--voice-port", std::to_string(voicePort)};
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn is
  // done. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child inherits this process's environment, so the variable is set just for the spawn and
  // removed afterwards to keep it from other tests.
  setenv("KOPRATU_MAX_ROOMS", "1", 1);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  unsetenv("KOPRATU_MAX_ROOMS");

  // Held by pointer so that the addresses add() returns stay valid as the list grows.
  std::vector<std::unique_ptr<TestClient>> clients;
  auto add = [&] {
    auto c = std::make_unique<TestClient>();
    EnetClientDef def;
    def.port = port;
    RoomClientDef cdef;
    cdef.logger = std::make_shared<spdlog::logger>("process-test");
    c->net = std::make_unique<RoomClient>(std::make_unique<EnetClientTransport>(def), cdef);
    c->net->addListener(&c->rec);
    clients.push_back(std::move(c));
    return clients.back().get();
  };
  auto start = std::chrono::steady_clock::now();
  auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  // Runs on real time, as the server is another process. It services every client on each pass, so
  // the ones not waited for stay connected, and gives up after 20 seconds; the final done() tells
  // success from a timeout.
  auto pumpUntil = [&](const std::function<bool()>& done) {
    double end = now() + 20;
    while (!done() && now() < end) {
      for (auto& c : clients) c->net->service(now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };

  TestClient* a = add();
  TestClient* b = add();
  TestClient* third = add();
  (*a)->connect("app", "eu", "1.0");
  (*b)->connect("app", "eu", "1.0");
  // From here to the stop the checks are EXPECT, not ASSERT: an early return would skip the kill
  // and the wait and leave the server running. Both clients must be in first, since the limit of
  // two has to be used up before the third tries.
  EXPECT_TRUE(pumpUntil([&] { return (*a)->isConnected() && (*b)->isConnected(); }));
  (*third)->connect("app", "eu", "1.0");
  EXPECT_TRUE(pumpUntil([&] { return !third->rec.disconnects.empty(); }));
  EXPECT_EQ(third->rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::MaxCcuReached})
      << "the limit from the settings file";
  (*a)->createRoom("PROC1", {});
  EXPECT_TRUE(pumpUntil([&] { return (*a)->inRoom(); }));
  (*b)->createRoom("PROC2", {});
  // PROC1 already takes the single place allowed by KOPRATU_MAX_ROOMS.
  EXPECT_TRUE(pumpUntil([&] { return !b->rec.failures.empty(); }));
  EXPECT_EQ(b->rec.failures.at(0).first, JoinError::ServerFull) << "the room limit from the environment";
  (*b)->joinRoom("PROC1");
  EXPECT_TRUE(pumpUntil([&] { return (*b)->inRoom(); }));
  EXPECT_TRUE(fs::is_directory(data)) << "the data folder is created";
  // A listener for voice grants alone. It lives on this stack frame, so it is removed from the
  // client once the grant has been checked.
  struct Grants : NetworkListener {
    std::vector<VoiceGrant> got;
    void onVoiceGrant(const VoiceGrant& g) override { got.push_back(g); }
  } grants;
  (*a)->addListener(&grants);
  EXPECT_TRUE((*a)->requestVoiceToken());
  EXPECT_TRUE(pumpUntil([&] { return !grants.got.empty(); }));
  // A missing grant has already failed above without ending the test, so the list may be empty
  // here.
  if (!grants.got.empty()) {
    EXPECT_EQ(grants.got[0].port, voicePort) << "the relay listens on --voice-port";
    EXPECT_EQ(grants.got[0].room, "PROC1");
  }
  (*a)->removeListener(&grants);

  // The room is still open, so the server uses its drain time of at most one second. The clients
  // must be serviced meanwhile to hear the reason.
  kill(pid, SIGTERM);
  EXPECT_TRUE(pumpUntil([&] { return !a->rec.disconnects.empty() && !b->rec.disconnects.empty(); }));
  EXPECT_EQ(a->rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::ServerShutdown});
  EXPECT_EQ(b->rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::ServerShutdown});
  int status = -1;
  // Blocks until the server has ended and collects its exit status.
  waitpid(pid, &status, 0);
  // A process killed by the signal itself would fail WIFEXITED, so this proves that the server
  // handled SIGTERM and returned 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kop::net::test
