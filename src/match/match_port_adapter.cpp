#include "match/match_port_adapter.h"
#include "match/match_calls.h"

#include "client/context.h"
#include "client/net_view.h"
#include "engine/scheduler.h"
#include "match/game_manager.h"
#include "match/match_payout.h"

namespace kop::match {

MatchPortAdapter::MatchPortAdapter(client::ClientContext& ctx, GameManager& gm)
    : ctx_(ctx), gm_(gm), registered_(ctx.controllers().registerUnlisted<avatar::MatchPort>(this)) {}

MatchPortAdapter::~MatchPortAdapter() {
  if (registered_) ctx_.controllers().unregisterInstance<avatar::MatchPort>(this);
}

client::NetView* MatchPortAdapter::matchView() const { return gm_.gameObject().getComponent<client::NetView>(); }
bool MatchPortAdapter::gameStarted() const { return gm_.matchStarted(); }
bool MatchPortAdapter::gameEnded() const { return gm_.matchEnded(); }
bool MatchPortAdapter::moneyBagTaken() const { return gm_.moneyBagTaken(); }
bool MatchPortAdapter::matchSettled() const { return gm_.matchSettled(); }
bool MatchPortAdapter::uiMode() const { return gm_.uiMode(); }
Vec3 MatchPortAdapter::jailPoint() const { return gm_.mapPoints().jailSpawnPoint; }

// The map scenes carry no hologram screens yet.
engine::GameObject* MatchPortAdapter::hologram(avatar::E_Team /*side*/) const { return nullptr; }

void MatchPortAdapter::refreshSlots(float delay) { gm_.UpdateAvatarSlot(delay); }
void MatchPortAdapter::closeSlotMenus() { gm_.CloseAvatarSlotMenus(); }

void MatchPortAdapter::takeSide(avatar::E_Team side) {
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

void MatchPortAdapter::ownAvatarStarted() { gm_.stopSideCountRefresh(); }
void MatchPortAdapter::setHostAlone(bool alone) { gm_.setLoneHost(alone); }

// Timed on the controller, so a catch whose avatar is gone by then is still checked.
void MatchPortAdapter::checkCaughtCountAfter(float delay) {
  client::ClientContext* ctx = &ctx_;
  gm_.invoke("CheckCaughtCountAfterCatch", delay, [ctx] {
    if (auto* port = avatar::matchPort(*ctx))
      if (auto* v = port->matchView()) v->rpc(calls::kCheckCaughtCount, net::RpcTarget::All);
  });
}

bool MatchPortAdapter::payLocalPlayer(int amount) {
  auto* payout = ctx_.controllers().get<MatchPayout>();
  if (!payout) return false;
  payout->AdjustCoin(amount);
  payout->AdjustIngameCoin(amount);
  return true;
}

}  // namespace kop::match
