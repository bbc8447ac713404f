/*
 * Runs short-lived sprite effects on child objects. ParticleSystem emits, moves, fades and removes
 * the particles; ParticlesController turns enabling and disabling of the object into Play and
 * Stop; ParticleSelfDestroy ends the whole object after a delay. spawnParticleBurst puts the three
 * together for a local one-off effect. Delayed callbacks hold object handles, so they do nothing
 * once the object is gone.
 */
#include "world/particles.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::world {
namespace {

// Fades in over the first fifth of its life and out over the last two fifths, so none pops in or out.
float alphaAt(float age, float lifetime) {
  // With a lifetime of 2, age 0.2 gives t = 0.1 and alpha 0.5, and age 1.6 gives t = 0.8 and alpha
  // 0.5 again. A lifetime of 0 or less counts as fully aged, which gives alpha 0 and avoids the
  // division.
  const float t = lifetime > 0 ? age / lifetime : 1.f;
  if (t < 0.2f) return t / 0.2f;
  if (t > 0.6f) return std::max(0.f, (1.f - t) / 0.4f);
  return 1.f;
}

}  // namespace

// --- ParticleSystem ----------------------------------------------------------------------------------------

void ParticleSystem::describe(nlohmann::json& out) const {
  out["sprite"] = def_.sprite;
  out["isPlaying"] = playing_;
  out["alive"] = aliveCount();
}

void ParticleSystem::Play() {
  // A system stays playing after its burst is spent, so a second burst needs Stop first.
  if (playing_) return;
  playing_ = true;
  owed_ = 0;
  for (int i = 0; i < def_.burst; ++i) emit();
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::emit() {
  // The cap holds for bursts too: a burst of 50 with maxParticles 40 puts out 40.
  if (aliveCount() >= def_.maxParticles) return;
  auto& rng = random_;
  auto& object = world().create("Particle", &gameObject());
  object.setLocalPosition(
      {rng.range(-def_.area.x / 2, def_.area.x / 2), rng.range(-def_.area.y / 2, def_.area.y / 2), 0});
  auto& sprite = object.addComponent<engine::SpriteRenderer>(def_.sprite);
  sprite.sortingOrder = def_.sortingOrder;
  // Matches alphaAt at age 0, so the sprite does not flash before its first update.
  sprite.setAlpha(0);
  const Vec2 velocity{def_.velocity.x + rng.range(-def_.spread.x, def_.spread.x),
                      def_.velocity.y + rng.range(-def_.spread.y, def_.spread.y)};
  particles_.push_back({object.handle(), velocity, 0});
}

void ParticleSystem::update() {
  const float dt = world().clock().deltaTime();
  for (auto& p : particles_) {
    p.age += dt;
    auto* object = p.object.get();
    // The age has already advanced; the sweep below drops entries whose object is gone.
    if (!object) continue;
    object->setLocalPosition(object->localPosition() + Vec3{p.velocity.x * dt, p.velocity.y * dt, 0});
    if (auto* sprite = object->getComponent<engine::SpriteRenderer>()) sprite->setAlpha(alphaAt(p.age, def_.lifetime));
  }
  // The spent ones go before new ones come, so a full effect keeps its whole cap on screen.
  std::erase_if(particles_, [&](const Particle& p) {
    if (p.age < def_.lifetime && p.object.get()) return false;
    if (auto* object = p.object.get()) world().destroy(*object);
    return true;
  });
  if (playing_ && def_.rate > 0) {
    // At rate 4 and 0.1 s frames owed_ goes 0.4, 0.8, 1.2: the third frame emits one and carries
    // 0.2 over. A long frame emits several at once.
    owed_ += def_.rate * dt;
    for (; owed_ >= 1; owed_ -= 1) emit();
  }
}

void ParticleSystem::onDestroy() { particles_.clear(); }

// --- ParticlesController ---------------------------------------------------------------------------------

void ParticlesController::describe(nlohmann::json& out) const {
  out["autoDeactived"] = autoDeactived;
  out["doneOneTime"] = doneOneTime;
  out["duration"] = duration;
  out["isPlaying"] = thisParticle && thisParticle->isPlaying();
}

void ParticlesController::onEnable() {
  thisParticle = gameObject().getComponent<ParticleSystem>();
  // A one-off effect enabled again plays again too: without it, it would stay dark until it switched off.
  if (doneOneTime) PlayParticle();
  if (autoDeactived) {
    // Drops the timer of an earlier enabling, so the object gets its full duration from now.
    cancelInvoke("AutoDeactivate");
    engine::ObjectHandle self = gameObject().handle();
    invoke("AutoDeactivate", duration, [self] {
      if (auto* o = self.get()) o->setActive(false);
    });
  }
}

void ParticlesController::start() {
  PlayParticle();
  // Set only after the first play, so an enabling before start leaves that play to start.
  doneOneTime = true;
}

// Clearing the playing state here is what lets the next onEnable play again, since Play ignores a
// system already playing.
void ParticlesController::onDisable() { PlayStop(); }

void ParticlesController::PlayParticle() {
  if (thisParticle) thisParticle->Play();
}

void ParticlesController::PlayStop() {
  if (thisParticle) thisParticle->Stop();
}

// --- ParticleSelfDestroy ---------------------------------------------------------------------------------

void ParticleSelfDestroy::describe(nlohmann::json& out) const { out["duration"] = duration; }

void ParticleSelfDestroy::start() {
  // With a NetView the base class handles the removal; the timer below is for purely local
  // objects.
  if (gameObject().getComponent<client::NetView>()) {
    TimedNetworkedLife::start();
    return;
  }
  engine::ObjectHandle self = gameObject().handle();
  invoke("Expire", duration, [self] {
    if (auto* o = self.get()) o->world().destroy(*o);
  });
}

// Rate 0 makes the burst the only emission, and its particles live as long as the object. The
// ParticleSystem is added before the controller, whose onEnable looks it up. A count above the
// default maxParticles of 40 is cut to 40.
engine::GameObject& spawnParticleBurst(engine::World& world, client::ClientContext& ctx, const std::string& sprite,
                                       Vec3 at, int count, float seconds) {
  auto& object = world.create("ParticleBurst");
  object.setPosition(at);
  ParticleSystemDef def;
  def.sprite = sprite;
  def.rate = 0;
  def.burst = count;
  def.lifetime = seconds;
  def.area = {0.4f, 0.4f};
  def.velocity = {0, 1.2f};
  def.spread = {1.2f, 0.8f};
  def.sortingOrder = 11;
  object.addComponent<ParticleSystem>(def);
  object.addComponent<ParticlesController>(false, 0.f);
  object.addComponent<ParticleSelfDestroy>(ctx, seconds);
  return object;
}

}  // namespace kop::world
