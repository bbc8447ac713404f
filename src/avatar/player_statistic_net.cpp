/*
 * Keeps one avatar's match record and turns it into points and a payout. Remote calls fill the
 * counts and flags on the clients that receive them, most of them after a check of who sent the
 * call. At the end tally() copies the record into the form the points rules take,
 * CalculateTotalPoint stores the result in totalPoint, and ConvertPointToKesh pays from that
 * stored value, so it has to run after the calculation.
 */
#include "avatar/player_statistic_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <spdlog/spdlog.h>

#include "avatar/avatar_types.h"
#include "avatar/call_senders.h"
#include "avatar/match_port.h"
#include "avatar/player_collision_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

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
  // Without a NetView none of these handlers is bound. SetRank is sent by PlayerRankNet after a
  // promotion, ExplodeKupang by the controller when a fall begins with kupang in hand.
  if (auto* view = gameObject().getComponent<client::NetView>()) {
    view->registerRpc(calls::kAddKupang, this, &PlayerStatisticNet::AddKupang);
    view->registerRpc(calls::kExplodeKupang, this, &PlayerStatisticNet::ExplodeKupang);
    view->registerRpc(calls::kSetRank, this, &PlayerStatisticNet::SetRank);
    view->registerRpc(calls::kAchievementOutstandingOfficerShared, this,
                      &PlayerStatisticNet::AchievementOutstandingOfficerShared);
    view->registerRpc(calls::kAchievementUndercover, this, &PlayerStatisticNet::AchievementUndercover);
    view->registerRpc(calls::kAchievementRedHanded, this, &PlayerStatisticNet::AchievementRedHanded);
    view->registerRpc(calls::kAchievementMoreKeshForMe, this, &PlayerStatisticNet::AchievementMoreKeshForMe);
    view->registerRpc(calls::kAchievementInmatesForLifeShared, this,
                      &PlayerStatisticNet::AchievementInmatesForLifeShared);
    view->registerRpc(calls::kAchievementCatchMeIfYouCan, this, &PlayerStatisticNet::AchievementCatchMeIfYouCan);
    view->registerRpc(calls::kAchievementTeamWinning, this, &PlayerStatisticNet::AchievementTeamWinning);
    view->registerRpc(calls::kAchievementCaughtRobber, this, &PlayerStatisticNet::AchievementCaughtRobber);
    view->registerRpc(calls::kAddReleasedCount, this, &PlayerStatisticNet::AddReleasedCount);
    view->registerRpc(calls::kAddSharpshooterCount, this, &PlayerStatisticNet::AddSharpshooterCount);
    view->registerRpc(calls::kAddSlipHereSlipThereCount, this, &PlayerStatisticNet::AddSlipHereSlipThereCount);
  }
}

void PlayerStatisticNet::update() {
  // Counts seconds from InitializeStatistic until the first catch; after that timeBonus stands
  // still and holds the time the catch took.
  if (startTimeBonus && !firstCaughtDone) timeBonus += ctx_.world().clock().deltaTime();
}

// Who may send the statistics calls: the avatar's owner counts its own deeds, except a pickup (the master
// client owns the coins), a release (the freed prisoner's client counts it for the rescuer) and the shared
// end-of-match awards (every client sends its own copy).
namespace {
CallSender senderOf(client::ClientContext& ctx, const engine::GameObject& avatar, const char* call) {
  return CallSender(ctx, avatar.getComponent<client::NetView>(), call);
}
bool fromOwner(client::ClientContext& ctx, const engine::GameObject& avatar, const char* call) {
  auto from = senderOf(ctx, avatar, call);
  return from.allowedIf(from.isOwner(), "does not own this avatar");
}
}  // namespace

// The level is assigned, not added, so a repeated call changes nothing. The owner sends the rank
// it has just reached, 1 to 4.
void PlayerStatisticNet::SetRank(int level) {
  if (fromOwner(ctx_, gameObject(), "SetRank")) veryCoolPromotion = level;
}

// Restarts the first-catch clock only; the kupang, the hits and the award flags keep their values.
void PlayerStatisticNet::InitializeStatistic() {
  firstCaughtDone = false;
  startTimeBonus = true;
  timeBonus = 0;
}

void PlayerStatisticNet::AddKupang(int amount) {
  auto from = senderOf(ctx_, gameObject(), "AddKupang");
  if (!from.allowedIf(from.isMaster(), "is not the master client")) return;
  kupangCollected += amount;
  // This field mirrors the held count and does not add up pickups: ExplodeKupang sets both back to
  // zero.
  cantResistTheShiny = kupangCollected;
  auto* view = gameObject().getComponent<client::NetView>();
  if (view && view->isMine()) ctx_.audio().PlaySound(ui::Sounds::kKupangPickup);
  showKupang(true);
}

