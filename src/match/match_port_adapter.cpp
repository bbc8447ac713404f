/*
 * Turns what avatars ask and report into work for the match controller. Questions and local
 * actions go straight to the GameManager, while reported events go out as remote calls on the
 * controller's own network view, so the handlers run on the clients that the chosen target names.
 * That target is part of each call's meaning: the master alone, all clients, all in server order,
 * or all including later joiners. Without a view an event is dropped silently.
 */
#include "match/match_port_adapter.h"
#include "match/match_calls.h"

#include "client/context.h"
#include "client/net_view.h"
#include "engine/scheduler.h"
#include "engine/tiled_map.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/match_calls.h"
#include "match/match_payout.h"

namespace kop::match {

MatchPortAdapter::MatchPortAdapter(client::ClientContext& ctx, GameManager& gm)
    : ctx_(ctx), gm_(gm), registered_(ctx.controllers().registerUnlisted<avatar::MatchPort>(this)) {}

MatchPortAdapter::~MatchPortAdapter() {
  // Withdraws only an entry that the constructor managed to make, so a port registered by another
  // object stays in place.
  if (registered_) ctx_.controllers().unregisterInstance<avatar::MatchPort>(this);
}

// Looked up at each use instead of being cached, so the adapter may exist before the controller
// has its view; callers have to check for null.
client::NetView* MatchPortAdapter::view() const { return gm_.gameObject().getComponent<client::NetView>(); }
bool MatchPortAdapter::gameStarted() const { return gm_.matchStarted(); }
bool MatchPortAdapter::gameEnded() const { return gm_.matchEnded(); }
bool MatchPortAdapter::moneyBagTaken() const { return gm_.moneyBagTaken(); }
bool MatchPortAdapter::matchSettled() const { return gm_.matchSettled(); }
bool MatchPortAdapter::uiMode() const { return gm_.uiMode(); }
Vec3 MatchPortAdapter::jailPoint() const { return gm_.mapPoints().jailSpawnPoint; }

// The map's "Hologram" objects, by their `team` property; the screens are closed (inactive) until opened.
engine::GameObject* MatchPortAdapter::hologram(avatar::E_Team side) const {
  // Objects without map info or with another team are skipped. The first match wins, and a map
  // without one gives nullptr.
  for (auto* o : ctx_.world().findAllByTag("Hologram", true))
    if (const auto* info = o->getComponent<engine::MapObjectInfo>();
        info && info->stringProperty("team") == avatar::teamName(side))
      return o;
  return nullptr;
}

void MatchPortAdapter::refreshSlots(float delay) { gm_.UpdateAvatarSlot(delay); }
void MatchPortAdapter::closeSlotMenus() { gm_.CloseAvatarSlotMenus(); }

void MatchPortAdapter::takeSide(avatar::E_Team side) {
  // Any value other than POLICE spawns a robber.
  if (side == avatar::E_Team::POLICE)
    gm_.SpawnPolice();
  else
    gm_.SpawnRobber();
}

void MatchPortAdapter::leaveRoom() { gm_.LeaveRoom(); }
void MatchPortAdapter::requestRestartFromMaster() { gm_.requestRestartFromMaster(); }

void MatchPortAdapter::announceMasterAvatar(const std::string& nickname) {
  gm_.notifyPlayerEnter(nickname);
  gm_.restartLoneHostClock();
}

void MatchPortAdapter::ownAvatarStarted() {
  gm_.adoptReturningAvatar();  // an avatar this client did not just create: the player is back from a lost link
  gm_.stopSideCountRefresh();
}
void MatchPortAdapter::setHostAlone(bool alone) { gm_.setLoneHost(alone); }

// --- what happened: the match's own remote calls, with the paths they have always taken ---------------------

void MatchPortAdapter::bagPickedUp(const std::string& robberName) {
  // Buffered, so a player who joins later receives the call as well.
  if (auto* v = view()) v->rpc(calls::kNotifyMoneybagTaken, net::RpcTarget::AllBuffered, robberName);
}

void MatchPortAdapter::bagPassed() {
  if (auto* v = view()) {
    // Buffered like the call in bagPickedUp: a late joiner who replays that one also replays the
    // stop and the reset that followed it.
    v->rpc(calls::kStopMoneybagCount, net::RpcTarget::AllBuffered);
    v->rpc(calls::kResetMoneybagTaken, net::RpcTarget::AllBuffered);
  }
}

void MatchPortAdapter::carryStarted() {
  // Through the server the sender also waits for its own call to come back, so all clients run
  // starts and stops in the same order.
  if (auto* v = view()) v->rpc(calls::kStartMoneybagCount, net::RpcTarget::AllViaServer);
}

void MatchPortAdapter::carryStopped() {
  if (auto* v = view()) v->rpc(calls::kStopMoneybagCount, net::RpcTarget::AllViaServer);
}

void MatchPortAdapter::carrierCaught() {
  if (auto* v = view()) v->rpc(calls::kResetMoneybagTaken, net::RpcTarget::MasterClient);
}

void MatchPortAdapter::robberJailed() {
  if (auto* v = view()) {
    // Both go to the master alone, the spawn first; bagLost sends the spawn without the reset.
    v->rpc(calls::kSpawnMoneybag, net::RpcTarget::MasterClient);
    v->rpc(calls::kResetMoneybagTaken, net::RpcTarget::MasterClient);
  }
}

void MatchPortAdapter::bagLost() {
  if (auto* v = view()) v->rpc(calls::kSpawnMoneybag, net::RpcTarget::MasterClient);
}

void MatchPortAdapter::robberCaught(const std::string& officerName, const std::string& robberName) {
  // With All the sending client runs the handler at once, unlike in robberRescued, where it takes
  // its turn in the server's order.
  if (auto* v = view()) v->rpc(calls::kNotifyCaughtRobber, net::RpcTarget::All, officerName, robberName);
}

void MatchPortAdapter::robberRescued(const std::string& robberName, const std::string& saviourName) {
  if (auto* v = view()) v->rpc(calls::kNotifyReleaseRobber, net::RpcTarget::AllViaServer, robberName, saviourName);
}

void MatchPortAdapter::robberPickedLock(const std::string& robberName) {
  if (auto* v = view()) v->rpc(calls::kNotifyEscapeByLockpick, net::RpcTarget::All, robberName);
}

// Timed on the controller, so a catch whose avatar is gone by then is still checked.
void MatchPortAdapter::checkCaughtCountAfter(float delay) {
  gm_.invoke("CheckCaughtCountAfterCatch", delay, [this] {
    // The view is looked up when the timer fires, not when it is set, so a view that is gone by
    // then just means no call.
    if (auto* v = view()) v->rpc(calls::kCheckCaughtCount, net::RpcTarget::All);
  });
}

bool MatchPortAdapter::payLocalPlayer(int amount) {
  auto* payout = ctx_.controllers().get<MatchPayout>();
  // False tells the caller that nothing was paid. Otherwise both counters move by the same amount,
  // which is passed on unchecked, zero and negative values included.
  if (!payout) return false;
  payout->AdjustCoin(amount);
  payout->AdjustIngameCoin(amount);
  return true;
}

}  // namespace kop::match
