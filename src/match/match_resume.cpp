/*
 * Carries a match across a lost connection in two independent halves. The own avatar's place stays
 * on this client: rememberOwnAvatar writes it to an object that survives scene changes, and
 * placeOwnAvatar reads it back and destroys that object. The match state travels as JSON: request
 * asks the master, answer replies with matchState, and resume applies the text. Keys written by
 * matchState must stay in step with those read by resume and applyRobbers, because apart from
 * `clock` a missing key goes unreported.
 */
#include "match/match_resume.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "match/lobby_start.h"
#include "match/lobby_util.h"
#include "match/match_calls.h"
#include "match/match_end.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "match/moneybag_clock.h"
#include "match/side_pick.h"

namespace kop::match {
namespace {

// The name by which the object is found again once the scene has changed.
constexpr const char* kMemoryObject = "LostLinkMemory";

// Outlives the scene (the menu comes in between): the own avatar's view id and place when the link was lost.
class LostLinkMemory final : public engine::Component {
 public:
  std::string_view typeName() const override { return "LostLinkMemory"; }
  // Tells on return whether the avatar is still the same one; the position counts only for this
  // id.
  int viewId = 0;
  Vec3 position;
};

// An answer that took longer than this is stale beyond repair by the clock's arithmetic; it is taken as is.
constexpr double kLongestTransit = 5.0;

}  // namespace

void MatchResume::rememberOwnAvatar() {
  auto* own = sides_.localPlayer().get();
  auto* view = own ? own->getComponent<client::NetView>() : nullptr;
  // Without an own avatar or its view nothing is stored, and an earlier memory stays as it was.
  if (!view) return;
  auto& world = scene_.ctx().world();
  auto* obj = world.find(kMemoryObject);
  if (!obj) {
    obj = &world.create(kMemoryObject);
    // Needed only at creation; a second lost link finds the same object and overwrites its values.
    world.dontDestroyOnLoad(*obj);
  }
  auto* memory = obj->getComponent<LostLinkMemory>();
  if (!memory) memory = &obj->addComponent<LostLinkMemory>();
  memory->viewId = view->viewId();
  memory->position = own->position();
}

void MatchResume::placeOwnAvatar() {
  auto& world = scene_.ctx().world();
  auto* obj = world.find(kMemoryObject);
  auto* memory = obj ? obj->getComponent<LostLinkMemory>() : nullptr;
  auto* own = sides_.localPlayer().get();
  auto* view = own ? own->getComponent<client::NetView>() : nullptr;
  // An avatar that came back under another view id stays where it is.
  if (memory && view && memory->viewId == view->viewId()) own->setPosition(memory->position);
  // Destroyed whether or not the place was used, so an old place cannot be applied on a later
  // return.
  if (obj) world.destroy(*obj);
}

void MatchResume::request() {
  auto& net = scene_.ctx().net();
  if (requested_ || net.isMasterClient()) return;  // a master has nobody to ask
  // Not cleared anywhere in this class, so each MatchResume asks at most once.
  requested_ = true;
  if (auto* v = scene_.view()) v->rpc(calls::kRequestMatchState, net::RpcTarget::MasterClient);
}

void MatchResume::answer() {
  auto& ctx = scene_.ctx();
  auto* v = scene_.view();
  // The reply goes to whoever sent the call being handled, so this has to run inside the handler
  // of that call. An asker of 0, also the value without a view, is refused, as is the local actor.
  const int asker = v ? v->rpcSender() : 0;
  if (!ctx.net().isMasterClient() || !v || asker == 0 || asker == ctx.net().localActor()) return;
  if (!phase_.started()) return;  // a lobby has nothing to hand over: the player picks up from there
  ctx.log().info("actor {} is back in the match; sending it the match as it stands", asker);
  v->rpcTo(calls::kResumeMatch, asker, matchState().dump());
}

nlohmann::json MatchResume::matchState() const {
  auto& ctx = scene_.ctx();
  nlohmann::json s;
  // The receiver subtracts this from its own reading of the server time to learn how long the
  // answer took.
  s["at"] = ctx.net().serverTime();
  s["ended"] = phase_.ended();
  s["policeWinning"] = phase_.policeWinning();
  s["caughtCount"] = end_.caughtCount();
  s["clock"] = clock_.state();
  auto avatars = nlohmann::json::array();
  for (client::NetView* v : ctx.networkedViews()) {
    auto* player = v->gameObject().getComponent<avatar::PlayerControllerNet>();
    if (!player) continue;
    nlohmann::json a{{"view", v->viewId()}};
    // An avatar not on the robbers' side gets an entry with its view id alone, which applyRobbers
    // skips.
    if (auto* r = v->gameObject().getComponent<avatar::RobberNet>(); r && player->team() == E_Team::ROBBER)
      a["robber"] = {{"caught", r->isCaught},
                     {"jailed", r->inPrison},
                     {"timesCaught", r->caughtCount},
                     {"carrying", r->isCarryMoneyBag}};
    avatars.push_back(std::move(a));
  }
  s["avatars"] = std::move(avatars);
  return s;
}

void MatchResume::resume(const std::string& text) {
  auto& ctx = scene_.ctx();
  if (!sentByMasterClient(ctx, scene_.view(), calls::kResumeMatch.name())) return;
  if (resumed_ || phase_.started()) return;  // once, and only into a lobby that has not started by itself
  // With exceptions turned off, bad text gives a discarded value that is not an object, so the
  // next check covers parse failures too.
  const auto s = nlohmann::json::parse(text, nullptr, false);
  if (!s.is_object() || !s.contains("clock") || !s["clock"].is_object()) {
    ctx.log().warn("ResumeMatch: unreadable match state, ignored");
    return;
  }
  try {
    double transit = ctx.net().serverTime() - s.value("at", 0.0);
    // Sent at 100.0 and read at 100.3, the answer moves the clock on by 0.3 s. A negative
    // difference, or one of 7 s, counts as 0.
    if (transit < 0 || transit > kLongestTransit) transit = 0;
    // Set before anything is applied, so a later answer is refused even when one of the steps
    // below throws.
    resumed_ = true;
    start_.resumePlaying();
    if (s.value("ended", false)) phase_.end(s.value("policeWinning", false));
    end_.resumeCount(s.value("caughtCount", 0));
    clock_.resume(s["clock"], static_cast<float>(transit));
    applyRobbers(s.value("avatars", nlohmann::json::array()));
    ctx.log().info("back in the match: {:.1f} s on the clock", s["clock"].value("holdTimer", 0.f));
  } catch (const nlohmann::json::exception& e) {
    // The defaults above cover missing keys only; a key whose value has the wrong type throws and
    // ends here, with the earlier steps already applied.
    ctx.log().warn("ResumeMatch: {}", e.what());
  }
}

// Every robber copy takes the master's jail state (the calls that set it were not kept for late joiners).
void MatchResume::applyRobbers(const nlohmann::json& avatars) {
  auto& ctx = scene_.ctx();
  for (const auto& a : avatars) {
    auto* v = ctx.view(a.value("view", 0));
    // A view id unknown on this client skips that entry only; the rest are still applied.
    if (!v) continue;
    auto* r = v->gameObject().getComponent<avatar::RobberNet>();
    if (!r || !a.contains("robber")) continue;
    const auto& j = a["robber"];
    r->resumeFrom(j.value("caught", false), j.value("jailed", false), j.value("timesCaught", 0),
                  j.value("carrying", false));
  }
}

void MatchResume::describe(nlohmann::json& out) const { out["resumedMatch"] = resumed_; }

}  // namespace kop::match
