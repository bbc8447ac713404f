/*
 * Raises the avatar's rank when a PromoteRank call passes its sender check, then hands the new
 * level to the controller for the speed and dash changes. The owner's client also sends SetRank,
 * which the statistics component stores for the points.
 */
#include "avatar/player_rank_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/call_senders.h"

#include <nlohmann/json.hpp>

#include "avatar/match_port.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/sprite_renderer.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

void PlayerRankNet::describe(nlohmann::json& out) const { out["rankLevel"] = rankLevel; }

void PlayerRankNet::awake() {
  if (auto* view = gameObject().getComponent<client::NetView>())
    view->registerRpc(calls::kPromoteRank, this, &PlayerRankNet::PromoteRank);
}

// The avatar's own client promotes it (a catch, a carry); a freed prisoner's client promotes its rescuer.
void PlayerRankNet::PromoteRank() {
  if (CallSender from(ctx_, gameObject().getComponent<client::NetView>(), "PromoteRank");
      !from.allowedIf(from.isOwner() || from.ownsAvatarOf(E_Team::ROBBER), "neither owns it nor is a robber"))
    return;
  if (auto* gm = matchPort(ctx_)) gm->refreshSlots(0.5f);
  if (auto* badge = rankGO.get()) badge->setActive(true);
  // At the top rank only the slot refresh and the badge above still happen: no sound, no SetRank
  // and no further speed gain.
  if (rankLevel >= kMaxRank) return;
  rankLevel += 1;

  auto* view = gameObject().getComponent<client::NetView>();
  if (view && view->isMine()) {
    ctx_.audio().PlaySound(ui::Sounds::kLevelUp);
    view->rpc(calls::kSetRank, net::RpcTarget::All, rankLevel);
  }
  // The level is already raised here, so rank 1 takes entry 0 and rank 4 entry 3; the remainder
  // keeps a shorter list in range.
  if (auto* badge = rankGO.get())
    if (auto* sprite = badge->getComponent<engine::SpriteRenderer>(); sprite && !spriteList.empty())
      sprite->sprite = spriteList[static_cast<size_t>(rankLevel - 1) % spriteList.size()];

  if (auto* player = gameObject().getComponent<PlayerControllerNet>()) player->applyPromotion(rankLevel);
}

}  // namespace kop::avatar
