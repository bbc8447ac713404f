// MoneyBag: pickup rules, the life of a thrown bag, the state stream, and the resource template.
#include "avatar/money_bag.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/call_senders.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/match_port.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {}  // namespace

void MoneyBag::describe(nlohmann::json& out) const {
  out["state"] = state == MoneyBagState::GROUND ? "GROUND" : "THROW";
  out["taken"] = taken;
  out["thrown"] = thrown;
  out["startTimer"] = startTimer;
  out["destroyTimer"] = destroyTimer;
  out["hasLastThrower"] = lastThrower.alive();
}

client::NetView* MoneyBag::view() const { return gameObject().getComponent<client::NetView>(); }
bool MoneyBag::isMine() const {
  auto* v = view();
  return v && v->isMine();
}
MatchPort* MoneyBag::match() const { return matchPort(ctx_); }

void MoneyBag::awake() {
  if (auto* v = view()) {
    v->registerRpc(calls::kDestroyMoneyBag, this, &MoneyBag::DestroyMoneyBag);
    v->registerRpc(calls::kSetThrown, this, &MoneyBag::SetThrown);
    v->registerRpc(calls::kCatchMoneyBag, this, &MoneyBag::CatchMoneyBag);
    v->addStreamed(this);
  }
}

void MoneyBag::onDestroy() {
  if (auto* v = view()) v->removeStreamed(this);
}

bool MoneyBag::anyRobberCarries() const {
  for (auto* o : avatarsOf(ctx_.world(), E_Team::ROBBER))
    if (auto* r = o->getComponent<RobberNet>(); r && r->isCarryMoneyBag) return true;
  return false;
}

// --- pickup ---------------------------------------------------------------------------------------------------

void MoneyBag::onTriggerEnter(engine::Collider& otherCollider) {
  auto& toucher = otherCollider.gameObject();
  if (!isOnSide(toucher, E_Team::ROBBER)) return;  // police touching a bag: nothing
  auto* robber = toucher.getComponent<RobberNet>();
  auto* gm = match();
  if (!robber || !gm || taken) return;

  if (state == MoneyBagState::GROUND && !mayPickUp(toucher)) {
    // A caught robber still marked as carrying gives the bag back to the spawn points.
    if (robber->isCaught && robber->isCarryMoneyBag) {
      if (auto* rv = toucher.getComponent<client::NetView>())
        rv->rpc(calls::kHideButtonThrow, net::RpcTarget::AllBuffered);
      if (auto* v = view()) v->rpc(calls::kDestroyMoneyBag, net::RpcTarget::AllBuffered);
      hideAndRemove();
      gm->bagLost();
    }
    return;
  }
  if (!mayPickUp(toucher)) return;
  if (isMine()) {
    thrown = false;
    pickUp(toucher);
    return;
  }
  // Only the owner announces a pickup. This client hides its copy and tells the owner who took the bag, so
  // the pickup holds even when the owner's copies of the two never touch (the bag and the robber arrive
  // there a little later, each on its own stream).
  hideAndRemove();
  taken = true;
  auto* v = view();
  auto* rv = toucher.getComponent<client::NetView>();
  if (v && rv) v->rpcTo(calls::kCatchMoneyBag, v->ownerActor(), rv->viewId());
}

bool MoneyBag::mayPickUp(engine::GameObject& toucher) const {
  auto* robber = toucher.getComponent<RobberNet>();
  auto* gm = match();
  if (!robber || !gm || taken || !isOnSide(toucher, E_Team::ROBBER)) return false;
  if (robber->isCaught || robber->isCarryMoneyBag || gm->moneyBagTaken() || anyRobberCarries()) return false;
  // A bag on the ground waits until no thrower is recorded; a pass is refused only to its own thrower.
  return state == MoneyBagState::GROUND ? !lastThrower.alive() : lastThrower.get() != &toucher;
}

void MoneyBag::CatchMoneyBag(int catcherViewId) {
  if (!isMine()) return;
  auto* cv = ctx_.view(catcherViewId);
  if (!cv || cv->isSceneView()) return;
  auto& catcher = cv->gameObject();
  if (!mayPickUp(catcher)) return;  // someone else was first, or the catcher was caught meanwhile
  thrown = false;
  pickUp(catcher);
}

void MoneyBag::pickUp(engine::GameObject& robber) {
  auto* rv = robber.getComponent<client::NetView>();
  if (rv) rv->rpc(calls::kShowButtonThrow, net::RpcTarget::AllBuffered);
  if (auto* gm = match()) gm->bagPickedUp(rv ? rv->ownerNickname() : std::string());
  // On the master client the pickup notice has already removed every bag, this one included.
  if (auto* v = view(); v && !removed_) v->rpc(calls::kDestroyMoneyBag, net::RpcTarget::AllBuffered);
  hideAndRemove();
  taken = true;
}

// Hidden at once everywhere; the owner's client removes the networked object, which takes every copy with it.
void MoneyBag::hideAndRemove() {
  if (auto* sprite = gameObject().getComponent<engine::SpriteRenderer>()) sprite->setVisible(false);
  if (removed_) return;
  removed_ = true;
  if (isMine()) {
    ctx_.destroyNetworked(gameObject().handle());
  } else {
    gameObject().setActive(false);
  }
}

