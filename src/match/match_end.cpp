// GameManager, the end of a match: all robbers caught, walkover, both victories with the shared achievements
// and the MVP, the master client's verdict, settling the points, the end screen and its countdown.
//
// Every client decides the end from its own copy of the state, so copies can briefly disagree (a catch and
// the clock running out in the same moment, achievement calls still in flight). Two things make them agree
// in the end: the master client's verdict (`ConfirmMatchEnd`, sent before `RedirectToLobby` on the same
// ordered path) overrides a different local winner, and the points are settled when the end screen shows,
// recomputed from the counters every client holds and from the final winner, not from the order in which
// the end-of-match achievement calls happened to arrive.
#include <spdlog/spdlog.h>
#include <algorithm>
#include <variant>

#include "avatar/avatar_types.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/collider.h"
#include "engine/task.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/end_screen.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "match/match_internal.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

using avatar::PlayerStatisticNet;

std::string nicknameOf(const engine::GameObject& o) {
  const auto* v = o.getComponent<client::NetView>();
  return v ? v->ownerNickname() : std::string();
}

bool isOwn(const engine::GameObject& o) {
  const auto* v = o.getComponent<client::NetView>();
  return v && v->isMine();
}

// Panel, collision switch and (optionally) the body collider of an avatar at the end of a match.
void endPanel(engine::GameObject& o, bool win, const std::string& team, bool colliderOff) {
  if (auto* p = o.getComponent<avatar::PlayerControllerNet>()) {
    const auto side = avatar::parseTeam(team).value_or(avatar::E_Team::ROBBER);
    win ? p->DisplayWinScreen(side) : p->DisplayLoseScreen(side);
  }
  if (auto* c = o.getComponent<avatar::PlayerCollisionNet>()) c->IgnorePlayerCollision(true);
  if (colliderOff)
    if (auto* box = o.getComponent<engine::BoxCollider>()) box->setEnabled(false);
}

// Number of leading records that share the first record's count (all records are ordered highest first).
template <class R, class F>
int tiedAtTop(const std::vector<R>& records, F count) {
  if (records.empty()) return 0;
  int n = 0;
  for (const auto& r : records)
    if (count(r) == count(records.front())) ++n;
  return n;
}

// The MVP of ordered-by-points records: alone, or first with a strictly higher total; none on a tie.
template <class R>
engine::ObjectHandle pickMvp(const std::vector<R>& byPoints) {
  if (byPoints.empty()) return {};
  if (byPoints.size() >= 2 && byPoints[0].totalPoint == byPoints[1].totalPoint) return {};
  return byPoints[0].playerGO;
}

// The coin boost is a player's own setting; each client publishes its own in its player properties so that
// every copy doubles the points of exactly the players who play boosted.
constexpr const char* kBoostProperty = "InBoostMode";

bool localBoost(client::ClientContext& ctx) { return ctx.world().prefs().getInt(ui::prefs::kInBoostMode) == 1; }

bool playsBoosted(client::ClientContext& ctx, const engine::GameObject& o) {
  const auto* v = o.getComponent<client::NetView>();
  if (!v) return false;
  if (v->isMine()) return localBoost(ctx);
  const auto* p = ctx.net().player(v->ownerActor());
  if (!p) return false;
  auto it = p->properties.find(kBoostProperty);
  return it != p->properties.end() && std::holds_alternative<int>(it->second) && std::get<int>(it->second) == 1;
}

}  // namespace

void GameManager::publishBoost() {
  auto& net = ctx_.net();
  if (net.inRoom()) net.setLocalPlayerProperties({{kBoostProperty, localBoost(ctx_) ? 1 : 0}});
}

void GameManager::endMatch(bool police) {
  gameEnded = true;
  policeIsWinning = police;
  ctx_.audio().StopMusic();
  if (auto* clock = matchNode(ctx_, "MoneyBagTimerText"))
    clock->text = std::string(police ? kPoliceWinColour : kRobberWinColour) +
                  ctx_.text().text(police ? "INGAMEPOLICEWIN" : "INGAMEROBBERWIN") + "</color>";
}

// --- the three ends -------------------------------------------------------------------------------------------

void GameManager::CheckCaughtCount() {
  const auto robbers = sideAvatars(ctx_.world(), avatar::kRobberText);
  caughtCount = 0;
  for (auto* o : robbers)
    if (auto* r = o->getComponent<avatar::RobberNet>(); r && r->isCaught) ++caughtCount;
  if (robbers.empty() || caughtCount < static_cast<int>(robbers.size())) return;
  if (!gameStart || gameEnded) return;  // one end per match
  endMatch(true);
  invoke("PoliceWin", kVictoryDelay, [this] { PoliceWin(); });
}

