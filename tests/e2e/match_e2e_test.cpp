// A whole match end to end: kopratu-server (room service and cloud service) and two headless kopratu
// processes over ENet on loopback. Both sign in with e-mail accounts through the server's cloud, meet in a
// room, the officer catches the robber, both show the police victory with the same ranking, the room
// reloads into the lobby, and the officer's kesh in the server's profile store rose by the officer's pay.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "processes.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

// One key of an account's record as the server stored it (its JSON text), read straight from the store.
std::optional<nlohmann::json> storedValue(const fs::path& db, const std::string& account, const std::string& key) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.string().c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

class MatchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kop-match-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ServerPorts ports;
    server_ = startServer(kServer, (dir_ / "server").string(), (dir_ / "server.log").string(), ports);
    port_ = ports.udp;
    httpPort_ = ports.http;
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
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(port_), "--cloud",
                                 "http://127.0.0.1:" + std::to_string(httpPort_), "--script", script.string(), "--home",
                                 (dir_ / name).string(), "--log-level", "info",
                                 // the chases are straight lines: this seed's spawn points have no wall between
                                 "--seed", "1"},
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

// Signs in (a first sign-in registers the account), takes the nickname, and waits for the profile.
std::string signIn(const std::string& nick, const std::string& email) {
  return "wait 1.5\ncall LoginManager.SignInCustomEmail " + email +
         " Kopratu-e2e-9\nuntil prefs.platform == Email 20\n"
         "wait 1\nnick " +
         nick + "\n";
}

TEST_F(MatchEndToEnd, OfficerCatchesTheRobberBothSeeThePoliceWinTheRoomReloadsAndTheKeshIsStored) {
  const std::string gm = "controllers.GameManager.";
  // The host plays the officer: start once both have a side, chase the robber, then follow the end.
  auto& officer = client("officer", signIn("OFFICER", "officer@kopratu.test") + "dump " + path("officer_before.json") +
                                        "\n"
                                        "room create MATCHE2E 2\nspawn police\n"
                                        "until room.players.length == 2 30\n"
                                        "until objects.length == 2 30\nwait 1\n"
                                        "call GameManager.HostStartOrCancel\n"
                                        "until " +
                                        gm +
                                        "gameStart == true 20\nwait 1\n"
                                        "chase ROBBER 12\n"
                                        "until " +
                                        gm +
                                        "gameEnded == true 20\n"
                                        "until " +
                                        gm +
                                        "enableRedirect == true 10\n"
                                        "dump " +
                                        path("officer_end.json") +
                                        "\n"
                                        "until " +
                                        gm +
                                        "hasLocalPlayer == false 30\n"
                                        "until " +
                                        gm +
                                        "gameStart == false 5\nwait 1\n"
                                        "dump " +
                                        path("officer_lobby.json") + "\n");
  auto& robber = client("robber", signIn("ROBBER", "robber@kopratu.test") +
                                      "wait 3\nroom join MATCHE2E\nspawn robber\n"
                                      "until " +
                                      gm +
                                      "gameStart == true 30\nwait 1\n"
                                      "chase OFFICER 12\n"
                                      "until " +
                                      gm +
                                      "gameEnded == true 20\n"
                                      "until " +
                                      gm +
                                      "enableRedirect == true 10\n"
                                      "dump " +
                                      path("robber_end.json") +
                                      "\n"
                                      "until " +
                                      gm +
                                      "hasLocalPlayer == false 30\n"
                                      "until " +
                                      gm +
                                      "gameStart == false 5\nwait 1\n"
                                      "dump " +
                                      path("robber_lobby.json") + "\n");
  ASSERT_EQ(officer.wait(150), 0) << officer.output();
  ASSERT_EQ(robber.wait(30), 0) << robber.output();

  const auto before = dump("officer_before.json")["controllers"]["UserDataManager"];
  const std::string account = before["userID"];
  ASSERT_FALSE(account.empty()) << before.dump(1);

  const auto officerEnd = dump("officer_end.json")["controllers"]["GameManager"];
  const auto robberEnd = dump("robber_end.json")["controllers"]["GameManager"];
  for (const auto* end : {&officerEnd, &robberEnd}) {
    EXPECT_TRUE((*end)["policeIsWinning"].get<bool>()) << end->dump(1);
    EXPECT_FALSE((*end)["walkover"].get<bool>());
    EXPECT_EQ((*end)["mvp"], "OFFICER");
  }
  EXPECT_EQ(officerEnd["endScreen"]["roleWinLoseImg"], "policeWin");
  EXPECT_EQ(robberEnd["endScreen"]["roleWinLoseImg"], "robberLose");
  EXPECT_EQ(officerEnd["endScreen"]["ranking"], robberEnd["endScreen"]["ranking"]);
  ASSERT_EQ(officerEnd["endScreen"]["ranking"].size(), 2u);
  EXPECT_EQ(officerEnd["endScreen"]["ranking"][0]["name"], "OFFICER");
  // The only catcher and the whole winning side: outstanding officer + team victory, and the MVP bonus paid.
  const int points = officerEnd["endScreen"]["totalScore"];
  EXPECT_EQ(points, 40);
  const int paid = officerEnd["paidAmount"];
  EXPECT_EQ(paid, points + 10);
  EXPECT_EQ(robberEnd["paidAmount"], 0);

  for (const char* file : {"officer_lobby.json", "robber_lobby.json"}) {
    SCOPED_TRACE(file);
    const auto snap = dump(file);
    EXPECT_EQ(snap["room"]["name"], "MATCHE2E");
    EXPECT_TRUE(snap["room"]["open"].get<bool>());
    EXPECT_FALSE(snap["controllers"]["GameManager"]["gameEnded"].get<bool>());
    EXPECT_EQ(snap["objects"].size(), 0u);  // everybody picks a side again
  }

  // The profile store holds the raised kesh and kupang (written before the clients quit).
  server_.reset();  // stops the service, its writer finishes first
  const auto db = dir_ / "server" / "cloud" / "profiles.db";
  const int coinBefore = before["coin"];
  EXPECT_EQ(storedValue(db, account, "Coin"), nlohmann::json(coinBefore + paid));
  EXPECT_EQ(storedValue(db, account, "IngameCoin"), nlohmann::json(paid));
}

}  // namespace
}  // namespace kop::e2e