void MoneyBag::DestroyMoneyBag() {
  taken = true;
  thrown = false;
  startTimer = false;
  hideAndRemove();
}

void MoneyBag::SetThrown(int throwerViewId) {
  if (CallSender from(ctx_, view(), "SetThrown"); !from.allowedIf(from.isOwner(), "does not own the bag")) return;
  state = MoneyBagState::THROW;
  auto* tv = ctx_.view(throwerViewId);
  lastThrower = tv && !tv->isSceneView() ? tv->gameObject().handle() : engine::ObjectHandle{};
  invoke("ClearLastThrower", kThrowerGraceSeconds, [this] { lastThrower = {}; });
}

// --- the pass -------------------------------------------------------------------------------------------------

void MoneyBag::Launch(engine::GameObject& thrower, Vec3 target, float throwDistance, bool right) {
  auto* gm = match();
  faceRight = right;
  state = MoneyBagState::THROW;
  lastThrower = thrower.handle();
  if (auto* v = view())
    if (auto* tv = thrower.getComponent<client::NetView>())
      v->rpc(calls::kSetThrown, net::RpcTarget::AllBuffered, tv->viewId());
  Vec3 dir = target - gameObject().position();
  dir.z = 0;
  dir = dir.normalized();
  if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) {
    rb->setVelocity(Vec2{dir.x, dir.y} * throwDistance);
    rb->setAngularVelocity(faceRight ? -spinPower : spinPower);
  }
  if (gm) gm->bagPassed();
  thrown = true;
  startTimer = true;
  destroyTimer = destroyCountdown;
}

void MoneyBag::update() {
  const float dt = ctx_.world().clock().deltaTime();
  if (!isMine()) {
    if (!hasPacket_) return;
    currentTime += dt;
    const double interval = currentPacketTime - lastPacketTime;
    const float t = interval > 0 ? std::clamp(static_cast<float>(currentTime / interval), 0.f, 1.f) : 1.f;
    gameObject().setPosition(lerp(positionAtLastPacket, latestPos, t));
    return;
  }
  if (!thrown || !startTimer || taken) return;
  if (destroyTimer > 0) {
    destroyTimer -= dt;
    return;
  }
  destroyTimer = 0;
  startTimer = false;
  // The bag goes before the master is asked for fresh ones: it puts none out while a bag still exists.
  if (auto* v = view()) v->rpc(calls::kDestroyMoneyBag, net::RpcTarget::AllBuffered);
  if (auto* gm = match()) gm->bagLost();
}

// --- state stream ---------------------------------------------------------------------------------------------

void MoneyBag::writeStream(client::StreamWriter& out) {
  auto* rb = gameObject().getComponent<engine::Rigidbody>();
  out << gameObject().position() << (rb ? rb->velocity() : Vec2{}) << (rb ? rb->angularVelocity() : 0.f);
}

void MoneyBag::readStream(client::StreamReader& in, double serverSendTime) {
  Vec3 pos;
  Vec2 velocity;
  float spin = 0;
  in >> pos >> velocity >> spin;
  if (!in.ok()) {
    ctx_.log().warn("money bag: malformed state packet ignored");
    return;
  }
  latestPos = pos;
  if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) {
    rb->setVelocity(velocity);
    rb->setAngularVelocity(spin);
  }
  lastPacketTime = hasPacket_ ? currentPacketTime : serverSendTime;
  currentPacketTime = serverSendTime;
  currentTime = 0;
  positionAtLastPacket = gameObject().position();
  hasPacket_ = true;
}

// --- template -------------------------------------------------------------------------------------------------

void registerMoneyBagTemplate(client::ClientContext& ctx) {
  if (ctx.resources().has(kMoneyBagResource)) return;
  ctx.resources().add(kMoneyBagResource, [](client::ClientContext& c, engine::GameObject& obj) {
    auto& physics = c.world().physics();
    // The bag's solid part bounces off walls but never pushes players or other bags.
    physics.setIgnoreLayerCollision(kMoneyBagLayer, layerOf(E_Team::ROBBER), true);
    physics.setIgnoreLayerCollision(kMoneyBagLayer, layerOf(E_Team::POLICE), true);
    physics.setIgnoreLayerCollision(kMoneyBagLayer, kMoneyBagLayer, true);
    obj.setTag(kMoneyBagResource);
    engine::RigidbodyDef body;
    body.type = engine::BodyType::Dynamic;
    body.gravityScale = 0;
    body.linearDamping = 1.5f;
    body.angularDamping = 1.0f;
    obj.addComponent<engine::Rigidbody>(body);
    engine::CircleColliderDef area;
    area.radius = 0.6f;
    area.isTrigger = true;
    obj.addComponent<engine::CircleCollider>(area);
    obj.addComponent<engine::SpriteRenderer>("props/moneybag");
    auto& solid = c.world().create("Body", &obj);
    solid.setLayer(kMoneyBagLayer);
    engine::CircleColliderDef shell;
    shell.radius = 0.3f;
    solid.addComponent<engine::CircleCollider>(shell);
    obj.addComponent<MoneyBag>(c);
  });
}

}  // namespace kop::avatar
