/*
 * Runs the clock that the robbers must bring to zero by holding the money bag, and puts the bags
 * on the map. startCount and stopCount flip startMoneybag_, which update reads: while it is set
 * the hold clock falls, and while it is clear after a first pickup the grace time falls instead,
 * ending in a penalty and new bags. The timers run on every client, but only the master client
 * spawns or removes bags. hookIn has to come before spawnBag, because it collects the spawn
 * points.
 */
#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_types.h"
#include "avatar/money_bag.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/component.h"
#include "engine/tiled_map.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/lobby_slots.h"
#include "match/match_calls.h"
#include "match/match_internal.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "match/moneybag_clock.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"

namespace kop::match {

// Turns seconds into "mm:ss", rounding down: 125.9 gives m = 2 and s = 5, so "02:05". Anything
// below one second gives an empty string, which writeClock takes as the sign to show the robbers'
// win text.
std::string matchClockLabel(float holdTimer) {
  // A frame can take the clock just below zero; that reads as zero, not as "-1 minutes 59".
  const float left = std::max(holdTimer, 0.f);
  const int m = static_cast<int>(std::floor(left / 60));
  const int s = std::min(static_cast<int>(std::floor(left - 60.f * static_cast<float>(m))), 59);
  if (m <= 0 && s <= 0) return {};
  auto twoDigits = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return twoDigits(m) + ":" + twoDigits(s);
}

// Clearing the list first keeps a second call from doubling the spawn points, and with them the
// bags.
void MoneyBagClock::hookIn() {
  spawnPoints_.clear();
  if (auto* data = scene_.ctx().world().findComponent<engine::MapData>(true))
    for (const auto& o : data->map.objects)
      if (o.type == "MoneyBagSpawn") spawnPoints_.push_back({o.position.x, o.position.y, 0});
  holdTimer_ = kHoldDuration;
}

void MoneyBagClock::spawnBag() {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  if (!net.inRoom() || !net.isMasterClient()) return;
  auto& world = ctx.world();
  // A carried bag or one still waiting on the map ends the call here, so repeated calls do not
  // pile up bags.
  for (auto* o : world.findAllByTag(avatar::teamName(E_Team::ROBBER)))
    if (auto* r = o->getComponent<avatar::RobberNet>(); r && r->isCarryMoneyBag) return;
  for (auto* bag : world.findComponents<avatar::MoneyBag>())
    if (!bag->taken) return;
  moneyBagTaken_ = false;
  slots_.refresh(1);
  if (auto* v = scene_.view()) v->rpc(calls::kStopMoneybagCount, net::RpcTarget::AllBuffered);
  const std::string resource = ctx.resources().propName(avatar::kMoneyBagResource);
  // One bag goes out per spawn point; bagTaken clears them away once one is picked up.
  for (const auto& at : spawnPoints_) ctx.instantiate(resource, at);
}

// firstTimePickup_ stays set after the bag is dropped, and that is what lets update run the grace
// time from then on.
void MoneyBagClock::startCount() {
  startMoneybag_ = true;
  firstTimePickup_ = true;
}

// Leaves holdTimer_ alone, so the hold clock pauses rather than starting over. Refilling
// dropTimer_ and clearing addPenalty_ together arm a full grace time with one new penalty at its
// end.
void MoneyBagClock::stopCount() {
  slots_.refresh(1);
  startMoneybag_ = false;
  dropTimer_ = kDropDuration;
  addPenalty_ = false;
}

void MoneyBagClock::resetTaken() {
  moneyBagTaken_ = false;
  slots_.refresh(1);
}

// One bag at a time: the master takes the others off the map.
void MoneyBagClock::bagTaken() {
  moneyBagTaken_ = true;
  auto& ctx = scene_.ctx();
  if (!ctx.net().isMasterClient()) return;
  for (auto* bag : ctx.world().findComponents<avatar::MoneyBag>())
    if (auto* v = bag->gameObject().getComponent<client::NetView>())
      v->rpc(avatar::calls::kDestroyMoneyBag, net::RpcTarget::AllBuffered);
}

void MoneyBagClock::writeClock() {
  auto* clock = scene_.lobbyNode("MoneyBagTimerText");
  if (!clock) return;
  const std::string label = matchClockLabel(holdTimer_);
  clock->text = label.empty() ? std::string(kRobberWinColour) +
                                    scene_.ctx().text().text(ui::TextKeys::kINGAMEROBBERWIN) + "</color>"
                              : label;
}

void MoneyBagClock::update(float dt) {
  // Comes before the phase checks because runHoldClock makes its own: it still has to latch
  // finishHolding_ once the match has ended.
  runHoldClock(dt);
  if (!phase_.started() && !phase_.ended()) return;
  if (phase_.ended()) {
    if (auto* drop = scene_.lobbyNode("DropPickupText")) drop->text.clear();
    return;
  }
  if (firstTimePickup_) runGraceTime(dt);
}

void MoneyBagClock::runHoldClock(float dt) {
  auto& ctx = scene_.ctx();
  auto* clock = scene_.lobbyNode("MoneyBagTimerText");
  // The clock crosses zero in the branch below, so this one runs on a later update. finishHolding_
  // latches it, and onRanOut is called at most once per run-out, and not when the match is already
  // decided.
  if (holdTimer_ <= 0 && !finishHolding_ && startMoneybag_) {
    holdTimer_ = 0;
    finishHolding_ = true;
    if (!phase_.ended()) {
      scene_.timers().cancelInvoke("ClearBeep");
      ctx.audio().StopSound(ui::Sounds::kCountdown);
      countdownHoldDone_ = false;
      if (clock)
        clock->text = std::string(kRobberWinColour) + ctx.text().text(ui::TextKeys::kINGAMEROBBERWIN) + "</color>";
      onRanOut();
    }
  } else if (holdTimer_ > 0 && !finishHolding_ && startMoneybag_ && !phase_.ended()) {
    if (clock) clock->setVisible(true);
    holdTimer_ -= dt;
    writeClock();
    // One beep a second: the flag blocks further beeps until ClearBeep resets it. The range stops
    // at 1 because below that the label already reads as the robbers' win.
    if (holdTimer_ <= 6 && holdTimer_ > 1 && !countdownHoldDone_) {
      ctx.audio().PlaySound(ui::Sounds::kCountdown);
      countdownHoldDone_ = true;
      scene_.timers().invoke("ClearBeep", 1.0, [this] { countdownHoldDone_ = false; });
    }
  }
}

// The bag is on the ground after a first pickup: the robbers have the grace time to take it again.
void MoneyBagClock::runGraceTime(float dt) {
  auto& text = scene_.ctx().text();
  auto* drop = scene_.lobbyNode("DropPickupText");
  if (dropTimer_ <= 0 && !startMoneybag_) {
    dropTimer_ = 0;
    // dropTimer_ stays at 0 after the grace time, so this branch is entered on each update;
    // addPenalty_ keeps the penalty from being added every time.
    if (!addPenalty_) applyPenalty();
    return;
  }
  // The text shows the started second, so 3.4 left reads as 4 and 0.3 as 1.
  dropTimer_ -= dt;
  if (drop && dropTimer_ > 0)
    drop->text = text.text(ui::TextKeys::kINGAMEPICKUP) + " <color=red>" +
                 std::to_string(static_cast<int>(dropTimer_) + 1) + "</color> " +
                 text.text(ui::TextKeys::kINGAMESECOND);
  // The bag was taken again in time: the grace time is dropped without a penalty, and stopCount
  // refills it at the next drop.
  if (startMoneybag_) {
    dropTimer_ = 0;
    if (drop) drop->text.clear();
  }
}

// The grace time is over: its countdown goes, the clock takes the penalty and a new bag goes out.
void MoneyBagClock::applyPenalty() {
  auto& ctx = scene_.ctx();
  auto& text = ctx.text();
  if (auto* drop = scene_.lobbyNode("DropPickupText")) drop->text.clear();
  // The penalty gives the robbers longer to hold, but never more than a full clock: with less than
  // kPenalty used up, only the used part comes back.
  holdTimer_ = std::min(holdTimer_ + kPenalty, kHoldDuration);
  if (auto* pen = scene_.lobbyNode("PenaltyText")) {
    pen->text = text.text(ui::TextKeys::kROBBERPENALTY) + " : +" + std::to_string(static_cast<int>(kPenalty)) + " " +
                text.text(ui::TextKeys::kINGAMESECOND);
    pen->setVisible(true);
    // The timer keeps a weak pointer, as the node may be gone when it fires a second later.
    std::weak_ptr<engine::UiNode> weak = pen->weak();
    scene_.timers().invoke("HidePenalty", 1.0, [weak] {
      if (auto n = weak.lock()) n->setVisible(false);
    });
  }
  slots_.refresh(0);
  if (auto* clock = scene_.lobbyNode("MoneyBagTimerText")) clock->setVisible(true);
  writeClock();
  addPenalty_ = true;
  if (ctx.net().isMasterClient()) {
    moneyBagTaken_ = false;
    spawnBag();
  }
}

// The keys must match those resume reads; a renamed one would silently fall back to its default
// there.
nlohmann::json MoneyBagClock::state() const {
  return {{"holdTimer", holdTimer_},         {"startMoneybag", startMoneybag_},     {"finishHolding", finishHolding_},
          {"moneyBagTaken", moneyBagTaken_}, {"firstTimePickup", firstTimePickup_}, {"dropTimer", dropTimer_},
          {"addPenalty", addPenalty_}};
}

// Missing keys fall back to a full clock with the flags off, and both timers are clamped to their
// valid range.
void MoneyBagClock::resume(const nlohmann::json& s, float elapsed) {
  holdTimer_ = std::clamp(s.value("holdTimer", kHoldDuration), 0.f, kHoldDuration);
  startMoneybag_ = s.value("startMoneybag", false);
  finishHolding_ = s.value("finishHolding", false);
  moneyBagTaken_ = s.value("moneyBagTaken", false);
  firstTimePickup_ = s.value("firstTimePickup", false);
  dropTimer_ = std::clamp(s.value("dropTimer", 0.f), 0.f, kDropDuration);
  addPenalty_ = s.value("addPenalty", false);
  // Elapsed time comes off only the timer that was running: the hold clock while the count is on,
  // else the grace time. A timer that reaches 0 here is finished by the next update, which calls
  // onRanOut or applies the penalty as usual.
  if (startMoneybag_ && !finishHolding_) holdTimer_ = std::max(holdTimer_ - elapsed, 0.f);
  if (firstTimePickup_ && !startMoneybag_ && dropTimer_ > 0) dropTimer_ = std::max(dropTimer_ - elapsed, 0.f);
  if (auto* clock = scene_.lobbyNode("MoneyBagTimerText")) clock->setVisible(true);
  writeClock();
  slots_.refresh(0);
}

// Leaves out finishHolding, which state includes, so resume needs the output of state instead.
void MoneyBagClock::describe(nlohmann::json& out) const {
  out["holdTimer"] = holdTimer_;
  out["startMoneybag"] = startMoneybag_;
  out["moneyBagTaken"] = moneyBagTaken_;
  out["firstTimePickup"] = firstTimePickup_;
  out["dropTimer"] = dropTimer_;
  out["addPenalty"] = addPenalty_;
}

}  // namespace kop::match
