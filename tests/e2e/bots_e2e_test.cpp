// End to end with the server's own bots: kopratu-server --bots on a free loopback port, and a person's
// headless client that joins a room of bots, takes a side and plays the match to its end screen.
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

TEST(BotsEndToEnd, APersonJoinsTheServersBotsAndPlaysTheMatchToItsEndScreen) {
  const fs::path dir = fs::temp_directory_path() / ("kop-e2e-bots-" + std::to_string(::getpid()));
#ifdef KOP_SANITIZED_BUILD
  // Four whole bot clients on the server's loop thread at 60 frames a second are several times slower
  // under the sanitizers than the person's client's connection time-out allows; the release build runs it.
  GTEST_SKIP() << "bots hosted in the server are too slow under the sanitizers for a live match";
#endif
  fs::remove_all(dir);
  fs::create_directories(dir);
  ServerPorts ports;
  // Four bots in a room of five; its lobby stays open 12 s for people. Hard bots end matches sooner.
  auto server = startServer(
      kServer, (dir / "server").string(), (dir / "server.log").string(), ports,
      {"--no-http", "--voice-port", "0", "--bots", "4", "--bot-level", "hard", "--bot-lobby-seconds", "12"});
  ASSERT_TRUE(server->started());
  ASSERT_NE(server->output().find("ready"), std::string::npos) << server->output();

  const fs::path script = dir / "person.kop";
  std::ofstream(script) << "nick PERSON\n"
                           "room join B0001\n"
                           // The room is full with the person in it: one bot steps out to keep a place open.
                           "until room.players.length == 4 20\n"
                           "spawn robber\n"
                           "until controllers.GameManager.gameStart == true 60\n"
                           "until controllers.GameManager.endScreen.ranking.length == 4 240\n"
                           "expect controllers.GameManager.endScreen.botMatchNote == true\n"
                           "expect controllers.GameManager.paidAmount == 0\n"
                           "dump " +
                               (dir / "end.json").string() + "\n";
  Child person({kClient, "--headless", "--server", "127.0.0.1:" + std::to_string(ports.udp), "--script",
                script.string(), "--home", (dir / "person").string(), "--log-level", "warn"},
               (dir / "person.log").string());
  ASSERT_EQ(person.wait(280), 0) << person.output() << "\n--- server\n" << server->output();
  EXPECT_NE(server->output().find("steps out of room B0001"), std::string::npos) << server->output();
  const auto end = nlohmann::json::parse(readFile((dir / "end.json").string()));
  int bots = 0;
  for (const auto& p : end["room"]["players"]) bots += p["nickname"].get<std::string>().rfind("[BOT] ", 0) == 0;
  EXPECT_EQ(bots, 3) << end["room"].dump();
  server.reset();
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace kop::e2e
