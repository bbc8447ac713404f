#pragma once
// PlayerStatisticNet: what one player did in the match, counted on every client's copy of the avatar from
// remote calls. For now it holds the counters, the first-catch timer and the kupang held; the achievement
// calls and the point totals are added on top of these fields.
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::avatar {

class PlayerStatisticNet : public engine::Component {
 public:
  explicit PlayerStatisticNet(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "PlayerStatisticNet"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void update() override;

  // At placement: the first-catch timer starts again.
  void InitializeStatistic();
  // Remote calls.
  void AddKupang(int amount);
  void ExplodeKupang();
  void SetRank(int level) { veryCoolPromotion = level; }

  engine::ObjectHandle kupangDisplayGO;
  int kupangCollected = 0;
  bool isMVP = false;
  int mvpPoint = 10;
  int robberCaught = 0;
  float timeBonus = 0;
  bool firstCaughtDone = false;
  bool startTimeBonus = false;
  int robberReleased = 0;
  bool outstandingOfficer = false;
  int outstandingOfficerSharedAmount = 0;
  bool undercover = false, redHanded = false, moreKeshForMe = false, catchMeIfYouCan = false;
  bool inmatesForLife = false;
  int inmatesForLifeSharedAmount = 0;
  int sharpShooterHit = 0;
  int sharpShooterLimit = 3;
  int slipHereSlipThereHit = 0;
  int slipHereSlipThereLimit = 3;
  int veryCoolPromotion = 0;
  int teamVictory = 0;
  int cantResistTheShiny = 0;
  int totalPoint = 0;

 private:
  void showKupang(bool shown);  // the counter over the avatar and its label
  client::ClientContext& ctx_;
};

}  // namespace kop::avatar