void GameManager::CheckWinCondition() {
  if (!gameStart || gameEnded) return;
  auto& world = ctx_.world();
  const auto robbers = sideAvatars(world, avatar::kRobberText);
  const auto police = sideAvatars(world, avatar::kPoliceText);
  if (!robbers.empty() && police.empty()) {
    for (auto* o : robbers) endPanel(*o, true, std::string(avatar::kRobberText), true);
    endMatch(false);
  } else if (!police.empty() && robbers.empty()) {
    for (auto* o : police) endPanel(*o, true, std::string(avatar::kPoliceText), false);
    endMatch(true);
  } else {
    return;
  }
  walkover = true;
  cancelInvoke("RobberWin");
  cancelInvoke("PoliceWin");
  if (ctx_.net().isMasterClient())
    if (auto* v = sceneView()) {
      v->rpc("ConfirmMatchEnd", net::RpcTarget::AllViaServer, policeIsWinning, true);
      v->rpc("RedirectToLobby", net::RpcTarget::AllViaServer);
    }
}

// --- victories ------------------------------------------------------------------------------------------------

void GameManager::RobberWin() { runVictory(false); }
void GameManager::PoliceWin() { runVictory(true); }

void GameManager::runVictory(bool police) {
  if (!gameStart || !gameEnded || victoryRun) return;
  victoryRun = true;
  publishBoost();  // the boost may have ended since the start
  auto& world = ctx_.world();
  const std::string winTeam(police ? avatar::kPoliceText : avatar::kRobberText);
  const std::string loseTeam(police ? avatar::kRobberText : avatar::kPoliceText);
  const auto winners = sideAvatars(world, winTeam);
  const auto losers = sideAvatars(world, loseTeam);

  // 1. Panels, and the local player's own end-of-match awards, sent to every copy.
  for (auto* o : winners) {
    endPanel(*o, true, winTeam, !police);
    if (!isOwn(*o)) continue;
    auto* v = o->getComponent<client::NetView>();
    const auto* r = o->getComponent<avatar::RobberNet>();
    if (!police && r && r->caughtCount < 1) v->rpc("AchievementCatchMeIfYouCan", net::RpcTarget::All);
    v->rpc("AchievementTeamWinning", net::RpcTarget::All);
  }

  // 2. The best releasers (robbers) or catchers (police) share their achievement.
  tempRobsListOrder.clear();
  tempPolsListOrder.clear();
  robMVPListOrder.clear();
  polMVPListOrder.clear();
  auto sendShared = [&](engine::GameObject* o, const char* call, int n) {
    if (auto* v = o->getComponent<client::NetView>()) v->rpc(call, net::RpcTarget::All, n);
  };
  if (police) {
    for (auto* o : winners) {
      const auto* s = o->getComponent<PlayerStatisticNet>();
      tempPolsListOrder.push_back({nicknameOf(*o), o->handle(), s ? s->robberCaught : 0, 0});
    }
    std::stable_sort(tempPolsListOrder.begin(), tempPolsListOrder.end(),
                     [](const auto& a, const auto& b) { return a.robberCaughtCount > b.robberCaughtCount; });
    const int n = tiedAtTop(tempPolsListOrder, [](const auto& r) { return r.robberCaughtCount; });
    for (int i = 0; i < n; ++i)
      if (auto* o = tempPolsListOrder[static_cast<size_t>(i)].playerGO.get())
        sendShared(o, "AchievementOutstandingOfficerShared", n);
  } else {
    for (auto* o : winners) {
      const auto* s = o->getComponent<PlayerStatisticNet>();
      tempRobsListOrder.push_back({nicknameOf(*o), o->handle(), s ? s->robberReleased : 0, 0});
    }
    std::stable_sort(tempRobsListOrder.begin(), tempRobsListOrder.end(),
                     [](const auto& a, const auto& b) { return a.robberReleasedCount > b.robberReleasedCount; });
    const int n = tiedAtTop(tempRobsListOrder, [](const auto& r) { return r.robberReleasedCount; });
    for (int i = 0; i < n; ++i)
      if (auto* o = tempRobsListOrder[static_cast<size_t>(i)].playerGO.get())
        sendShared(o, "AchievementInmatesForLifeShared", n);
  }

  // 3-5. Losers' panels; the points and the MVP are settled when the end screen shows.
  for (auto* o : losers) endPanel(*o, false, loseTeam, true);
  endMatch(police);
  SettleMatch(false);  // provisional: settled for good when the end screen shows

  // 8. The master client sends everyone to the end screen, with its verdict first.
  if (ctx_.net().isMasterClient())
    if (auto* v = sceneView()) {
      v->rpc("ConfirmMatchEnd", net::RpcTarget::AllViaServer, police, false);
      v->rpc("RedirectToLobby", net::RpcTarget::AllViaServer);
    }
}