// The master client scatters the held kupang around the player as pickups; every copy empties the count.
void PlayerStatisticNet::ExplodeKupang() {
  if (!fromOwner(ctx_, gameObject(), "ExplodeKupang")) return;
  auto& net = ctx_.net();
  // Only the master client spawns, otherwise each client in the room would add its own set of
  // coins. It goes by its own copy of the count, so this must come before the count is cleared
  // below.
  if (kupangCollected > 0 && net.inRoom() && net.isMasterClient()) {
    const std::string name = ctx_.resources().propName("KupangCoin");
    if (!name.empty() && ctx_.resources().has(name)) {
      // The aim anchor is the avatar's fourth child (see avatar_templates.h).
      const auto* anchor = gameObject().child(3);
      const Vec3 at = anchor ? anchor->position() : gameObject().position();
      auto& rnd = ctx_.world().random();
      // One pickup for each kupang held: a count of 3 gives three coins, each up to 0.7 units from
      // the anchor in x and in y, at the anchor's depth.
      for (int i = 0; i < kupangCollected; ++i)
        ctx_.instantiate(name, at + Vec3{rnd.range(-0.7f, 0.7f), rnd.range(-0.7f, 0.7f), 0});
    }
  }
  // The count is cleared even where nothing was spawned, whether on an ordinary client or for want
  // of the coin prop, so that the copies agree again.
  kupangCollected = 0;
  cantResistTheShiny = 0;
  showKupang(false);
}

void PlayerStatisticNet::showKupang(bool shown) {
  auto* display = kupangDisplayGO.get();
  if (!display) return;
  display->setActive(shown);
  // The label is the display's second child. It is written when hiding too, so an emptied display
  // does not keep the old number.
  if (auto* label = display->child(1))
    if (auto* text = label->getComponent<WorldText>()) text->text = std::to_string(kupangCollected);
}

// --- achievements -----------------------------------------------------------------------------------------------

bool PlayerStatisticNet::endAchievementsClosed() const {
  // With no match port the awards count as still open.
  auto* gm = matchPort(ctx_);
  return gm && gm->matchSettled();
}

bool PlayerStatisticNet::isPolice() const { return isOnSide(gameObject(), E_Team::POLICE); }

// Each handler ignores repeats: every client sends its own copy of the end-of-match awards.
void PlayerStatisticNet::AchievementOutstandingOfficerShared(int divided) {
  // The first copy to arrive fixes the number of sharers. If several clients each send 2, the
  // first is stored and the rest stop here until ResetEndAchievements clears the flag.
  if (outstandingOfficer || endAchievementsClosed()) return;
  outstandingOfficer = true;
  outstandingOfficerSharedAmount = divided;
}

void PlayerStatisticNet::AchievementUndercover() {
  if (fromOwner(ctx_, gameObject(), "AchievementUndercover")) undercover = true;
}
void PlayerStatisticNet::AchievementRedHanded() {
  if (fromOwner(ctx_, gameObject(), "AchievementRedHanded")) redHanded = true;
}
void PlayerStatisticNet::AchievementMoreKeshForMe() {
  if (fromOwner(ctx_, gameObject(), "AchievementMoreKeshForMe")) moreKeshForMe = true;
}

void PlayerStatisticNet::AchievementInmatesForLifeShared(int divided) {
  if (inmatesForLife || endAchievementsClosed()) return;
  inmatesForLife = true;
  inmatesForLifeSharedAmount = divided;
}

void PlayerStatisticNet::AchievementCatchMeIfYouCan() {
  // Once the match is settled, a late award is dropped before its sender is even looked at, so the
  // points already worked out keep their basis.
  if (endAchievementsClosed() || !fromOwner(ctx_, gameObject(), "AchievementCatchMeIfYouCan")) return;
  catchMeIfYouCan = true;
}

void PlayerStatisticNet::AchievementTeamWinning() {
  if (endAchievementsClosed() || !fromOwner(ctx_, gameObject(), "AchievementTeamWinning")) return;
  // Unlike the flags of the other awards, this holds the points themselves as the catalog gives
  // them, and 0 if the catalog has no such entry.
  teamVictory = pointsTableOf(ctx_.catalogs().achievements).teamVictory;
}

void PlayerStatisticNet::AchievementCaughtRobber(int amount) {
  if (!fromOwner(ctx_, gameObject(), "AchievementCaughtRobber")) return;
  robberCaught += amount;
  // Setting the flag stops the clock in update(). A first catch after 90 seconds is logged as 1.50
  // min; later catches raise only robberCaught.
  if (!firstCaughtDone) {
    firstCaughtDone = true;
    ctx_.log().info("first catch after {:.2f} min", timeBonus / 60);
  }
}

void PlayerStatisticNet::AddReleasedCount(int amount) {
  auto from = senderOf(ctx_, gameObject(), "AddReleasedCount");
  // The count belongs to the rescuer, but the call comes from the freed prisoner's client. An
  // owner check would therefore refuse it, and the test is for a sender with a robber avatar
  // instead.
  if (!from.allowedIf(from.ownsAvatarOf(E_Team::ROBBER), "is not a robber")) return;
  robberReleased += amount;
}

void PlayerStatisticNet::AddSharpshooterCount(int amount) {
  if (!fromOwner(ctx_, gameObject(), "AddSharpshooterCount")) return;
  // Once the count has reached the limit, further hits are ignored.
  if (sharpShooterHit < sharpShooterLimit) sharpShooterHit += amount;
}

