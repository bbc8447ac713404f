// kopratu-match-load: one real match of bot-driven game clients (the whole client: world, avatars, their
// state streams, remote calls) in one room of a running kopratu-server, for the downstream a player's client
// gets in a full room. It prints "playing" when the match has started and "done" at its end screen (or after
// --seconds of play); match_downstream.sh reads the server's /metrics in between.
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "bots/bot_player.h"
#include "bots/match_ticker.h"
#include "client/compose/headless_runner.h"
#include "client/compose/headless_script.h"
#include "client/compose/headless_session.h"
#include "client/context.h"

namespace {

using namespace kop;

std::string roomCode() {
  std::random_device rd;
  std::string code = "ML";
  for (int i = 0; i < 4; ++i) code += char('A' + rd() % 26);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"One match of bot-driven game clients in a room of a running kopratu-server"};
  std::string server = "127.0.0.1:7350";
  int players = 10;
  double seconds = 90;
  app.add_option("--server", server, "HOST:PORT of kopratu-server");
  app.add_option("--players", players, "clients in the room (half robbers, half police)")->check(CLI::Range(2, 10));
  app.add_option("--seconds", seconds, "longest play after the start")->check(CLI::Range(5.0, 600.0));
  CLI11_PARSE(app, argc, argv);
  spdlog::set_level(spdlog::level::warn);

  client::HeadlessOptions options;
  options.server = client::parseServerAddress(server);
  if (!options.server) return std::cerr << "--server: expected HOST:PORT\n", 2;
  options.maxRunSeconds = 120;
  std::random_device entropy;
  options.seed = (uint64_t(entropy()) << 32) ^ entropy();
  const std::string code = roomCode();
  client::HeadlessSession session(options, players);
  client::ScriptClientDef def;
  def.commandTimeout = options.commandTimeout;
  def.out = &std::cout;
  std::vector<std::unique_ptr<bots::BotPlayer>> bots;
  for (int i = 0; i < players; ++i) {
    auto& ctx = session.context(i);
    ctx.setNickname(bots::botNickname("LOAD" + std::to_string(i + 1)));
    const std::string script =
        i == 0 ? "room create " + code + " " + std::to_string(players) + "\n" : "room join " + code + "\n";
    def.clientIndex = i + 1;
    session.addScript(i, client::parseScript(script, "match-load"), def);
    bots::BotPlayerDef bot;
    // Quick robbers and slow police: a long match with everyone running, not one over in seconds.
    bot.side = i % 2 == 0 ? rules::E_Team::ROBBER : rules::E_Team::POLICE;
    bot.level = *bot.side == rules::E_Team::ROBBER ? bots::BotLevel::Hard : bots::BotLevel::Easy;
    bot.seed = options.seed * 31 + uint64_t(i);
    bot.hostStartsAt = i == 0 ? players : 0;
    bots.push_back(std::make_unique<bots::BotPlayer>(ctx, bot));
  }
  bots::MatchTicker ticker(session.context(0), std::cerr, 10.0);
  session.beforeFrame = [&](double) {
    for (auto& b : bots) b->frame();
    ticker.frame();
  };
  if (session.run(std::cerr) != 0) return std::cout << "failed: the clients did not all reach the room\n", 1;
  // The host starts once everyone has a side; the match is on when its clock runs.
  const double waitUntil = session.now() + 60;
  while (!ticker.started() && session.now() < waitUntil) session.runFor(0.1);
  if (!ticker.started()) return std::cout << "failed: the match did not start\n", 1;
  std::cout << "playing" << std::endl;
  const double until = session.now() + seconds;
  while (!ticker.rankingShown() && session.now() < until) session.runFor(0.1);
  std::cout << "done" << std::endl;
  return 0;
}