void GameManager::ConfirmMatchEnd(bool policeWon, bool byWalkover) {
  auto* v = sceneView();
  const int sender = v ? v->rpcSender() : 0;
  if (sender != 0 && sender != ctx_.net().masterActor()) {
    ctx_.log().warn("ConfirmMatchEnd from actor {}, who is not the master client, ignored", sender);
    return;
  }
  if (matchSettled) return;  // the end screen shows already; what it shows stays
  confirmedWinner = policeWon ? 1 : 0;
  if (byWalkover) {
    // No points, no MVP: undo a victory this copy may have run on its own.
    if (!walkover) ctx_.log().info("the master client saw a walkover; following it");
    cancelInvoke("RobberWin");
    cancelInvoke("PoliceWin");
    walkover = true;
    endMatch(policeWon);
    for (std::string_view side : {avatar::kRobberText, avatar::kPoliceText})
      for (auto* o : sideAvatars(ctx_.world(), side))
        if (auto* s = o->getComponent<PlayerStatisticNet>()) {
          s->ResetEndAchievements();
          s->totalPoint = 0;
        }
    mvpGO = {};
    if (auto* screen = gameObject().getComponent<EndScreen2>()) screen->playerMVPGO = {};
    return;
  }
  if (walkover || !gameEnded || policeIsWinning != policeWon) {
    if (gameEnded) ctx_.log().info("the master client saw the {} win; following it", policeWon ? "police" : "robbers");
    cancelInvoke("RobberWin");
    cancelInvoke("PoliceWin");
    walkover = false;
    finishHolding = finishHolding || !policeWon;
    endMatch(policeWon);
    if (!victoryRun) runVictory(policeWon);
  }
}

// The master client left between the end and the reload: the new one sends what it would have sent.
void GameManager::takeOverMatchEnd() {
  if (!ctx_.net().isMasterClient() || !gameEnded) return;
  auto* v = sceneView();
  if (!v) return;
  if (!redirectReceived) {
    if (!walkover && !victoryRun) return;  // its own victory step sends them when it runs
    v->rpc("ConfirmMatchEnd", net::RpcTarget::AllViaServer, policeIsWinning, walkover);
    v->rpc("RedirectToLobby", net::RpcTarget::AllViaServer);
  } else if (onRedirecting) {
    ctx_.net().setRoomOpen(true);
    v->rpc("RestartGame", net::RpcTarget::AllViaServer);
  }
}

// --- settling the points --------------------------------------------------------------------------------------

