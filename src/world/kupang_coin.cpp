#include "world/kupang_coin.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/animator.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "ui/preference_keys.h"
#include "world/particles.h"
#include "world/world_art.h"
#include "world/world_calls.h"

namespace kop::world {

void KupangCoin::describe(nlohmann::json& out) const {
  out["amount"] = amount_;
  out["doneAdd"] = doneAdd_;
  out["newPlace"] = {newPlace_.x, newPlace_.y, newPlace_.z};
  out["candyHolloween"] = candyLook_;
}

client::NetView* KupangCoin::view() const { return gameObject().getComponent<client::NetView>(); }

void KupangCoin::awake() {
  if (auto* v = view()) v->registerRpc(calls::kCatchKupang, this, &KupangCoin::CatchKupang);
}

void KupangCoin::start() {
  // The seasonal look replaces the coin's own picture while the event is on.
  if (ctx_.world().prefs().getInt(ui::prefs::kEventHolloween.key) == 1) {
    if (auto* sprite = gameObject().getComponent<engine::SpriteRenderer>()) {
      sprite->sprite = std::string(art::kKupangCandy);
      candyLook_ = true;
    }
    if (auto* anim = gameObject().getComponent<engine::Animator>()) anim->setAnimationSet(art::coinSpin(true));
  }
  // The spin ("Idle") starts once the coin has landed.
  invoke("Idle", 1.0, [this] {
    if (auto* anim = gameObject().getComponent<engine::Animator>()) anim->setEnabled(true);
  });
}

void KupangCoin::glideTo(Vec3 target) {
  newPlace_ = target;
  glideFrom_ = gameObject().position();
  glideTime_ = 0;
}

void KupangCoin::update() {
  if (glideTime_ < 0) return;
  glideTime_ += ctx_.world().clock().deltaTime();
  const float t = std::min(glideTime_ / kCoinGlideSeconds, 1.0f);
  gameObject().setPosition(glideFrom_ + (newPlace_ - glideFrom_) * t);
  if (t >= 1) glideTime_ = -1;
}

bool KupangCoin::mayTake(const engine::GameObject& toucher) const {
  if (doneAdd_ || !avatar::sideOf(toucher)) return false;
  if (!toucher.getComponent<avatar::RobberNet>()) return false;
  const auto* avatar = toucher.getComponent<avatar::PlayerControllerNet>();
  return avatar && !avatar->seenFalling();
}

void KupangCoin::onTriggerEnter(engine::Collider& other) {
  auto& toucher = other.gameObject();
  if (!mayTake(toucher)) return;
  auto* v = view();
  if (v && v->isMine()) {
    award(toucher);
    return;
  }
  // Not ours to award: hide the copy at once and let the owner decide, as it sees the toucher.
  doneAdd_ = true;
  hidePictures();
  glint();
  auto* tv = toucher.getComponent<client::NetView>();
  if (v && tv) v->rpcTo(calls::kCatchKupang, v->ownerActor(), tv->viewId());
  gameObject().setActive(false);
}

void KupangCoin::CatchKupang(int toucherViewId) {
  auto* v = view();
  if (!v || !v->isMine()) return;
  auto* tv = ctx_.view(toucherViewId);
  if (!tv || tv->isSceneView()) return;
  // The caller must be the toucher's own client or a client that saw the touch; either way the toucher as this
  // client sees it decides (a falling player gets nothing, a coin already taken is not taken twice).
  if (!mayTake(tv->gameObject())) return;
  award(tv->gameObject());
}

void KupangCoin::award(engine::GameObject& toucher) {
  doneAdd_ = true;
  if (auto* tv = toucher.getComponent<client::NetView>())
    tv->rpc(avatar::calls::kAddKupang, net::RpcTarget::AllBuffered, amount_);
  hidePictures();
  glint();
  ctx_.destroyNetworked(gameObject().handle());
}

// The coin goes in a shower of sparkles on every client that sees it picked up.
void KupangCoin::glint() {
  spawnParticleBurst(ctx_.world(), ctx_, std::string(art::kSparkle), gameObject().position(), 6, 0.6f);
}

void KupangCoin::hidePictures() {
  for (auto* sprite : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) sprite->setVisible(false);
}

void registerKupangCoinTemplate(client::ClientContext& ctx) {
  const std::string name(kKupangCoinResource);
  if (ctx.resources().has(name)) return;
  ctx.resources().add(name, [](client::ClientContext& c, engine::GameObject& obj) {
    obj.setTag(std::string(kKupangCoinResource));
    engine::CircleColliderDef area;
    area.radius = kCoinTriggerRadius;
    area.isTrigger = true;
    obj.addComponent<engine::CircleCollider>(area);
    auto& shadow = c.world().create("Shadow", &obj);
    shadow.setLocalPosition({0, -0.4f, 0});
    shadow.addComponent<engine::SpriteRenderer>(std::string(art::kShadow)).sortingOrder = -1;
    obj.addComponent<engine::SpriteRenderer>(std::string(art::kKupang));
    obj.addComponent<engine::Animator>(art::coinSpin(false)).setEnabled(false);
    auto& shine = c.world().create("Shine", &obj);
    shine.addComponent<engine::SpriteRenderer>(std::string(art::kSparkle)).sortingOrder = 1;
    obj.addComponent<KupangCoin>(c);
  });
}

}  // namespace kop::world
