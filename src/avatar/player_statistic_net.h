#pragma once
// PlayerStatisticNet: what one player did in the match, counted on every client's copy of the avatar from
// remote calls, and the points they are worth at the end. Every client holds the counters of every avatar, so
// every client can rank all players; only the local player's own points are paid into the profile.
#include "engine/component.h"
#include "engine/handle.h"
#include "rules/points.h"

namespace kop::client {
class ClientContext;
}
namespace kop::economy {
struct SO_Achievements;
}

namespace kop::avatar {

// The worth of each achievement, from the achievements catalog (its lists in catalog order).
rules::PointsTable pointsTableOf(const economy::SO_Achievements& catalog);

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
  void SetRank(int level);
  void AchievementOutstandingOfficerShared(int divided);
  void AchievementUndercover();
  void AchievementRedHanded();
  void AchievementMoreKeshForMe();
  void AchievementInmatesForLifeShared(int divided);
  void AchievementCatchMeIfYouCan();
  void AchievementTeamWinning();
  void AchievementCaughtRobber(int amount);
  void AddReleasedCount(int amount);
  void AddSharpshooterCount(int amount);
  void AddSlipHereSlipThereCount(int amount);

  void PlayerMVP() { isMVP = true; }
  // The points of this match from the counters and achievements (boost doubling included), as a value.
  int ComputeTotalPoint(const economy::SO_Achievements& table, bool police, bool boost) const;
  // The counters and achievements as the points rules count them.
  rules::Tally tally() const;
  // totalPoint = the points above (the end of a match runs it once per avatar; running it again is harmless).
  void CalculateTotalPoint();
  // Pays totalPoint (+ mvpPoint for the MVP) as kesh and kupang; guests and empty totals get nothing.
  // Returns the amount paid.
  int ConvertPointToKesh();
  // Clears what the end of a match awards, so that it can be awarded again from the final result.
  void ResetEndAchievements();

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
  void showKupang(bool shown);         // the counter over the avatar and its label
  bool endAchievementsClosed() const;  // the match's points are final
  bool isPolice() const;
  client::ClientContext& ctx_;
};

}  // namespace kop::avatar
