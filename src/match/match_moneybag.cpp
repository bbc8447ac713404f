// GameManager, money bag: putting out bags, the shared hold clock with its beeps, the drop grace time and
// the penalty.
#include <spdlog/spdlog.h>
#include <algorithm>
#include <cmath>

#include "avatar/avatar_types.h"
#include "avatar/money_bag.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/match_internal.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace kop::match {

std::string matchClockLabel(float holdTimer) {
  // A frame can take the clock just below zero; that reads as zero, not as "-1 minutes 59".
  const float left = std::max(holdTimer, 0.f);
  const int m = static_cast<int>(std::floor(left / 60));
  const int s = std::min(static_cast<int>(std::floor(left - 60.f * static_cast<float>(m))), 59);
  if (m <= 0 && s <= 0) return {};
  auto twoDigits = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return twoDigits(m) + ":" + twoDigits(s);
}

// Master client only. Nothing while a robber carries the bag or a bag is still in play.
void GameManager::SpawnMoneybag() {
  auto& net = ctx_.net();
  if (!net.inRoom() || !net.isMasterClient()) return;
  auto& world = ctx_.world();
  for (auto* o : world.findAllByTag(avatar::kRobberText))
    if (auto* r = o->getComponent<avatar::RobberNet>(); r && r->isCarryMoneyBag) return;
  for (auto* bag : world.findComponents<avatar::MoneyBag>())
    if (!bag->taken) return;
  moneyBagTaken = false;
  UpdateAvatarSlot(1);
  if (auto* v = sceneView()) v->rpc("StopMoneybagCount", net::RpcTarget::AllBuffered);
  const std::string resource = ctx_.resources().propName(avatar::kMoneyBagResource);
  for (const auto& at : moneyBagSpawnpoints) ctx_.instantiate(resource, at);
}

void GameManager::StartMoneybagCount() {
  startMoneybag = true;
  firstTimePickup = true;
}

void GameManager::StopMoneybagCount() {
  UpdateAvatarSlot(1);
  startMoneybag = false;
  dropTimer = dropDuration;
  addPenalty = false;
}

void GameManager::ResetMoneybagTaken() {
  moneyBagTaken = false;
  UpdateAvatarSlot(1);
}

void GameManager::updateMoneybagClock(float dt) {
  auto& text = ctx_.text();
  auto* clock = matchNode(ctx_, "MoneyBagTimerText");
  auto* drop = matchNode(ctx_, "DropPickupText");
  auto writeClock = [&] {
    if (!clock) return;
    const std::string label = matchClockLabel(holdTimer);
    clock->text = label.empty() ? std::string(kRobberWinColour) + text.text("INGAMEROBBERWIN") + "</color>" : label;
  };

  if (holdTimer <= 0 && !finishHolding && startMoneybag) {
    holdTimer = 0;
    finishHolding = true;
    if (!gameEnded) {
      gameEnded = true;
      policeIsWinning = false;
      cancelInvoke("ClearBeep");
      ctx_.audio().StopSound("PS_UI_Countdown");
      countdownHoldDone = false;
      if (clock) clock->text = std::string(kRobberWinColour) + text.text("INGAMEROBBERWIN") + "</color>";
      invoke("RobberWin", kVictoryDelay, [this] { RobberWin(); });
    }
  } else if (holdTimer > 0 && !finishHolding && startMoneybag && !gameEnded) {
    if (clock) clock->setVisible(true);
    holdTimer -= dt;
    writeClock();
    if (holdTimer <= 6 && holdTimer > 1 && !countdownHoldDone) {
      ctx_.audio().PlaySound("PS_UI_Countdown");
      countdownHoldDone = true;
      invoke("ClearBeep", 1.0, [this] { countdownHoldDone = false; });
    }
  }

  if (!gameStart && !gameEnded) return;
  if (gameEnded) {
    if (drop) drop->text.clear();
    return;
  }
  if (!firstTimePickup) return;
  if (dropTimer <= 0 && !startMoneybag) {
    dropTimer = 0;
    if (addPenalty) return;
    if (drop) drop->text.clear();  // the grace time is over: its countdown goes
    holdTimer = std::min(holdTimer + penaltyAmount, holdMoneybagDuration);
    if (auto* pen = matchNode(ctx_, "PenaltyText")) {
      pen->text = text.text("ROBBERPENALTY") + " : +" + std::to_string(static_cast<int>(penaltyAmount)) + " " +
                  text.text("INGAMESECOND");
      pen->setVisible(true);
      std::weak_ptr<engine::UiNode> weak = pen->weak();
      invoke("HidePenalty", 1.0, [weak] {
        if (auto n = weak.lock()) n->setVisible(false);
      });
    }
    UpdateAvatarSlot(0);
    if (clock) clock->setVisible(true);
    writeClock();
    addPenalty = true;
    if (ctx_.net().isMasterClient()) {
      moneyBagTaken = false;
      SpawnMoneybag();
    }
  } else {
    dropTimer -= dt;
    if (drop && dropTimer > 0)
      drop->text = text.text("INGAMEPICKUP") + " <color=red>" + std::to_string(static_cast<int>(dropTimer) + 1) +
                   "</color> " + text.text("INGAMESECOND");
    if (startMoneybag) {
      dropTimer = 0;
      if (drop) drop->text.clear();
    }
  }
}

}  // namespace kop::match
