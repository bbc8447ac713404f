// The --demo run: one whole match of bots against a room server (or an in-process hub). Five headless
// clients, each played by a bot through its own input, fill a room; the host bot starts the match, and the
// first client's view of it is printed as a compact live text view up to the end screen's ranking.
#include <memory>
#include <random>
#include <vector>

#include "bots/bot_player.h"
#include "bots/match_ticker.h"
#include "client/compose/headless_runner.h"
#include "client/compose/headless_session.h"
#include "client/context.h"

namespace kop::client {
namespace {

std::string randomRoomCode() {
  static const char* symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, 35);
  std::string code;
  for (int i = 0; i < 5; ++i) code += symbols[pick(rd)];
  return code;
}

struct DemoBot {
  const char* name;
  bots::BotLevel level;
  rules::E_Team side;
};

// Three robbers and two officers of mixed levels: a close match that may end either way.
constexpr DemoBot kDemoBots[] = {{"KANCIL", bots::BotLevel::Normal, rules::E_Team::ROBBER},
                                 {"MUSANG", bots::BotLevel::Hard, rules::E_Team::ROBBER},
                                 {"TUPAI", bots::BotLevel::Normal, rules::E_Team::ROBBER},
                                 {"HARIMAU", bots::BotLevel::Easy, rules::E_Team::POLICE},
                                 {"HELANG", bots::BotLevel::Easy, rules::E_Team::POLICE}};
constexpr int kDemoPlayers = static_cast<int>(std::size(kDemoBots));

}  // namespace

int runDemo(const HeadlessOptions& options, std::ostream& out, std::ostream& err) {
  const std::string code = randomRoomCode();
  HeadlessSession session(options, kDemoPlayers);
  ScriptClientDef def;
  def.commandTimeout = options.commandTimeout;
  def.out = &out;
  std::vector<std::unique_ptr<bots::BotPlayer>> players;
  for (int i = 0; i < kDemoPlayers; ++i) {
    auto& ctx = session.context(i);
    ctx.setNickname(bots::botNickname(kDemoBots[i].name));
    // The scripts only bring each client into the room; from there its bot plays.
    const std::string script =
        i == 0 ? "room create " + code + " " + std::to_string(kDemoPlayers) + "\n" : "room join " + code + "\n";
    def.clientIndex = i + 1;
    session.addScript(i, parseScript(script, std::string("demo:") + kDemoBots[i].name), def);
    bots::BotPlayerDef bot;
    bot.level = kDemoBots[i].level;
    bot.side = kDemoBots[i].side;
    bot.seed = options.seed * 31 + static_cast<std::uint64_t>(i);
    bot.hostStartsAt = i == 0 ? kDemoPlayers : 0;
    players.push_back(std::make_unique<bots::BotPlayer>(ctx, bot));
  }
  bots::MatchTicker ticker(session.context(0), out);

  // Each line goes out at once, so the view keeps its place among the log lines even through a pipe.
  const auto flags = out.flags();
  out.setf(std::ios::unitbuf);
  out << "demo: room " << code << (options.inprocess ? " on an in-process room hub" : " on the room server") << ", "
      << kDemoPlayers << " bots\n";
  session.beforeFrame = [&](double) {
    for (auto& p : players) p->frame();
    ticker.frame();
  };
  int rc = session.run(err);
  // Everyone is in the room: play until the end screen shows its ranking.
  const double giveUpAt = session.now() + 240;
  while (rc == 0 && !ticker.rankingShown()) {
    if (session.now() >= giveUpAt) {
      err << "demo: the match did not reach its end screen within 240 s\n";
      rc = 1;
      break;
    }
    session.runFor(0.1);
  }
  out << (rc == 0 ? "demo: done\n" : "demo: failed\n");
  out.flags(flags);
  return rc;
}

}  // namespace kop::client
