// ThrownObject: what the thrown and dropped objects share; AvatarsInArea; launching one.
#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/pickup_life.h"
#include "avatar/player_controller_net.h"
#include "avatar/throwables.h"
#include "client/context.h"
#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {
// The index fills the high 32 bits and the generation the low ones: index 2, generation 5 gives
// 8589934597. An index used again with a new generation therefore gets a different key.
std::uint64_t key(engine::ObjectHandle h) { return (std::uint64_t{h.index} << 32) | h.generation; }
}  // namespace

// Returns an empty handle when the name is unknown or the object cannot be created, so callers
// must test it.
engine::ObjectHandle launchThrowable(client::ClientContext& ctx, PlayerControllerNet& thrower, const char* resource,
                                     Vec3 at, Vec3 velocity, float duration) {
  const std::string name = ctx.resources().propName(resource);
  if (name.empty()) {
    ctx.log().warn("item: no prop named {}", resource);
    return {};
  }
  auto handle = ctx.instantiate(name, at);
  auto* obj = handle.get();
  if (!obj) return {};
  // A zero velocity leaves the body as its template made it.
  if (auto* body = obj->getComponent<engine::Rigidbody>(); body && velocity != Vec3{}) body->setVelocity(velocity.xy());
  // The timer is set together with the duration, so the countdown starts from the full new time.
  if (auto* life = obj->getComponent<PickupLife>()) life->duration = life->timer = duration;
  auto* thrown = obj->getComponent<ThrownObject>();
  auto* v = thrown ? thrown->view() : nullptr;
  auto* tv = thrower.view();
  // Sends the thrower's view id, which other clients can look up, while an object handle means
  // something only here. `dur` and `ownerGO` are not set directly: this client's copy gets them
  // through the call as well.
  if (v && tv) v->rpc(calls::kSetThrowable, net::RpcTarget::AllBuffered, duration, tv->viewId());
  return handle;
}

void spawnParticlesNamed(client::ClientContext& ctx, const char* name, Vec3 at) {
  const std::string resource = ctx.resources().particlesName(name);
  if (resource.empty() || !ctx.net().inRoom()) return;
  ctx.instantiate(resource, at);
}

// --- ThrownObject ---------------------------------------------------------------------------------------------

client::NetView* ThrownObject::view() const { return gameObject().getComponent<client::NetView>(); }

bool ThrownObject::isMine() const {
  auto* v = view();
  return v && v->isMine();
}

PlayerControllerNet* ThrownObject::thrower() const {
  auto* o = ownerGO.get();
  return o ? o->getComponent<PlayerControllerNet>() : nullptr;
}

// For an object of actor 3, a call from actor 3 passes and one from actor 5 is logged and dropped.
// Sender 0 passes too, and that is also the value used when there is no view.
bool ThrownObject::sentByObjectOwner(const char* call) const {
  auto* v = view();
  const int sender = v ? v->rpcSender() : 0;
  if (sender == 0 || (v && sender == v->ownerActor())) return true;
  ctx_.log().warn("{}: {} from actor {}, who did not throw it, ignored", typeName(), call, sender);
  return false;
}

void ThrownObject::describe(nlohmann::json& out) const {
  out["dur"] = dur;
  out["hasThrower"] = hasThrower;
  out["ownerTeam"] = std::string(teamName(ownerTeam));
  out["removed"] = removed_;
}

// A subclass that overrides awake() must call this one, or its copy answers neither SetThrowable
// nor DestroyMe.
void ThrownObject::awake() {
  auto* v = view();
  if (!v) return;
  v->registerRpc(calls::kSetThrowable, this, &ThrownObject::SetThrowable);
  v->registerRpc(calls::kDestroyMe, this, &ThrownObject::DestroyMe);
  if (streamed_) v->addStreamed(this);
}

void ThrownObject::onDestroy() {
  // The view was given a plain pointer to this component, so it has to be taken back before the
  // component goes.
  if (auto* v = view(); v && streamed_) v->removeStreamed(this);
}