void PlayerStatisticNet::AddSlipHereSlipThereCount(int amount) {
  if (!fromOwner(ctx_, gameObject(), "AddSlipHereSlipThereCount")) return;
  if (slipHereSlipThereHit < slipHereSlipThereLimit) slipHereSlipThereHit += amount;
}

// Clears what the end-of-match calls set, and the MVP mark. Without this the repeat guards would
// still see the old flags and ignore the next shared awards. Deeds counted during play, such as
// undercover, the hits and the kupang, stay.
void PlayerStatisticNet::ResetEndAchievements() {
  outstandingOfficer = false;
  outstandingOfficerSharedAmount = 0;
  inmatesForLife = false;
  inmatesForLifeSharedAmount = 0;
  catchMeIfYouCan = false;
  teamVictory = 0;
  isMVP = false;
}

// --- points -----------------------------------------------------------------------------------------------------

namespace {
int pointAt(const economy::CatalogList<economy::AchievementDetails>& list, int position) {
  // A position the catalog does not fill is worth 0 points, so a short list lowers the score
  // instead of failing.
  const auto* e = list.at(position);
  return e ? e->point : 0;
}
}  // namespace

// The awards are found by their position in the three catalog lists, not by name. Reordering a
// list in the catalog moves the points to other awards unless the numbers here change with it.
rules::PointsTable pointsTableOf(const economy::SO_Achievements& catalog) {
  rules::PointsTable t;
  t.outstandingOfficer = pointAt(catalog.policeAchievements, 0);
  t.undercover = pointAt(catalog.policeAchievements, 1);
  t.redHanded = pointAt(catalog.policeAchievements, 2);
  t.moreKeshForMe = pointAt(catalog.robberAchievements, 0);
  t.inmatesForLife = pointAt(catalog.robberAchievements, 1);
  t.catchMeIfYouCan = pointAt(catalog.robberAchievements, 2);
  t.sharpShooter = pointAt(catalog.bothAchievements, 0);
  t.slipHereSlipThere = pointAt(catalog.bothAchievements, 1);
  t.veryCoolPromotion = pointAt(catalog.bothAchievements, 2);
  t.teamVictory = pointAt(catalog.bothAchievements, 3);
  t.kupang = pointAt(catalog.bothAchievements, 4);
  return t;
}

// A snapshot of the fields that score. Kupang counts as held at this moment, so coins lost in a
// fall and not picked up again bring nothing. Catches, releases and the first-catch time are left
// out.
rules::Tally PlayerStatisticNet::tally() const {
  rules::Tally t;
  t.outstandingOfficer = outstandingOfficer;
  t.outstandingOfficerSharers = outstandingOfficerSharedAmount;
  t.undercover = undercover;
  t.redHanded = redHanded;
  t.moreKeshForMe = moreKeshForMe;
  t.inmatesForLife = inmatesForLife;
  t.inmatesForLifeSharers = inmatesForLifeSharedAmount;
  t.catchMeIfYouCan = catchMeIfYouCan;
  t.sharpShooterHit = sharpShooterHit;
  t.slipHereSlipThereHit = slipHereSlipThereHit;
  t.veryCoolPromotion = veryCoolPromotion;
  t.teamVictory = teamVictory;
  t.kupang = kupangCollected;
  return t;
}

// Works from its arguments and the current record and leaves totalPoint alone, so it can be asked
// about either side, with or without the boost.
int PlayerStatisticNet::ComputeTotalPoint(const economy::SO_Achievements& table, bool police, bool boost) const {
  return rules::totalPoints(tally(), police ? E_Team::POLICE : E_Team::ROBBER, pointsTableOf(table), boost);
}

void PlayerStatisticNet::CalculateTotalPoint() {
  // The boost is read from this client's own preferences, not from the avatar; any value other
  // than 1 means no boost.
  const bool boost = ctx_.world().prefs().getInt(ui::prefs::kInBoostMode) == 1;
  totalPoint = ComputeTotalPoint(ctx_.catalogs().achievements, isPolice(), boost);
}

// Returns the amount actually handed over, and 0 whenever nothing was paid: for a guest, for a
// payout of zero or less, or when the match port is absent or refuses.
int PlayerStatisticNet::ConvertPointToKesh() {
  if (ui::parseSignInPlatform(ctx_.world().prefs().getString(ui::prefs::kPlatform)) == ui::SignInPlatform::Guest) {
    ctx_.log().info("Cannot give Kesh to Guest Account");
    return 0;
  }
  // Uses totalPoint as last stored; a change to the record since then counts only after another
  // CalculateTotalPoint.
  const int amount = rules::payout(totalPoint, isMVP, mvpPoint);
  if (amount <= 0) return 0;
  auto* gm = matchPort(ctx_);
  if (!gm || !gm->payLocalPlayer(amount)) {
    ctx_.log().warn("no profile writer: {} kesh for this match not paid", amount);
    return 0;
  }
  return amount;
}

}  // namespace kop::avatar
