// The living map end to end: kopratu-server and two headless kopratu processes over ENet on loopback. The
// robber picks up kupang coins the host's client put out; the coins are gone on the host's client too; the
// officer catches the robber, and the robber's kupang points reach the server's profile store. On the harbour
// and the night market the robber runs through the map's hazards: the mud slows it, the ice pushes it, a
// vehicle knocks it down (seen on both clients), while the walkers patrol and props come out. The claim
// service of the same server takes a golden-box claim once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "e2e/processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

// Reads one stored value straight from the server's database file, opened read-only. The result is
// nullopt if the file can't be opened, the query can't be prepared or no row matches. Text that
// isn't valid JSON gives a discarded json value instead of an exception, because parse is told not
// to throw.
std::optional<nlohmann::json> storedValue(const fs::path& db, const std::string& account, const std::string& key) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.string().c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, so it is closed here too; closing a
    // null handle does nothing.
    sqlite3_close(h);
    return std::nullopt;
  }
  std::optional<nlohmann::json> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT value FROM profile_values WHERE account = ?1 AND key = ?2", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
      out = nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), nullptr, false);
  }
  // The statement has to go before the connection, since sqlite3_close refuses to close while one
  // is still open. After a failed prepare st is null, which finalize accepts.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// Gives each test its own server process and any number of scripted clients, all working below one
// temporary directory. Tests talk to the clients only through their scripts, exit codes and the
// JSON dumps the scripts write, so a dump is read after its client has exited.
class WorldEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on side by side apart. Tests within one process share
    // the path, so leftovers are removed first.
    dir_ = fs::temp_directory_path() / ("kop-world-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ServerPorts ports;
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports);
    // The ports are read back after startServer returns, and client() builds its command line from
    // them, so no client can be started before this point.
    port_ = ports.udp;
    httpPort_ = ports.http;
    ASSERT_TRUE(server_->started());
  }
  void TearDown() override {
    // Clients go before the server they talk to, and both before the directory that holds their
    // files.
    clients_.clear();
    server_.reset();
    // After a failure the directory stays, with the scripts, logs and dumps needed to see what
    // happened.
    if (!HasFailure()) fs::remove_all(dir_);
  }
  // The name also picks the script, home directory and log, so it must be unique within a test.
  // The returned reference stays valid when more clients are added, because the vector holds
  // pointers and only those move.
  Child& client(const std::string& name, const std::string& text) {
    auto script = dir_ / (name + ".kop");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the client starts.
    std::ofstream(script) << text;
    clients_.push_back(std::make_unique<Child>(
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--cloud",
                                 "http://127.0.0.1:" + std::to_string(httpPort_), "--script", script.string(), "--home",
                                 (dir_ / name).string(), "--log-level", "info", "--seed", "1"},
        (dir_ / (name + ".log")).string()));
    return *clients_.back();
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  nlohmann::json dump(const std::string& file) { return nlohmann::json::parse(readFile(path(file))); }

  fs::path dir_;
  int port_ = 0, httpPort_ = 0;
  std::unique_ptr<Child> server_;
  std::vector<std::unique_ptr<Child>> clients_;
};

// Script opening shared by all players. The nickname is set only after the preferences show the
// email platform, and the closing newline lets callers append their next command directly.
std::string signIn(const std::string& nick, const std::string& email) {
  return "wait 1.5\ncall LoginManager.SignInCustomEmail " + email +
         " Kopratu-e2e-9\nuntil prefs.platform == Email 20\nwait 1\nnick " + nick + "\n";
}

// Each comparison adds 0 or 1. Every object in the snapshot must have a resource key, as reading a
// const json does not add a missing one.
int coinsIn(const nlohmann::json& snap) {
  int n = 0;
  for (const auto& o : snap["objects"]) n += o["resource"] == "KupangCoin";
  return n;
}

