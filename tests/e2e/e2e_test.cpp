// End to end: kopratu-server on a free loopback port and headless kopratu processes over ENet.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>

#include "net/service/enet_transport.h"
#include "processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ServerPorts ports;
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports);
    port_ = ports.udp;
    ASSERT_TRUE(server_->started());
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    server_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }

  std::string script(const std::string& name, const std::string& text) {
    auto path = dir_ / (name + ".kop");
    std::ofstream(path) << text;
    return path.string();
  }
  std::unique_ptr<Child> client(const std::string& name, const std::string& scriptPath) {
    return std::make_unique<Child>(
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--script",
                                 scriptPath, "--home", (dir_ / name).string(), "--log-level", "info",
                                 // the walks are laid out for the places this seed gives
                                 "--seed", "1"},
        (dir_ / (name + ".log")).string());
  }
  nlohmann::json dump(const std::string& file) { return nlohmann::json::parse(readFile((dir_ / file).string())); }
  std::string path(const std::string& file) { return (dir_ / file).string(); }

  static const nlohmann::json* avatarOf(const nlohmann::json& snap, const std::string& owner) {
    for (const auto& o : snap["objects"])
      if (o["owner"] == owner && (o["resource"] == "CharRobber" || o["resource"] == "CharPolice")) return &o;
    return nullptr;
  }

  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<Child> server_;
};

// The scripts never rely on how long a message takes: each side waits on what it sees of the other. A
// player signals "my step is done" by a tap to the right, which flips the avatar's scale that every client
// sees (avatars start facing left, scale x = +1; facing right is scale x = -1). Walks go down and to the
// left: open floor from the waiting points.
TEST_F(EndToEnd, OneClientMovesAndTheOtherSeesItMove) {
  // BOB notes where ALICE stands and taps right; only then does ALICE walk, stop and tap right to say she
  // is done; BOB looks again once he sees that.
  auto alice = client("alice", script("alice",
                                      "nick ALICE\nroom create E2EMV 4\nspawn robber\n"
                                      "until objects.length == 2 60\n"
                                      "until objects[owner=BOB].scale.x < 0 60\n"
                                      "axis Horizontal -1\naxis Vertical -1\nwait 1\n"
                                      "axis Horizontal 0\naxis Vertical 0\nwait 1\n"
                                      "axis Horizontal 1\nwait 0.02\naxis Horizontal 0\nwait 0.5\n"
                                      "dump " +
                                          path("alice.json") + "\nuntil room.players.length == 1 60\n"));
  auto bob = client("bob", script("bob",
                                  "nick BOB\nroom join E2EMV\nspawn police\n"
                                  "until objects.length == 2 60\ndump " +
                                      path("before.json") +
                                      "\n"
                                      "axis Horizontal 1\nwait 0.1\naxis Horizontal 0\n"
                                      "until objects[owner=ALICE].scale.x < 0 60\nwait 1.5\n"
                                      "dump " +
                                      path("after.json") + "\nexpect room.players.length == 2\n"));
  ASSERT_EQ(bob->wait(120), 0) << bob->output();
  ASSERT_EQ(alice->wait(60), 0) << alice->output();

  auto before = dump("before.json"), after = dump("after.json"), own = dump("alice.json");
  const auto *start = avatarOf(before, "ALICE"), *end = avatarOf(after, "ALICE"), *self = avatarOf(own, "ALICE");
  ASSERT_TRUE(start && end && self) << after.dump(1);
  EXPECT_FALSE((*end)["mine"].get<bool>());
  float moved = std::hypot((*end)["position"]["x"].get<float>() - (*start)["position"]["x"].get<float>(),
                           (*end)["position"]["y"].get<float>() - (*start)["position"]["y"].get<float>());
  EXPECT_GT(moved, 2.0f) << "BOB saw ALICE move " << moved;
  // What BOB sees matches where ALICE's own client has her.
  EXPECT_NEAR((*end)["position"]["x"].get<float>(), (*self)["position"]["x"].get<float>(), 0.3f);
  EXPECT_NEAR((*end)["position"]["y"].get<float>(), (*self)["position"]["y"].get<float>(), 0.3f);
}

