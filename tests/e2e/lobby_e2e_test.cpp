// End to end through the menus: kopratu-server and four headless kopratu processes over ENet. One creates a
// public room of four, the others join by quick join and by code, the automatic side choice places everyone
// and the automatic start puts every avatar on a spawn point of its side. And a region whose first
// application id is full fails over to the second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";
const std::string kMenu = "CanvasRoot/SafeAreaUI/P_MainMenu";

class LobbyEndToEnd : public ::testing::Test {
 protected:
  void startServer(const std::string& config = "{}") {
    dir_ = fs::temp_directory_path() / ("kop-lobby-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "server.json") << config;
    port_ = freePort(SOCK_DGRAM);
    server_ = std::make_unique<Child>(
        std::vector<std::string>{kServer, "--port", std::to_string(port_), "--http-port",
                                 std::to_string(freePort(SOCK_STREAM)), "--data", (dir_ / "server").string(),
                                 "--config", (dir_ / "server.json").string()},
        (dir_ / "server.log").string());
    ASSERT_TRUE(server_->started());
    for (int i = 0; i < 250 && server_->output().find("ready") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(server_->output().find("ready"), std::string::npos) << server_->output();
  }
  void TearDown() override {
    clients_.clear();
    server_.reset();
    if (!HasFailure()) fs::remove_all(dir_);
  }
  Child& client(const std::string& name, const std::string& text) {
    auto script = dir_ / (name + ".kop");
    std::ofstream(script) << text;
    clients_.push_back(std::make_unique<Child>(
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--script",
                                 script.string(), "--home", (dir_ / name).string(), "--log-level", "info"},
        (dir_ / (name + ".log")).string()));
    return *clients_.back();
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  nlohmann::json dump(const std::string& file) { return nlohmann::json::parse(readFile(path(file))); }
  bool waitForFile(const std::string& file, double seconds) {
    for (double t = 0; t < seconds; t += 0.05) {
      if (fs::exists(path(file)) && !readFile(path(file)).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

bool onSpawnPoint(const nlohmann::json& position, const nlohmann::json& points) {
  for (const auto& p : points)
    if (std::abs(position[0].get<float>() - p[0].get<float>()) < 0.05f &&
        std::abs(position[1].get<float>() - p[1].get<float>()) < 0.05f)
      return true;
  return false;
}

TEST_F(LobbyEndToEnd, FourPlayersMeetThroughTheMenuAndTheRoomStartsByItself) {
  startServer();
  // The host: create page, a room name, size 4 (down from 8), create; then wait for the match to begin.
  auto& alice = client("alice", "nick ALICE\nwait 1.5\n"
                                "call UI.Switch " + kMenu + "/MainGroup " + kMenu + "/HostPage\n"
                                "type " + kMenu + "/HostPage/RoomNameInput \"Alice room\"\n"
                                "call MenuManager.SetPlayerAmount false\ncall MenuManager.SetPlayerAmount false\n"
                                "call MenuManager.SetPlayerAmount false\ncall MenuManager.SetPlayerAmount false\n"
                                "call MenuManager.CreateRoom\nwait 2\ndump " + path("alice_room.json") + "\n"
                                "wait 36\ndump " + path("alice.json") + "\n");
  ASSERT_TRUE(waitForFile("alice_room.json", 20)) << alice.output();
  const auto room = dump("alice_room.json")["room"];
  ASSERT_EQ(room["maxPlayers"], 4) << room.dump(1);
  std::string code = room["name"];
  std::string lower = code;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  auto quick = [&](const std::string& who) {
    return "nick " + who + "\nwait 1.5\ncall MenuManager.QuickJoin\nwait 33\ndump " + path(who + ".json") + "\n";
  };
  auto& bob = client("bob", quick("BOB"));
  auto& carol = client("carol", "nick CAROL\nwait 1.5\ncall MenuManager.JoinCustomRoom " + lower + "\nwait 33\n"
                                "dump " + path("CAROL.json") + "\n");
  auto& dave = client("dave", quick("DAVE"));
  for (Child* ch : {&alice, &bob, &carol, &dave}) ASSERT_EQ(ch->wait(90), 0) << ch->output();

  for (const char* file : {"alice.json", "BOB.json", "CAROL.json", "DAVE.json"}) {
    SCOPED_TRACE(file);
    const auto snap = dump(file);
    ASSERT_EQ(snap["room"]["name"], code);
    const auto& gm = snap["controllers"]["GameManager"];
    EXPECT_TRUE(gm["gameStart"].get<bool>()) << gm.dump(1);
    int robbers = 0, police = 0;
    for (const auto& o : snap["objects"]) {
      const bool isRobber = o["resource"] == "CharRobber", isPolice = o["resource"] == "CharPolice";
      if (!isRobber && !isPolice) continue;
      (isRobber ? robbers : police)++;
      EXPECT_TRUE(onSpawnPoint(o["position"], gm[isRobber ? "robberSpawnPositions" : "policeSpawnPositions"]))
          << o["owner"] << " at " << o["position"];
    }
    EXPECT_EQ(robbers, 2);
    EXPECT_EQ(police, 2);
    for (const auto& p : snap["room"]["players"]) EXPECT_EQ(p["properties"]["DoneSelectRole"], "Yes");
  }
}

TEST_F(LobbyEndToEnd, RegionWhoseFirstApplicationIdIsFullFailsOverToTheSecond) {
  startServer(R"({"ccuLimits": {"kopratu-a": 1}})");
  auto& first = client("first", "nick FIRST\nwait 3\ndump " + path("first.json") + "\nwait 1\n");
  auto& second = client("second", "nick SECOND\nwait 3\ndump " + path("second.json") + "\nwait 1\n");
  ASSERT_EQ(second.wait(30), 0) << second.output();
  ASSERT_EQ(first.wait(30), 0) << first.output();
  // Whichever came second found the first id full and moved on.
  auto a = dump("first.json")["controllers"]["ConnectionManager"];
  auto b = dump("second.json")["controllers"]["ConnectionManager"];
  if (a["serverIndex"] == 1) std::swap(a, b);
  EXPECT_EQ(a["serverIndex"], 0) << a.dump(1);
  EXPECT_EQ(a["status"], "Connected to Asia 01");
  EXPECT_EQ(b["serverIndex"], 1) << b.dump(1);
  EXPECT_EQ(b["status"], "Connected to Asia 02");
  const auto& h = b["statusHistory"];
  EXPECT_NE(std::find(h.begin(), h.end(), "Server 01 Full"), h.end()) << h.dump();
}

}  // namespace
}  // namespace kop::e2e
