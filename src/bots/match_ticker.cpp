/*
 * Writes a text log of one match, fed from two sides. frame() polls the GameManager and moves
 * through start, regular status lines, end and ranking, while onRpc adds a line for match events
 * that arrive between start and end. The marks startedAt_, ended_ and rankingShown_ are never
 * reset, so one ticker covers one match. Clock, winner and ranking come from the JSON that
 * GameManager::describe fills in; avatars and bag carriers are read from the scene.
 */
#include "bots/match_ticker.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <variant>

#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/match_calls.h"

namespace kop::bots {
namespace {

// A missing argument or one that is not a string prints as "?", where a bare std::get would throw
// on the wrong type.
std::string text(const net::ValueList& args, size_t i) {
  return i < args.size() && std::holds_alternative<std::string>(args[i]) ? std::get<std::string>(args[i]) : "?";
}

nlohmann::json snapshot(const match::GameManager& gm) {
  nlohmann::json j;
  gm.describe(j);
  return j;
}

std::string ownerOf(const avatar::PlayerControllerNet& p) {
  auto* v = p.view();
  return v ? v->ownerNickname() : std::string("?");
}

}  // namespace

MatchTicker::MatchTicker(client::ClientContext& ctx, std::ostream& out, double statusEvery)
    : ctx_(ctx), out_(out), statusEvery_(statusEvery) {
  ctx_.net().addListener(this);
}

// Undoes the constructor's addListener, so no call arrives at a destroyed ticker. The context is
// held by reference and has to outlive it.
MatchTicker::~MatchTicker() { ctx_.net().removeListener(this); }

// Writes the time stamp and returns the stream; the caller adds the text and the newline. The
// seconds are cut to an int before the division, so 125.9 gives "[2:05] ", and before the start
// the time is 0.
std::ostream& MatchTicker::line() {
  const double t = startedAt_ < 0 ? 0 : ctx_.now() - startedAt_;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%d:%02d] ", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
  return out_ << stamp;
}

void MatchTicker::frame() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  if (!gm) return;
  if (!started() && gm->matchStarted()) announceStart();
  if (!started()) return;
  // Goes before the regular status: announceEnd prints a last status itself and sets ended_, so
  // the closing frame does not print two.
  if (!ended_ && gm->matchEnded()) announceEnd();
  if (!ended_ && ctx_.now() >= nextStatus_) {
    status();
    nextStatus_ = ctx_.now() + statusEvery_;
  }
  if (ended_ && !rankingShown_) showRanking();
}

void MatchTicker::announceStart() {
  // Set before line() is called, so the opening line is stamped 0:00. The first regular status
  // follows statusEvery_ seconds later.
  startedAt_ = ctx_.now();
  nextStatus_ = startedAt_ + statusEvery_;
  std::string robbers, police;
  for (auto* p : ctx_.world().findComponents<avatar::PlayerControllerNet>()) {
    auto& list = p->team() == rules::E_Team::POLICE ? police : robbers;
    list += (list.empty() ? "" : ", ") + ownerOf(*p);
  }
  line() << "match starts: robbers " << robbers << " vs police " << police << "\n";
}

// Uses the GameManager without a null check; frame() has already made sure that it exists.
void MatchTicker::status() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  const auto j = snapshot(*gm);
  int free = 0, jailed = 0;
  std::string carrier = "on the ground";
  for (auto* p : ctx_.world().findComponents<avatar::PlayerControllerNet>()) {
    auto* r = p->gameObject().getComponent<avatar::RobberNet>();
    if (p->team() != rules::E_Team::ROBBER || !r) continue;
    (r->isCaught ? jailed : free) += 1;
    if (r->isCarryMoneyBag) carrier = "carried by " + ownerOf(*p);
  }
  // Adding 0.999 before the cut rounds up: 12.3 seconds left shows as 13, and 0 stays 0.
  line() << "bag clock " << static_cast<int>(j.value("holdTimer", 0.f) + 0.999f) << " s | robbers free " << free
         << ", jailed " << jailed << " | bag " << carrier << "\n";
}

void MatchTicker::onRpc(const net::RpcCall& call) {
  if (call.viewId != match::kGameManagerViewId || !started() || ended_) return;
  // The argument order differs between calls: a catch carries the catcher first and the robber
  // second, a release the freed robber first.
  const auto& m = call.method;
  if (m == match::calls::kNotifyCaughtRobber.name())
    line() << "CATCH   " << text(call.args, 1) << " caught by " << text(call.args, 0) << "\n";
  else if (m == match::calls::kNotifyReleaseRobber.name())
    line() << "RELEASE " << text(call.args, 0) << " freed by " << text(call.args, 1) << "\n";
  else if (m == match::calls::kNotifyEscapeByLockpick.name())
    line() << "ESCAPE  " << text(call.args, 0) << " picked the lock\n";
  else if (m == match::calls::kNotifyMoneybagTaken.name())
    line() << "BAG     " << text(call.args, 0) << " picked up the money bag\n";
}

void MatchTicker::announceEnd() {
  // From here on onRpc ignores further calls, and frame() turns to waiting for the ranking.
  ended_ = true;
  auto* gm = ctx_.controllers().get<match::GameManager>();
  const auto j = snapshot(*gm);
  status();
  const bool walkover = j.value("walkover", false);
  const bool police = j.value("policeIsWinning", false);
  // A walkover takes precedence over the two usual reasons, whichever side won.
  line() << "WINNER  " << (police ? "Police" : "Robbers")
         << (walkover ? " (walkover: the other side is empty)"
             : police ? " (every robber caught)"
                      : " (held the money bag until the clock ran out)")
         << "\n";
}

void MatchTicker::showRanking() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  if (!gm) return;
  const auto j = snapshot(*gm);
  // Returns without setting rankingShown_ until the ranking has entries and the match is settled,
  // so frame() tries again each time. The contains test goes first because operator[] on a const
  // json needs an existing key.
  if (!j.contains("endScreen") || j["endScreen"]["ranking"].empty() || !j.value("matchSettled", false)) return;
  rankingShown_ = true;
  const std::string mvp = j.value("mvp", std::string());
  line() << "RANKING" << (mvp.empty() ? "" : " (MVP " + mvp + ")") << "\n";
  int place = 0;
  for (const auto& r : j["endScreen"]["ranking"]) {
    char row[160];
    std::snprintf(row, sizeof row, "  %d. %-22s %5d points\n", ++place, r.value("name", std::string("?")).c_str(),
                  r.value("totalPoint", 0));
    // Rows bypass line() and carry no stamp, so they read as one block under the RANKING heading.
    out_ << row;
  }
}

}  // namespace kop::bots
