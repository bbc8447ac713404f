#include "match/match_points.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "match/lobby_util.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "match/side_pick.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

using avatar::PlayerStatisticNet;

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

void MatchPoints::publishBoost() {
  auto& ctx = scene_.ctx();
  if (ctx.net().inRoom()) ctx.net().setLocalPlayerProperties({{kBoostProperty, localBoost(ctx) ? 1 : 0}});
}

void MatchPoints::settle(bool final, bool walkover, bool police) {
  if (settled_) return;
  if (walkover) {
    settled_ = final;
    return;
  }
  phase_.setWinner(police);
  awardEndAchievements(police);
  const auto& table = scene_.ctx().catalogs().achievements;
  for (E_Team side : {E_Team::ROBBER, E_Team::POLICE})
    for (auto* o : sideAvatars(scene_.ctx().world(), side))
      if (auto* s = o->getComponent<PlayerStatisticNet>())
        s->totalPoint = s->ComputeTotalPoint(table, side == E_Team::POLICE, playsBoosted(scene_.ctx(), *o));
  pickMvp(police);
  if (!final) return;
  settled_ = true;

  // The local player's own points, paid once; a match with bots pays nothing.
  if (paid_ == 0 && !isBotMatch(scene_.ctx().net()))
    if (auto* own = sides_.localPlayer().get())
      if (auto* s = own->getComponent<PlayerStatisticNet>()) paid_ = s->ConvertPointToKesh();
}

// The end-of-match awards follow from the final winner and the counters, which every copy holds: the team
// victory, the robbers' never caught, and the best catchers or releasers sharing theirs.
void MatchPoints::awardEndAchievements(bool police) {
  auto& world = scene_.ctx().world();
  for (E_Team side : {E_Team::ROBBER, E_Team::POLICE})
    for (auto* o : sideAvatars(world, side))
      if (auto* s = o->getComponent<PlayerStatisticNet>()) s->ResetEndAchievements();
  std::vector<std::pair<PlayerStatisticNet*, int>> counts;
  for (auto* o : sideAvatars(world, police ? E_Team::POLICE : E_Team::ROBBER)) {
    auto* s = o->getComponent<PlayerStatisticNet>();
    if (!s) continue;
    s->AchievementTeamWinning();
    const auto* r = o->getComponent<avatar::RobberNet>();
    if (!police && r && r->caughtCount < 1) s->AchievementCatchMeIfYouCan();
    counts.push_back({s, police ? s->robberCaught : s->robberReleased});
  }
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  int n = 0;
  for (const auto& c : counts)
    if (c.second == counts.front().second) ++n;
  for (int i = 0; i < n; ++i) {
    auto* s = counts[static_cast<size_t>(i)].first;
    police ? s->AchievementOutstandingOfficerShared(n) : s->AchievementInmatesForLifeShared(n);
  }
}

// The winners ordered by points: the first is the MVP when alone or strictly ahead; none on a tie.
void MatchPoints::pickMvp(bool police) {
  std::vector<std::pair<engine::ObjectHandle, int>> byPoints;
  for (auto* o : sideAvatars(scene_.ctx().world(), police ? E_Team::POLICE : E_Team::ROBBER)) {
    const auto* s = o->getComponent<PlayerStatisticNet>();
    byPoints.push_back({o->handle(), s ? s->totalPoint : 0});
  }
  std::stable_sort(byPoints.begin(), byPoints.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  mvp_ = {};
  if (!byPoints.empty() && (byPoints.size() < 2 || byPoints[0].second != byPoints[1].second)) mvp_ = byPoints[0].first;
  if (auto* o = mvp_.get())
    if (auto* s = o->getComponent<PlayerStatisticNet>()) s->PlayerMVP();
}

void MatchPoints::clearMvp() { mvp_ = {}; }

void MatchPoints::describe(nlohmann::json& out) const {
  out["matchSettled"] = settled_;
  out["paidAmount"] = paid_;
  const auto* mvp = mvp_.get();
  const auto* mvpView = mvp ? mvp->getComponent<client::NetView>() : nullptr;
  out["mvp"] = mvpView ? mvpView->ownerNickname() : std::string();
}

}  // namespace kop::match