void GameManager::SettleMatch(bool final) {
  if (matchSettled) return;
  if (walkover) {
    matchSettled = final;
    return;
  }
  const bool police = confirmedWinner >= 0 ? confirmedWinner == 1 : policeIsWinning;
  policeIsWinning = police;
  auto& world = ctx_.world();
  const auto winners = sideAvatars(world, police ? avatar::kPoliceText : avatar::kRobberText);
  const auto losers = sideAvatars(world, police ? avatar::kRobberText : avatar::kPoliceText);

  // The end-of-match awards follow from the final winner and the counters, which every copy holds.
  for (auto* list : {&winners, &losers})
    for (auto* o : *list)
      if (auto* s = o->getComponent<PlayerStatisticNet>()) s->ResetEndAchievements();
  std::vector<std::pair<engine::GameObject*, int>> counts;
  for (auto* o : winners) {
    auto* s = o->getComponent<PlayerStatisticNet>();
    if (!s) continue;
    s->AchievementTeamWinning();
    const auto* r = o->getComponent<avatar::RobberNet>();
    if (!police && r && r->caughtCount < 1) s->AchievementCatchMeIfYouCan();
    counts.push_back({o, police ? s->robberCaught : s->robberReleased});
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  int n = 0;
  for (const auto& c : counts)
    if (c.second == counts.front().second) ++n;
  for (int i = 0; i < n; ++i)
    if (auto* s = counts[static_cast<size_t>(i)].first->getComponent<PlayerStatisticNet>())
      police ? s->AchievementOutstandingOfficerShared(n) : s->AchievementInmatesForLifeShared(n);

  // Points of everyone; winners ordered by points pick the MVP.
  robMVPListOrder.clear();
  polMVPListOrder.clear();
  const auto& table = ctx_.catalogs().achievements;
  for (auto* list : {&winners, &losers})
    for (auto* o : *list)
      if (auto* s = o->getComponent<PlayerStatisticNet>())
        s->totalPoint = s->ComputeTotalPoint(table, o->compareTag(avatar::kPoliceText), playsBoosted(ctx_, *o));
  for (auto* o : winners) {
    const auto* s = o->getComponent<PlayerStatisticNet>();
    const int total = s ? s->totalPoint : 0;
    if (police)
      polMVPListOrder.push_back({nicknameOf(*o), o->handle(), 0, total});
    else
      robMVPListOrder.push_back({nicknameOf(*o), o->handle(), 0, total});
  }
  auto byPoints = [](const auto& a, const auto& b) { return a.totalPoint > b.totalPoint; };
  std::stable_sort(robMVPListOrder.begin(), robMVPListOrder.end(), byPoints);
  std::stable_sort(polMVPListOrder.begin(), polMVPListOrder.end(), byPoints);
  mvpGO = police ? pickMvp(polMVPListOrder) : pickMvp(robMVPListOrder);
  if (auto* o = mvpGO.get())
    if (auto* s = o->getComponent<PlayerStatisticNet>()) s->PlayerMVP();
  if (auto* screen = gameObject().getComponent<EndScreen2>()) screen->playerMVPGO = mvpGO;
  if (!final) return;
  matchSettled = true;

  // The local player's own points, paid once.
  if (paidAmount == 0)
    if (auto* own = localPlayerGO.get())
      if (auto* s = own->getComponent<PlayerStatisticNet>()) paidAmount = s->ConvertPointToKesh();
}

// --- end screen and countdown ---------------------------------------------------------------------------------

void GameManager::RedirectToLobby() {
  auto* v = sceneView();
  const int sender = v ? v->rpcSender() : 0;
  if (sender != 0 && sender != ctx_.net().masterActor()) {
    ctx_.log().warn("RedirectToLobby from actor {}, who is not the master client, ignored", sender);
    return;
  }
  if (redirectReceived) return;  // a new master client may repeat it
  redirectReceived = true;
  invoke("EndScreen", kEndScreenDelay, [this] {
    if (!gameEnded) endMatch(confirmedWinner >= 0 ? confirmedWinner == 1 : policeIsWinning);
    SettleMatch();
    auto* screen = gameObject().getComponent<EndScreen2>();
    if (screen) {
      screen->weAreThePlayer = localPlayerGO;
      screen->playerMVPGO = mvpGO;
      screen->Show();
    }
    for (const char* path :
         {"CanvasRoot/SafeAreaUI/ButtonOpenSettings", "CanvasRoot/SafeAreaUI/P_Lobby/LobbyButtonGroup/ButtonSettings"})
      if (auto* b = ctx_.world().ui().find(path)) b->setVisible(false);
    if (ctx_.net().isMasterClient()) ctx_.audio().PlaySound("PS_UI_Endscreen_v1");
    enableRedirect = true;
    redirectTimer = redirectCountdown;
  });
}

void GameManager::updateRedirect(float dt) {
  if (!gameEnded || !enableRedirect) return;
  auto* screen = gameObject().getComponent<EndScreen2>();
  if (redirectTimer > 0) {
    redirectTimer -= dt;
    if (screen) screen->SetCountdownText(std::to_string(static_cast<int>(std::max(0.f, redirectTimer)) + 1));
    if (!countdownSoundDone) {
      ctx_.audio().PlaySound("Placeholder_RedirectCountdown");
      countdownSoundDone = true;
      invoke("ClearRedirectTick", 1.0, [this] { countdownSoundDone = false; });
    }
    return;
  }
  if (onRedirecting) return;
  onRedirecting = true;
  redirectTimer = 0;
  if (screen) screen->SetCountdownText("");
  cancelInvoke("ClearRedirectTick");
  ctx_.audio().StopSound("Placeholder_RedirectCountdown");
  countdownSoundDone = false;
  auto& net = ctx_.net();
  if (!net.settings().automaticallySyncScene) {  // the reload must take every client along
    auto s = net.settings();
    s.automaticallySyncScene = true;
    net.applySettings(s);
  }
  if (net.isMasterClient()) {
    net.setRoomOpen(true);
    if (auto* v = sceneView()) v->rpc("RestartGame", net::RpcTarget::AllViaServer);
  }
}

}  // namespace kop::match