// Both scripts run at the same time and meet through conditions on the game's state: the host
// waits for two players before it starts, and the robber waits for the start before it seeks
// coins. The snapshots are compared only after both processes have ended.
TEST_F(WorldEndToEnd, ARobbersKupangIsGoneOnTheHostsClientAndReachesTheProfileStoreAfterTheMatch) {
  const std::string gm = "controllers.GameManager.";
  const std::string held = "objects[owner=ROBBER].fields.PlayerStatisticNet.kupangCollected";
  // The chase comes after the second dump, so the match can't end by a catch before the pickup has
  // been recorded.
  auto& host = client("host", signIn("HOST", "host@kopratu.test") +
                                  "room create WORLDE2E 2\nspawn police\n"
                                  "until room.players.length == 2 30\nuntil objects.length == 2 30\nwait 1\n"
                                  "call GameManager.HostStartOrCancel\n"
                                  "until " +
                                  gm +
                                  "gameStart == true 20\n"
                                  "dump " +
                                  path("host_start.json") +
                                  "\n"
                                  "until " +
                                  held +
                                  " >= 1 30\nwait 1\n"
                                  "dump " +
                                  path("host_picked.json") +
                                  "\n"
                                  "chase ROBBER 9\n"
                                  "until " +
                                  gm +
                                  "gameEnded == true 30\n"
                                  "until " +
                                  gm + "enableRedirect == true 10\nwait 2\n");
  // The first dump is taken right after sign-in because the account id in it is needed later to
  // find the player's row.
  auto& robber = client("robber", signIn("ROBBER", "robber@kopratu.test") + "dump " + path("robber_before.json") +
                                      "\nwait 3\nroom join WORLDE2E\nspawn robber\n"
                                      "until " +
                                      gm +
                                      "gameStart == true 30\nwait 1.5\n"
                                      "seek KupangCoin 8\n"
                                      "until " +
                                      gm +
                                      "gameEnded == true 40\n"
                                      "until " +
                                      gm +
                                      "enableRedirect == true 10\n"
                                      "dump " +
                                      path("robber_end.json") + "\nwait 2\n");
  ASSERT_EQ(host.wait(180), 0) << host.output();
  ASSERT_EQ(robber.wait(60), 0) << robber.output();

  const auto start = dump("host_start.json");
  const auto picked = dump("host_picked.json");
  EXPECT_GT(coinsIn(start), 0) << "the host's client put coins out";
  EXPECT_LT(coinsIn(picked), coinsIn(start)) << "a picked coin is gone on the host's client";
  const auto end = dump("robber_end.json");
  const int paid = end["controllers"]["GameManager"]["paidAmount"];
  EXPECT_GT(paid, 0) << "the kupang held count as points";

  const std::string account = dump("robber_before.json")["controllers"]["UserDataManager"]["userID"];
  // The server is dropped before its database is opened from this process.
  server_.reset();
  // The data directory started empty, so the stored total must equal this one match's payment
  // exactly. A missing row is nullopt and fails the comparison too.
  EXPECT_EQ(storedValue(dir_ / "server" / "cloud" / "profiles.db", account, "IngameCoin"), nlohmann::json(paid));
}

// Finds the first entry of that name in one of MapWorld's lists, or null. The pointer leads into
// snap, so the caller must keep the snapshot in a variable while using it.
const nlohmann::json* sceneEntry(const nlohmann::json& snap, const char* kind, const std::string& name) {
  for (const auto& e : snap["controllers"]["MapWorld"][kind])
    if (e["name"] == name) return &e;
  return nullptr;
}

// The owner alone is not enough, as the check for PlayerControllerNet picks the avatar out of
// whatever the robber owns. The result points into snap and is null if there is no such object.
const nlohmann::json* robberAvatar(const nlohmann::json& snap) {
  for (const auto& o : snap["objects"])
    if (o["owner"] == "ROBBER" && o["fields"].contains("PlayerControllerNet")) return &o;
  return nullptr;
}

// Every command gets its own newline, the last one included, so results can be joined to other
// script text without a separator.
std::string lines(std::initializer_list<std::string> commands) {
  std::string out;
  for (const auto& c : commands) out += c + "\n";
  return out;
}

int taggedIn(const nlohmann::json& snap, const std::string& tag) {
  int n = 0;
  for (const auto& o : snap["objects"]) n += o["tag"] == tag;
  return n;
}

struct HazardRun {
  const char* map;
  const char* walker;  // one of the map's walkers
};

class HazardsEndToEnd : public WorldEndToEnd, public ::testing::WithParamInterface<HazardRun> {};

