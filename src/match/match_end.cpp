#include "match/match_end.h"
#include "avatar/avatar_calls.h"
#include "match/match_calls.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/collider.h"
#include "engine/component.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/end_screen.h"
#include "match/lobby_util.h"
#include "match/match_internal.h"
#include "match/match_phase.h"
#include "match/match_points.h"
#include "match/match_scene.h"
#include "match/moneybag_clock.h"
#include "match/side_pick.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace kop::match {
namespace {

using avatar::PlayerStatisticNet;

bool isOwn(const engine::GameObject& o) {
  const auto* v = o.getComponent<client::NetView>();
  return v && v->isMine();
}

// Panel, collision switch and (optionally) the body collider of an avatar at the end of a match.
void endPanel(engine::GameObject& o, bool win, E_Team side, bool colliderOff) {
  if (auto* p = o.getComponent<avatar::PlayerControllerNet>()) win ? p->DisplayWinScreen(side) : p->DisplayLoseScreen(side);
  if (auto* c = o.getComponent<avatar::PlayerCollisionNet>()) c->IgnorePlayerCollision(true);
  if (colliderOff)
    if (auto* box = o.getComponent<engine::BoxCollider>()) box->setEnabled(false);
}

// The winners that share the best count (catches for the police, releases for the robbers).
std::vector<engine::GameObject*> bestOf(const std::vector<engine::GameObject*>& winners, bool police) {
  std::vector<std::pair<engine::GameObject*, int>> counts;
  for (auto* o : winners) {
    const auto* s = o->getComponent<PlayerStatisticNet>();
    counts.push_back({o, s ? (police ? s->robberCaught : s->robberReleased) : 0});
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<engine::GameObject*> best;
  for (const auto& c : counts)
    if (c.second == counts.front().second) best.push_back(c.first);
  return best;
}

EndScreen2* endScreenOf(const MatchScene& scene) { return scene.timers().gameObject().getComponent<EndScreen2>(); }

}  // namespace

bool MatchEnd::winner() const { return confirmedWinner_.value_or(phase_.policeWinning()); }

void MatchEnd::endMatch(bool police) {
  phase_.end(police);
  auto& ctx = scene_.ctx();
  ctx.audio().StopMusic();
  if (auto* clock = scene_.lobbyNode("MoneyBagTimerText"))
    clock->text = std::string(police ? kPoliceWinColour : kRobberWinColour) +
                  ctx.text().text(police ? ui::TextKeys::kINGAMEPOLICEWIN : ui::TextKeys::kINGAMEROBBERWIN) +
                  "</color>";
}

void MatchEnd::sendVerdict(bool police, bool byWalkover) {
  if (auto* v = scene_.view()) {
    v->rpc(calls::kConfirmMatchEnd, net::RpcTarget::AllViaServer, police, byWalkover);
    v->rpc(calls::kRedirectToLobby, net::RpcTarget::AllViaServer);
  }
}

// --- the three ends -------------------------------------------------------------------------------------------

void MatchEnd::clockRanOut() {
  phase_.end(false);
  scene_.timers().invoke("RobberWin", kVictoryDelay, [this] { victory(false); });
}

void MatchEnd::checkCaughtCount() {
  const auto robbers = sideAvatars(scene_.ctx().world(), E_Team::ROBBER);
  caughtCount_ = 0;
  for (auto* o : robbers)
    if (auto* r = o->getComponent<avatar::RobberNet>(); r && r->isCaught) ++caughtCount_;
  if (robbers.empty() || caughtCount_ < static_cast<int>(robbers.size())) return;
  if (!phase_.started() || phase_.ended()) return;  // one end per match
  endMatch(true);
  scene_.timers().invoke("PoliceWin", kVictoryDelay, [this] { victory(true); });
}

void MatchEnd::playerLeft() {
  scene_.timers().invoke("CheckWinCondition" + std::to_string(++checkSerial_), 1.0, [this] { checkWinCondition(); });
}

void MatchEnd::checkWinCondition() {
  if (!phase_.started() || phase_.ended()) return;
  auto& world = scene_.ctx().world();
  const auto robbers = sideAvatars(world, E_Team::ROBBER);
  const auto police = sideAvatars(world, E_Team::POLICE);
  if (!robbers.empty() && police.empty()) {
    for (auto* o : robbers) endPanel(*o, true, E_Team::ROBBER, true);
    endMatch(false);
  } else if (!police.empty() && robbers.empty()) {
    for (auto* o : police) endPanel(*o, true, E_Team::POLICE, false);
    endMatch(true);
  } else {
    return;
  }
  walkover_ = true;
  scene_.timers().cancelInvoke("RobberWin");
  scene_.timers().cancelInvoke("PoliceWin");
  if (scene_.isMaster()) sendVerdict(phase_.policeWinning(), true);
}

// --- victories ------------------------------------------------------------------------------------------------

void MatchEnd::victory(bool police) {
  if (!phase_.started() || !phase_.ended() || victoryRun_) return;
  victoryRun_ = true;
  points_.publishBoost();  // the boost may have ended since the start
  auto& world = scene_.ctx().world();
  const E_Team winSide = police ? E_Team::POLICE : E_Team::ROBBER;
  const auto winners = sideAvatars(world, winSide);
  const auto losers = sideAvatars(world, otherSide(winSide));

  // Panels, and the local player's own end-of-match awards, sent to every copy.
  for (auto* o : winners) {
    endPanel(*o, true, winSide, !police);
    if (!isOwn(*o)) continue;
    auto* v = o->getComponent<client::NetView>();
    const auto* r = o->getComponent<avatar::RobberNet>();
    if (!police && r && r->caughtCount < 1) v->rpc(avatar::calls::kAchievementCatchMeIfYouCan, net::RpcTarget::All);
    v->rpc(avatar::calls::kAchievementTeamWinning, net::RpcTarget::All);
  }

  // The best releasers (robbers) or catchers (police) share their achievement.
  if (!winners.empty()) {
    const auto best = bestOf(winners, police);
    const int n = static_cast<int>(best.size());
    for (auto* o : best)
      if (auto* v = o->getComponent<client::NetView>())
        v->rpc(police ? avatar::calls::kAchievementOutstandingOfficerShared
                      : avatar::calls::kAchievementInmatesForLifeShared,
               net::RpcTarget::All, n);
  }

  // Losers' panels; the points and the MVP are settled for good when the end screen shows.
  for (auto* o : losers) endPanel(*o, false, otherSide(winSide), true);
  endMatch(police);
  points_.settle(false, walkover_, winner());

  // The master client sends everyone to the end screen, with its verdict first.
  if (scene_.isMaster()) sendVerdict(police, false);
}

void MatchEnd::confirm(bool policeWon, bool byWalkover) {
  auto& ctx = scene_.ctx();
  if (!sentByMasterClient(ctx, scene_.view(), calls::kConfirmMatchEnd.name())) return;
  if (points_.settled()) return;  // the end screen shows already; what it shows stays
  confirmedWinner_ = policeWon;
  auto& timers = scene_.timers();
  if (byWalkover) {
    // No points, no MVP: undo a victory this copy may have run on its own.
    if (!walkover_) ctx.log().info("the master client saw a walkover; following it");
    timers.cancelInvoke("RobberWin");
    timers.cancelInvoke("PoliceWin");
    walkover_ = true;
    endMatch(policeWon);
    for (E_Team side : {E_Team::ROBBER, E_Team::POLICE})
      for (auto* o : sideAvatars(ctx.world(), side))
        if (auto* s = o->getComponent<PlayerStatisticNet>()) {
          s->ResetEndAchievements();
          s->totalPoint = 0;
        }
    points_.clearMvp();
    return;
  }
  if (walkover_ || !phase_.ended() || phase_.policeWinning() != policeWon) {
    if (phase_.ended())
      ctx.log().info("the master client saw the {} win; following it", policeWon ? "police" : "robbers");
    timers.cancelInvoke("RobberWin");
    timers.cancelInvoke("PoliceWin");
    walkover_ = false;
    if (!policeWon) clock_.finishHolding();
    endMatch(policeWon);
    if (!victoryRun_) victory(policeWon);
  }
}

// The master client left between the end and the reload: the new one sends what it would have sent.
void MatchEnd::takeOver() {
  if (!scene_.isMaster() || !phase_.ended()) return;
  auto* v = scene_.view();
  if (!v) return;
  if (!redirectReceived_) {
    if (!walkover_ && !victoryRun_) return;  // its own victory step sends them when it runs
    sendVerdict(phase_.policeWinning(), walkover_);
  } else if (onRedirecting_) {
    scene_.ctx().net().setRoomOpen(true);
    v->rpc(calls::kRestartGame, net::RpcTarget::AllViaServer);
  }
}

void MatchEnd::settleBeforeLeaving() {
  if (victoryRun_ && !walkover_ && !points_.settled()) points_.settle(true, false, winner());
}

// --- end screen and countdown ---------------------------------------------------------------------------------

void MatchEnd::redirectToLobby() {
  auto& ctx = scene_.ctx();
  if (!sentByMasterClient(ctx, scene_.view(), calls::kRedirectToLobby.name())) return;
  if (redirectReceived_) return;  // a new master client may repeat it
  redirectReceived_ = true;
  scene_.timers().invoke("EndScreen", kEndScreenDelay, [this] {
    auto& client = scene_.ctx();
    if (!phase_.ended()) endMatch(winner());
    points_.settle(true, walkover_, winner());
    if (auto* screen = endScreenOf(scene_)) screen->Show(sides_.localPlayer(), points_.mvp());
    for (const char* path :
         {"CanvasRoot/SafeAreaUI/ButtonOpenSettings", "CanvasRoot/SafeAreaUI/P_Lobby/LobbyButtonGroup/ButtonSettings"})
      setVisible(scene_.node(path), false);
    if (client.net().isMasterClient()) client.audio().PlaySound(ui::Sounds::kEndscreen);
    enableRedirect_ = true;
    redirectTimer_ = kRedirectCountdown;
  });
}

void MatchEnd::update(float dt) {
  masterCatchUp(dt);
  updateRedirect(dt);
}

// The count after a catch runs when the officer's call arrives, which on a lagging link can be before the
// robber's own client has told this copy of the catch. The others then end without the master, who alone
// sends the end screen and the reload. So the master counts again once its copy has seen every robber
// caught for a while without the match ending.
void MatchEnd::masterCatchUp(float dt) {
  bool allCaught = false;
  if (phase_.started() && !phase_.ended() && scene_.isMaster()) {
    const auto robbers = sideAvatars(scene_.ctx().world(), E_Team::ROBBER);
    allCaught = !robbers.empty();
    for (auto* o : robbers)
      if (auto* r = o->getComponent<avatar::RobberNet>(); !r || !r->isCaught) allCaught = false;
  }
  allCaughtSeconds_ = allCaught ? allCaughtSeconds_ + dt : 0;
  if (allCaughtSeconds_ >= kMasterRecountDelay) {
    allCaughtSeconds_ = 0;
    checkCaughtCount();
  }
}

void MatchEnd::updateRedirect(float dt) {
  if (!phase_.ended() || !enableRedirect_) return;
  auto& ctx = scene_.ctx();
  auto* screen = endScreenOf(scene_);
  if (redirectTimer_ > 0) {
    redirectTimer_ -= dt;
    if (screen) screen->SetCountdownText(std::to_string(static_cast<int>(std::max(0.f, redirectTimer_)) + 1));
    if (!countdownSoundDone_) {
      ctx.audio().PlaySound(ui::Sounds::kRedirectCountdown);
      countdownSoundDone_ = true;
      scene_.timers().invoke("ClearRedirectTick", 1.0, [this] { countdownSoundDone_ = false; });
    }
    return;
  }
  if (onRedirecting_) return;
  onRedirecting_ = true;
  redirectTimer_ = 0;
  if (screen) screen->SetCountdownText("");
  scene_.timers().cancelInvoke("ClearRedirectTick");
  ctx.audio().StopSound(ui::Sounds::kRedirectCountdown);
  countdownSoundDone_ = false;
  auto& net = ctx.net();
  if (!net.settings().automaticallySyncScene) {  // the reload must take every client along
    auto s = net.settings();
    s.automaticallySyncScene = true;
    net.applySettings(s);
  }
  if (net.isMasterClient()) {
    net.setRoomOpen(true);
    if (auto* v = scene_.view()) v->rpc(calls::kRestartGame, net::RpcTarget::AllViaServer);
  }
}

void MatchEnd::describe(nlohmann::json& out) const {
  out["caughtCount"] = caughtCount_;
  out["walkover"] = walkover_;
  out["victoryRun"] = victoryRun_;
  out["enableRedirect"] = enableRedirect_;
  out["onRedirecting"] = onRedirecting_;
  out["redirectTimer"] = redirectTimer_;
}

}  // namespace kop::match