void ThrownObject::SetThrowable(float duration, int throwerViewId) {
  if (!sentByObjectOwner("SetThrowable")) return;
  // A NaN, infinite or negative duration is ignored and `dur` keeps its earlier value, 3 at first.
  if (std::isfinite(duration) && duration >= 0) dur = duration;
  auto* tv = ctx_.view(throwerViewId);
  if (tv && !tv->isSceneView()) {
    ownerGO = tv->gameObject().handle();
    ownerTeam = sideOf(tv->gameObject()).value_or(E_Team::ROBBER);
    hasThrower = true;
  }
  // Runs even when the thrower's view was not found, so a subclass must check `hasThrower` before
  // relying on one.
  onThrown();
}

void ThrownObject::DestroyMe() {
  if (!sentByObjectOwner("DestroyMe")) return;
  hideAndRemove();
}

// The flag makes a second call do nothing. Disabling the colliders ends further hits on this copy,
// while only the owner's client destroys the networked object.
void ThrownObject::hideAndRemove() {
  if (removed_) return;
  removed_ = true;
  for (auto* s : gameObject().getComponentsInChildren<engine::SpriteRenderer>(true)) s->setVisible(false);
  for (auto* c : gameObject().getComponentsInChildren<engine::Collider>(true)) c->setEnabled(false);
  if (isMine()) ctx_.destroyNetworked(gameObject().handle());
}

void ThrownObject::update() {
  const float dt = ctx_.world().clock().deltaTime();
  // Age is counted on every copy, so it stands before the return that leaves owners and unstreamed
  // objects alone.
  age_ += dt;
  if (isMine() || !streamed_ || !hasPacket_) return;
  currentTime_ += dt;
  const double interval = currentPacketTime_ - lastPacketTime_;
  // With packets sent at 10.0 and 10.1 the interval is 0.1, so 0.05 s after the last one the copy
  // is halfway. A first packet has interval 0 and snaps to its position.
  const float t = interval > 0 ? std::clamp(static_cast<float>(currentTime_ / interval), 0.f, 1.f) : 1.f;
  gameObject().setPosition(lerp(positionAtLastPacket_, latestPos_, t));
}

void ThrownObject::writeStream(client::StreamWriter& out) {
  auto* rb = gameObject().getComponent<engine::Rigidbody>();
  // Without a body zeros are written, which keeps the layout that readStream expects.
  out << gameObject().position() << (rb ? rb->velocity() : Vec2{}) << (rb ? rb->angularVelocity() : 0.f);
}

void ThrownObject::readStream(client::StreamReader& in, double serverSendTime) {
  Vec3 pos;
  Vec2 velocity;
  float spin = 0;
  in >> pos >> velocity >> spin;
  // The values were read into locals, so a malformed packet changes nothing.
  if (!in.ok()) {
    ctx_.log().warn("{}: malformed state packet ignored", typeName());
    return;
  }
  latestPos_ = pos;
  if (auto* rb = gameObject().getComponent<engine::Rigidbody>()) {
    rb->setVelocity(velocity);
    rb->setAngularVelocity(spin);
  }
  // Must come before the next line overwrites `currentPacketTime_`.
  lastPacketTime_ = hasPacket_ ? currentPacketTime_ : serverSendTime;
  currentPacketTime_ = serverSendTime;
  currentTime_ = 0;
  // The glide starts where the copy stands now, so a packet arriving early causes no jump.
  positionAtLastPacket_ = gameObject().position();
  hasPacket_ = true;
}

// --- AvatarsInArea --------------------------------------------------------------------------------------------

void AvatarsInArea::enter(engine::GameObject& avatar) {
  if (!sideOf(avatar)) return;
  auto& e = inside_[key(avatar.handle())];
  e.first = avatar.handle();
  ++e.second;
}

void AvatarsInArea::leave(engine::GameObject& avatar) {
  auto it = inside_.find(key(avatar.handle()));
  // An avatar with two colliders counts 1, 2 on entering and 1, 0 on leaving, and is dropped only
  // at 0. A leave without an enter is ignored.
  if (it != inside_.end() && --it->second.second <= 0) inside_.erase(it);
}

bool AvatarsInArea::contains(const engine::GameObject& avatar) const { return inside_.count(key(avatar.handle())) > 0; }

// Entries whose avatar no longer exists are skipped here, though size() still counts them.
PlayerControllerNet* AvatarsInArea::ownAvatar() const {
  for (const auto& [k, e] : inside_)
    if (auto* o = e.first.get())
      if (auto* p = o->getComponent<PlayerControllerNet>(); p && p->isMine()) return p;
  return nullptr;
}

}  // namespace kop::avatar