TEST_P(HazardsEndToEnd, MudSlowsIceAndVehiclesActOnTheRobberWhileWalkersPatrolAndCoinsAndPropsComeAndGo) {
  const HazardRun run = GetParam();
  const std::string gm = "controllers.GameManager.";
  const std::string robberPart = "objects[owner=ROBBER].fields.";
  const std::string room = std::string("HAZ") + run.map;
  // Both scripts wait on this same condition, each judging it by its own client's copy of the
  // robber.
  const std::string fell = robberPart + "PlayerControllerNet.fallCount >= 1";
  // The first two dumps lie about two seconds apart to show the walker's movement. The later ones
  // wait for a pickup and a fall as the host sees them, and the last line keeps the officer in the
  // room until the robber has left.
  auto& host = client(
      "host", signIn("HOST", "host@kopratu.test") +
                  lines({"room create " + room + " 2 " + run.map, "spawn police", "until room.players.length == 2 30",
                         "until objects.length == 2 30", "wait 1", "call GameManager.HostStartOrCancel",
                         "until " + gm + "gameStart == true 20", "wait 0.5", "dump " + path("host_start.json"),
                         "wait 2", "dump " + path("host_walked.json"),
                         "until " + robberPart + "PlayerStatisticNet.kupangCollected >= 1 40", "wait 1",
                         "dump " + path("host_picked.json"), "until " + fell + " 60", "dump " + path("host_fall.json"),
                         // The match goes on until the robber has been through every hazard.
                         "until room.players.length == 1 120"}));
  // The officer stands at its spawn point; the robber keeps itself out of its hands between the hazards
  // (each seek shorter than the immunity), and leaves when it is done, which ends the officer's run too.
  auto seek = [](const std::string& what, int times) {
    std::string out;
    // The item is used again before every seek: seek("Mud", 2) writes two rounds of item, use and
    // seek, with 4.5 for each seek.
    for (int i = 0; i < times; ++i) out += "item \"Caught Immune\"\nitem use\nseek " + what + " 4.5\n";
    return out;
  };
  // Each dump follows directly on the seeks for its hazard, since the slowdown has to be still in
  // force when the mud snapshot is taken.
  auto& robber = client(
      "robber",
      signIn("ROBBER", "robber@kopratu.test") +
          lines({"wait 3", "room join " + room, "spawn robber", "until " + gm + "gameStart == true 30", "wait 1.5"}) +
          seek("KupangCoin", 2) + seek("Mud", 2) + "dump " + path("robber_mud.json") + "\n" + seek("Ice", 2) + "dump " +
          path("robber_ice.json") + "\n" + seek("Vehicle", 3) +
          lines({"until " + fell + " 12", "dump " + path("robber_fall.json"), "wait 1"}));
  // The host ends only after the robber has left the room, so most of the time is allowed here and
  // the robber's own wait can be shorter.
  ASSERT_EQ(host.wait(150), 0) << host.output();
  ASSERT_EQ(robber.wait(60), 0) << robber.output();

  const auto start = dump("host_start.json");
  EXPECT_GT(coinsIn(start), 0) << "the host's client put coins out";
  EXPECT_GT(taggedIn(start, "Prop"), 0) << "and props";
  EXPECT_LT(coinsIn(dump("host_picked.json")), coinsIn(start)) << "a picked coin is gone on the host's client";

  const auto walked = dump("host_walked.json");
  const auto* walkerBefore = sceneEntry(start, "walkers", run.walker);
  const auto* walkerAfter = sceneEntry(walked, "walkers", run.walker);
  ASSERT_TRUE(walkerBefore && walkerAfter) << run.walker;
  EXPECT_TRUE((*walkerAfter)["canMove"].get<bool>());
  const float dx = (*walkerAfter)["position"]["x"].get<float>() - (*walkerBefore)["position"]["x"].get<float>();
  const float dy = (*walkerAfter)["position"]["y"].get<float>() - (*walkerBefore)["position"]["y"].get<float>();
  // Squared distance, so no root is needed: a move of 0.6 by 0.9 gives 0.36 + 0.81 = 1.17 and
  // passes as more than one unit.
  EXPECT_GT(dx * dx + dy * dy, 1.f) << run.walker << " patrols";

  const auto mud = dump("robber_mud.json");
  EXPECT_FALSE(mud["controllers"]["GameManager"]["gameEnded"].get<bool>()) << "still the same match";
  const auto* inMud = robberAvatar(mud);
  ASSERT_NE(inMud, nullptr);
  const auto& motion = (*inMud)["fields"]["PlayerControllerNet"];
  EXPECT_TRUE(motion["isSlow"].get<bool>()) << "the mud slows";
  // A modified speed of 6, for example, must show as 3.
  EXPECT_FLOAT_EQ(motion["MOVE_SPEED"].get<float>(), motion["MOVE_SPEED_MODIFIED"].get<float>() / 2) << "to half";

  const auto ice = dump("robber_ice.json");
  ASSERT_FALSE(ice["controllers"]["MapWorld"]["ice"].empty());
  double pushed = 0;
  // Summed over all the ice, as the test doesn't know which patch the robber reached.
  for (const auto& floor : ice["controllers"]["MapWorld"]["ice"]) pushed += floor["pushSeconds"].get<double>();
  EXPECT_GT(pushed, 0.1) << "the ice pushed the robber on its own client";

  const auto robberFall = dump("robber_fall.json");
  int knockdowns = 0;
  for (const auto& car : robberFall["controllers"]["MapWorld"]["vehicles"])
    knockdowns += car["knockdowns"].get<int>();
  // Any vehicle will do, so the counts are added up from the robber's own snapshot; the host's
  // view of the fall is checked separately below.
  EXPECT_GE(knockdowns, 1) << "a vehicle knocked the robber down";
  const auto hostFall = dump("host_fall.json");
  const auto* seen = robberAvatar(hostFall);
  ASSERT_NE(seen, nullptr);
  EXPECT_GE((*seen)["fields"]["PlayerControllerNet"]["fallCount"].get<int>(), 1) << "the host saw the fall";
}