TEST_F(EndToEnd, GarbageSendingPeerIsDroppedWhileTheOthersKeepPlaying) {
  // Both signal once they see each other and walk down while the garbage flies. BOB then flips right to
  // say he is done; ALICE checks that she still sees him and the room, and flips right in turn; BOB
  // checks once he sees that and leaves; ALICE stays until he has gone.
  const std::string play =
      "spawn robber\nuntil objects.length == 2 60\ndump ${READY}\n"
      "wait 1\naxis Vertical -1\nwait 1\naxis Vertical 0\nwait 0.5\n";
  auto with = [&](std::string text, const std::string& ready) {
    text.replace(text.find("${READY}"), 8, path(ready));
    return text;
  };
  auto alice = client("alice", script("alice", "nick ALICE\nroom create E2EGB 4\n" + with(play, "alice-ready.json") +
                                                   "until objects[owner=BOB].scale.x < 0 60\n"
                                                   "wait 1.5\n"
                                                   "expect room.players.length == 2\n"
                                                   "dump " +
                                                   path("alice-after.json") +
                                                   "\n"
                                                   "axis Horizontal 1\nwait 0.1\naxis Horizontal 0\n"
                                                   "until room.players.length == 1 60\n"));
  auto bob = client("bob", script("bob", "nick BOB\nroom join E2EGB\n" + with(play, "bob-ready.json") +
                                             "axis Horizontal 1\nwait 0.1\naxis Horizontal 0\n"
                                             "until objects[owner=ALICE].scale.x < 0 60\n"
                                             "wait 1.5\n"
                                             "expect objects.length == 2\nexpect room.players.length == 2\n"
                                             "dump " +
                                             path("bob-after.json") + "\n"));
  for (int i = 0; i < 3000 && !(fs::exists(path("alice-ready.json")) && fs::exists(path("bob-ready.json"))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(path("alice-ready.json")) && fs::exists(path("bob-ready.json")))
      << alice->output() << bob->output();

  // Raw datagrams that are not ENet at all.
  int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    uint8_t junk[512];
    size_t n = 1 + rng() % sizeof junk;
    for (size_t k = 0; k < n; ++k) junk[k] = static_cast<uint8_t>(rng());
    ::sendto(udp, junk, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ::close(udp);

  // A real ENet peer whose messages are garbage: the server must drop it.
  net::EnetClientDef def;
  def.port = static_cast<uint16_t>(port_);
  net::EnetClientTransport peer(def);
  peer.open();
  bool connected = false, closed = false;
  for (int i = 0; i < 2000 && !closed; ++i) {
    net::TransportEvent ev;
    while (peer.poll(ev)) {
      if (ev.kind == net::TransportEvent::Kind::Connected) {
        connected = true;
        peer.send(net::wire::Channel::Reliable, {0xc1, 0xff, 0x00, 0x13, 0x37});
      }
      if (ev.kind == net::TransportEvent::Kind::Closed) closed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(connected);
  EXPECT_TRUE(closed) << "the garbage-sending peer was not dropped";

  ASSERT_EQ(bob->wait(120), 0) << bob->output();
  ASSERT_EQ(alice->wait(60), 0) << alice->output();

  // Each still saw the other walk after the garbage began. The dumps wait a little past the turn they wait
  // for: a copy that lost a state on a loaded machine is put right by the owner's next keyframe.
  for (auto [mine, theirs] : {std::pair{"alice", "BOB"}, std::pair{"bob", "ALICE"}}) {
    SCOPED_TRACE(mine);
    auto ready = dump(std::string(mine) + "-ready.json"), after = dump(std::string(mine) + "-after.json");
    const auto *start = avatarOf(ready, theirs), *end = avatarOf(after, theirs);
    ASSERT_TRUE(start && end) << after.dump(1);
    float walked = std::abs((*end)["position"]["y"].get<float>() - (*start)["position"]["y"].get<float>());
    EXPECT_GT(walked, 1.0f) << mine << " saw " << theirs << " walk " << walked;
  }
}

// The demo's whole match runs to its ranking in-process (tests/client); here it is enough that its bots join
// the server's room, start the match and play on: a whole match in real time would take minutes.
TEST_F(EndToEnd, TheDemoPlaysABotMatchAgainstTheServer) {
  Child demo({kClient, "--demo", "--server", "127.0.0.1:" + std::to_string(port_), "--home", path("demo"),
              "--log-level", "warn"},
             path("demo.log"));
  auto statusLines = [&] {
    const std::string out = demo.output();
    int n = 0;
    for (size_t at = out.find("bag clock"); at != std::string::npos; at = out.find("bag clock", at + 1)) ++n;
    return n;
  };
  for (int i = 0; i < 1200 && demo.running() && statusLines() < 2; ++i) demo.wait(0.1);
  const std::string story = demo.output();
  for (const char* line : {"on the room server, 5 bots", "match starts: robbers [BOT] ", "vs police [BOT] "})
    EXPECT_NE(story.find(line), std::string::npos) << line << "\n" << story;
  if (demo.running()) {
    EXPECT_GE(statusLines(), 2) << story;  // ten seconds of the match, then the run is stopped
  } else {
    EXPECT_NE(story.find("demo: done"), std::string::npos) << story;  // a match over within ten seconds
  }
}

}  // namespace
}  // namespace kop::e2e
