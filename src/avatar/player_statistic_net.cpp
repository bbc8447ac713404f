#include "avatar/player_statistic_net.h"

#include <nlohmann/json.hpp>

#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

void PlayerStatisticNet::describe(nlohmann::json& out) const {
  out["kupangCollected"] = kupangCollected;
  out["isMVP"] = isMVP;
  out["mvpPoint"] = mvpPoint;
  out["robberCaught"] = robberCaught;
  out["timeBonus"] = timeBonus;
  out["firstCaughtDone"] = firstCaughtDone;
  out["startTimeBonus"] = startTimeBonus;
  out["robberReleased"] = robberReleased;
  out["outstandingOfficer"] = outstandingOfficer;
  out["outstandingOfficerSharedAmount"] = outstandingOfficerSharedAmount;
  out["undercover"] = undercover;
  out["redHanded"] = redHanded;
  out["moreKeshForMe"] = moreKeshForMe;
  out["catchMeIfYouCan"] = catchMeIfYouCan;
  out["inmatesForLife"] = inmatesForLife;
  out["inmatesForLifeSharedAmount"] = inmatesForLifeSharedAmount;
  out["sharpShooterHit"] = sharpShooterHit;
  out["slipHereSlipThereHit"] = slipHereSlipThereHit;
  out["veryCoolPromotion"] = veryCoolPromotion;
  out["teamVictory"] = teamVictory;
  out["cantResistTheShiny"] = cantResistTheShiny;
  out["totalPoint"] = totalPoint;
}

void PlayerStatisticNet::awake() {
  if (auto* view = gameObject().getComponent<client::NetView>()) {
    view->registerRpc("AddKupang", this, &PlayerStatisticNet::AddKupang);
    view->registerRpc("ExplodeKupang", this, &PlayerStatisticNet::ExplodeKupang);
    view->registerRpc("SetRank", this, &PlayerStatisticNet::SetRank);
  }
}

void PlayerStatisticNet::update() {
  if (startTimeBonus && !firstCaughtDone) timeBonus += ctx_.world().clock().deltaTime();
}

void PlayerStatisticNet::InitializeStatistic() {
  firstCaughtDone = false;
  startTimeBonus = true;
  timeBonus = 0;
}

void PlayerStatisticNet::AddKupang(int amount) {
  kupangCollected += amount;
  cantResistTheShiny = kupangCollected;
  auto* view = gameObject().getComponent<client::NetView>();
  if (view && view->isMine()) ctx_.audio().PlaySound("PS_KupangPickup");
  showKupang(true);
}

// The pickups scattered around the player are the kupang spawner's; here the held count is emptied.
void PlayerStatisticNet::ExplodeKupang() {
  kupangCollected = 0;
  cantResistTheShiny = 0;
  showKupang(false);
}

void PlayerStatisticNet::showKupang(bool shown) {
  auto* display = kupangDisplayGO.get();
  if (!display) return;
  display->setActive(shown);
  if (auto* label = display->child(1))
    if (auto* text = label->getComponent<WorldText>()) text->text = std::to_string(kupangCollected);
}

}  // namespace kop::avatar