// The map name becomes the end of the test's name, so it must be unique in this list and hold only
// characters GoogleTest allows there.
INSTANTIATE_TEST_SUITE_P(Maps, HazardsEndToEnd,
                         ::testing::Values(HazardRun{"Map02", "Dock worker"}, HazardRun{"Map07", "Park keeper"}),
                         [](const auto& p) { return std::string(p.param.map); });

// Each step feeds the next: signing up gives a token, the token obtains a code, and the code goes
// into the form that is posted twice unchanged.
TEST_F(WorldEndToEnd, AGoldenBoxClaimPostedToTheServersFormIsStoredOnceAndTheSameCodeIsRefusedAfter) {
  httplib::Client http("127.0.0.1", httpPort_);
  auto signUp =
      http.Post("/auth/signup", R"({"email":"winner@kopratu.test","password":"Kopratu-e2e-9"})", "application/json");
  ASSERT_TRUE(signUp && signUp->status == 201);
  const auto token = nlohmann::json::parse(signUp->body)["accessToken"].get<std::string>();
  auto code = http.Post("/claims/goldenbox/codes", {{"Authorization", "Bearer " + token}}, "{}", "application/json");
  ASSERT_TRUE(code && code->status == 201);
  // The body is form-encoded, so the @ is written as %40; the claims list further down shows the
  // address decoded.
  const std::string body = "entry.46875247=winner%40kopratu.test&entry.1908782030=Mobile&entry.1128254389=" +
                           nlohmann::json::parse(code->body)["code"].get<std::string>();
  auto first = http.Post("/claims/goldenbox", body, "application/x-www-form-urlencoded");
  // A result is false when no response arrived at all, so this must hold before the status is
  // read.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  auto second = http.Post("/claims/goldenbox", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);
  EXPECT_NE(second->body.find("already been used"), std::string::npos);

  // The running server is dropped before the same program is started on its data directory to list
  // the claims.
  server_.reset();
  Child list({kServer, "claims", "list", "--data", (dir_ / "server").string()}, path("claims.txt"));
  ASSERT_EQ(list.wait(20), 0) << list.output();
  const auto lines = list.output();
  EXPECT_NE(lines.find("winner@kopratu.test\tMobile"), std::string::npos) << lines;
  // The first and last match coincide only if the address occurs once. The check above has already
  // ruled out no match, where both would be npos and equal.
  EXPECT_EQ(lines.find("winner@kopratu.test"), lines.rfind("winner@kopratu.test")) << "one claim: " << lines;
}

}  // namespace
}  // namespace kop::e2e
