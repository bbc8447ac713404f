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
    ServerPorts ports;
    server_ = e2e::startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports,
                               {"--config", (dir_ / "server.json").string()});
    port_ = ports.udp;
    ASSERT_TRUE(server_->started());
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

// Snapshot positions are {"x", "y", "z"} objects; the controller lists its spawn points as [x, y, z].
bool onSpawnPoint(const nlohmann::json& position, const nlohmann::json& points) {
  for (const auto& p : points)
    if (std::abs(position["x"].get<float>() - p[0].get<float>()) < 0.05f &&
        std::abs(position["y"].get<float>() - p[1].get<float>()) < 0.05f)
      return true;
  return false;
}

// Every script waits on conditions; the fixed waits only give the placement echo and the position streams a
// moment to arrive, and keep a client in the room while the others take their snapshots.
const std::string kInLobby = "until controllers.ConnectionManager.hasJoinLobby == true 30\n";
const std::string kMatchBegun = "until controllers.GameManager.gameStart == true 90\nwait 2\n";
const std::string kLinger = "wait 6\n";

TEST_F(LobbyEndToEnd, FourPlayersMeetThroughTheMenuAndTheRoomStartsByItself) {
  startServer();
  // The host: create page, a room name, size 4 (down from 8), create; then wait for the match to begin.
  auto& alice =
      client("alice", "nick ALICE\n" + kInLobby + "call UI.Switch " + kMenu + "/MainGroup " + kMenu +
                          "/HostPage\n"
                          "type " +
                          kMenu +
                          "/HostPage/RoomNameInput \"Alice room\"\n"
                          "call MenuManager.SetPlayerAmount false\ncall MenuManager.SetPlayerAmount false\n"
                          "call MenuManager.SetPlayerAmount false\ncall MenuManager.SetPlayerAmount false\n"
                          "call MenuManager.CreateRoom\nuntil controllers.GameManager.roomCode != \"\" 30\n"
                          "dump " +
                          path("alice_room.json") + "\n" + kMatchBegun + "dump " + path("alice.json") + "\n" + kLinger);
  ASSERT_TRUE(waitForFile("alice_room.json", 40)) << alice.output();
  const auto room = dump("alice_room.json")["room"];
  ASSERT_EQ(room["maxPlayers"], 4) << room.dump(1);
  ASSERT_EQ(room["visible"], true) << room.dump(1);
  std::string code = room["name"];
  std::string lower = code;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

  // Each joiner starts once the one before it is in the room and waits 3 s more, so the automatic side
  // choices (10 s after entering, plus 0.1 to 2 s) cannot overlap: two clients choosing in the same instant
  // may both take the last place of a side, and the master then sends one of them away.
  auto joinThen = [&](const std::string& who, const std::string& join) {
    return "nick " + who + "\n" + kInLobby + "wait 3\n" + join +
           "until controllers.GameManager.roomCode != \"\" 30\ndump " + path(who + "_in.json") + "\n" + kMatchBegun +
           "dump " + path(who + ".json") + "\n" + kLinger;
  };
  auto& bob = client("bob", joinThen("BOB", "call MenuManager.QuickJoin\n"));
  ASSERT_TRUE(waitForFile("BOB_in.json", 40)) << bob.output();
  // The code is typed in lower case; the menu upper-cases it.
  auto& carol = client("carol", joinThen("CAROL", "call MenuManager.JoinCustomRoom " + lower + "\n"));
  ASSERT_TRUE(waitForFile("CAROL_in.json", 40)) << carol.output();
  auto& dave = client("dave", joinThen("DAVE", "call MenuManager.QuickJoin\n"));
  for (Child* ch : {&alice, &bob, &carol, &dave}) ASSERT_EQ(ch->wait(150), 0) << ch->output();

  for (const char* file : {"alice.json", "BOB.json", "CAROL.json", "DAVE.json"}) {
    SCOPED_TRACE(file);
    const auto snap = dump(file);
    ASSERT_EQ(snap["room"]["name"], code);
    EXPECT_EQ(snap["room"]["players"].size(), 4u);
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
  // The first client holds the only place of the first id until the test ends; the second starts only once
  // the first is in the lobby, so it finds that id full.
  client("first", "nick FIRST\n" + kInLobby + "dump " + path("first.json") + "\nwait 60\n");
  ASSERT_TRUE(waitForFile("first.json", 40));
  auto& second = client("second", "nick SECOND\n" + kInLobby + "dump " + path("second.json") + "\n");
  ASSERT_EQ(second.wait(60), 0) << second.output();
  const auto a = dump("first.json")["controllers"]["ConnectionManager"];
  const auto b = dump("second.json")["controllers"]["ConnectionManager"];
  EXPECT_EQ(a["serverIndex"], 0) << a.dump(1);
  EXPECT_EQ(a["status"], "Connected to Asia 01");
  EXPECT_EQ(b["serverIndex"], 1) << b.dump(1);
  EXPECT_EQ(b["status"], "Connected to Asia 02");
  const auto& h = b["statusHistory"];
  for (const char* label : {"Server 01 Full", "Reconnecting to server 02"})
    EXPECT_NE(std::find(h.begin(), h.end(), label), h.end()) << label << " in " << h.dump();
}

}  // namespace
}  // namespace kop::e2e
