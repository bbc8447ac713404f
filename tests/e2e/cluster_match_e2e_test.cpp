// A match across a cluster: Redis and PostgreSQL of the test's own, three kopratu-server nodes sharing them,
// and four headless kopratu processes that enter through different nodes (each signing in to its entry
// node's cloud service). They meet in one room wherever it was placed, play one match to its end, all four
// see the same result, and the winner's kesh is in PostgreSQL.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <pqxx/pqxx>

#include "processes.h"
#include "support/database_servers.h"

namespace kop::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kClient = std::string(KOP_BINARY_DIR) + "/src/app/kopratu";
const std::string kServer = std::string(KOP_BINARY_DIR) + "/server/kopratu-server";

class ClusterMatchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pg_.installed()) GTEST_SKIP() << pg_.skipReason();
    if (!redis_.installed()) GTEST_SKIP() << redis_.skipReason();
    ASSERT_TRUE(pg_.available()) << pg_.skipReason();
    ASSERT_TRUE(redis_.available()) << redis_.skipReason();
    dir_ = kop::test::freshTempFolder("cluster_match");
    for (int i = 0; i < 3; ++i) {
      const auto name = "node" + std::to_string(i);
      ServerPorts ports;
      nodes_.push_back(startServer(kServer, (dir_ / name).string(), (dir_ / (name + ".log")).string(), ports,
                                   {"--cluster", redis_.url(), "--cloud-db", pg_.url(), "--voice-port", "0"}));
      ports_.push_back(ports);
      ASSERT_TRUE(nodes_.back()->started());
      ASSERT_NE(nodes_.back()->output().find("ready"), std::string::npos) << nodes_.back()->output();
    }
  }
  void TearDown() override {
    clients_.clear();
    nodes_.clear();
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }
  Child& client(const std::string& name, int node, const std::string& text) {
    auto script = dir_ / (name + ".kop");
    std::ofstream(script) << text;
    clients_.push_back(std::make_unique<Child>(
        std::vector<std::string>{kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(ports_[node].udp),
                                 "--cloud", "http://127.0.0.1:" + std::to_string(ports_[node].http), "--script",
                                 script.string(), "--home", (dir_ / name).string(), "--log-level", "info", "--seed",
                                 "1"},
        (dir_ / (name + ".log")).string()));
    return *clients_.back();
  }
  std::string path(const std::string& file) const { return (dir_ / file).string(); }
  nlohmann::json dump(const std::string& file) { return nlohmann::json::parse(readFile(path(file))); }
  std::optional<nlohmann::json> stored(const std::string& account, const std::string& key) {
    pqxx::connection c(pg_.url());
    pqxx::read_transaction tx(c);
    auto rows = tx.exec_params("SELECT value::text FROM profile_values WHERE account = $1 AND key = $2", account, key);
    if (rows.empty()) return std::nullopt;
    return nlohmann::json::parse(rows[0][0].as<std::string>());
  }

  kop::test::PostgresInstance pg_;
  kop::test::RedisInstance redis_;
  fs::path dir_;
  std::vector<ServerPorts> ports_;
  std::vector<std::unique_ptr<Child>> nodes_;
  std::vector<std::unique_ptr<Child>> clients_;
};

std::string signIn(const std::string& nick) {
  std::string email = nick + "@kopratu.test";
  for (auto& ch : email) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return "wait 1\ncall LoginManager.SignInCustomEmail " + email +
         " Kopratu-e2e-9\nuntil prefs.platform == Email 20\nwait 1\nnick " + nick + "\n";
}

// What every player does once the match is on: wait for its end, dump it.
std::string followTheEnd(const std::string& file) {
  const std::string gm = "controllers.GameManager.";
  return "until " + gm + "gameEnded == true 30\nuntil " + gm + "enableRedirect == true 10\ndump " + file + "\n";
}

TEST_F(ClusterMatchEndToEnd, FourPlayersThroughThreeNodesPlayOneMatchAndTheWinnersKeshIsInPostgresql) {
  const std::string gm = "controllers.GameManager.";
  // Two officers and two robbers, each officer chasing one robber who runs into its arms: the second catch
  // ends the match. A chase holds its script for its whole time, so it stays well under the end screen's
  // stay: a longer one can outlast the match's end and miss it. The host enters through node 0, the others through nodes 1, 2 and 1.
  auto& host = client("host", 0,
                      signIn("CHIEF") + "dump " + path("host_before.json") +
                          "\nroom create CLUSTERE2E 4\nspawn police\n"
                          "until room.players.length == 4 30\nuntil objects.length == 4 30\nwait 1\n"
                          "call GameManager.HostStartOrCancel\nuntil " +
                          gm + "gameStart == true 20\nwait 1\nchase ROBBER 8\n" + followTheEnd(path("host_end.json")));
  auto joiner = [&](const std::string& nick, int node, const std::string& side, const std::string& chaseWhom) {
    return &client(nick, node,
                   signIn(nick) + "wait 3\nroom join CLUSTERE2E\nspawn " + side + "\nuntil " + gm +
                       "gameStart == true 30\nwait 1\n" + (chaseWhom.empty() ? "" : "chase " + chaseWhom + " 8\n") +
                       followTheEnd(path(nick + "_end.json")));
  };
  Child* robber = joiner("ROBBER", 1, "robber", "CHIEF");
  Child* deputy = joiner("DEPUTY", 2, "police", "BANDIT");
  Child* bandit = joiner("BANDIT", 1, "robber", "DEPUTY");
  ASSERT_EQ(host.wait(150), 0) << host.output();
  for (Child* c : {robber, deputy, bandit}) ASSERT_EQ(c->wait(20), 0) << c->output();

  const auto hostEnd = dump("host_end.json")["controllers"]["GameManager"];
  for (const char* file : {"host_end.json", "ROBBER_end.json", "DEPUTY_end.json", "BANDIT_end.json"}) {
    SCOPED_TRACE(file);
    const auto end = dump(file)["controllers"]["GameManager"];
    EXPECT_TRUE(end["policeIsWinning"].get<bool>()) << end.dump(1);
    EXPECT_FALSE(end["walkover"].get<bool>());
    EXPECT_EQ(end["endScreen"]["ranking"], hostEnd["endScreen"]["ranking"]);
    EXPECT_EQ(end["endScreen"]["ranking"].size(), 4u);
  }
  const int paid = hostEnd["paidAmount"];
  EXPECT_GT(paid, 0);

  // The winner's pay, written through its entry node's cloud, is in the shared database.
  const auto before = dump("host_before.json")["controllers"]["UserDataManager"];
  const std::string account = before["userID"];
  const int coinBefore = before["coin"];
  EXPECT_EQ(stored(account, "Coin"), nlohmann::json(coinBefore + paid));

  // And the operator's ledger command, pointed at the database, lists the pay.
  const std::string cmd = kServer + " --cloud-db " + pg_.url() + " ledger " + account;
  std::string ledger;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) ledger += buf;
    EXPECT_EQ(::pclose(p), 0) << cmd;
  }
  EXPECT_NE(ledger.find("\tCoin\t" + std::to_string(coinBefore) + "\t" + std::to_string(coinBefore + paid) + "\t"),
            std::string::npos)
      << ledger;
}

}  // namespace
}  // namespace kop::e2e
