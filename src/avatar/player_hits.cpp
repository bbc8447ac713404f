// PlayerControllerNet: what the thrown items do to an avatar (the flash, the cat stun) and where throws go.
#include <spdlog/spdlog.h>

#include "avatar/avatar_calls.h"
#include "avatar/flashbang_effect.h"
#include "avatar/player_controller_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "client/controllers.h"
#include "engine/world.h"

namespace kop::avatar {

// Only the victim's own client knows for sure that its avatar stood in the blast, so only it may say so.
void PlayerControllerNet::BlindByFlashbang() {
  if (!sentByOwner("BlindByFlashbang")) return;
  ++blindCount_;
  if (!isMine()) return;
  if (auto* flash = ctx_.controllers().get<FlashbangEffect>()) flash->Explode();
}

void PlayerControllerNet::StunnedByCat(float duration, Vec3 catPos) {
  if (!sentByOwner("StunnedByCat")) return;
  ++catStunCount_;
  if (!isMine() || motion_.catStunned) return;
  // Turned towards the cat; level with it the facing stays.
  const float x = gameObject().position().x;
  if (catPos.x > x && !isFacingRight_) FlipRight();
  if (catPos.x < x && isFacingRight_) FlipLeft();
  if (auto* v = view_.get()) v->rpc(calls::kPlayerFall, net::RpcTarget::All, duration);
  spawnParticlesNamed(ctx_, "Loveable", gameObject().position() + Vec3{0, 1, 0});
  motion_.catStunned = true;
}

Vec3 PlayerControllerNet::throwDirection() const {
  if (motion_.moveDir != Vec3{}) return motion_.moveDir;
  return Vec3{isFacingRight_ ? 1.f : -1.f, 0, 0};
}

engine::GameObject* PlayerControllerNet::aimMarker() const {
  auto* anchor = parts_.aimPoint.get();
  return anchor ? anchor->child(0) : nullptr;
}

}  // namespace kop::avatar
