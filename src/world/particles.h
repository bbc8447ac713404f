#pragma once
// The map's particle effects: mist over a cold floor, smoke over a grill, fireflies in a park, the confetti
// of the market's opening, the glint of a picked-up coin.
//
// ParticleSystem: emits sprites (child objects, so every sprite renderer draws them) from a rectangle at a
// steady rate, or all at once as a burst; each drifts with its own velocity, fades in and out over its life
// and is then removed. Stopping ends the emission; the sprites already out finish their life.
//
// ParticlesController: plays its particle system when the object first starts and again whenever it is
// enabled after that; disabling stops it. With `autoDeactived` the object deactivates itself `duration`
// seconds after each enabling (a one-off effect such as a burst of confetti).
//
// ParticleSelfDestroy: removes its object `duration` seconds after it starts; a networked effect is removed
// by its owner, and with it every copy, as client::TimedNetworkedLife does.
#include <functional>
#include <string>
#include <vector>

#include "client/particles.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/random.h"

namespace kop::world {

struct ParticleSystemDef {
  std::string sprite;       // art reference of one particle
  float rate = 4;           // particles per second while playing
  int burst = 0;            // particles emitted at once when play starts
  float lifetime = 2;       // seconds each particle lives
  Vec2 area{1, 1};          // the emitting rectangle (world units), centred on the object
  Vec2 velocity{0, 0.5f};   // units per second
  Vec2 spread{0.2f, 0.2f};  // each particle's velocity differs from `velocity` by up to this much
  int maxParticles = 40;    // never more out at once
  int sortingOrder = 5;     // above the floor and avatars' shadows
};

class ParticleSystem : public engine::Component {
 public:
  explicit ParticleSystem(ParticleSystemDef def)
      : def_(std::move(def)), random_(std::hash<std::string>{}(def_.sprite)) {}
  std::string_view typeName() const override { return "ParticleSystem"; }
  void describe(nlohmann::json& out) const override;
  void update() override;
  void onDestroy() override;

  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  int aliveCount() const { return static_cast<int>(particles_.size()); }
  const ParticleSystemDef& def() const { return def_; }

 private:
  struct Particle {
    engine::ObjectHandle object;
    Vec2 velocity;
    float age = 0;
  };
  void emit();
  void clear();

  ParticleSystemDef def_;
  // Its own draws: a cosmetic effect must not move the world's shared sequence, which the game's own draws
  // (and seeded runs) depend on.
  engine::Random random_;
  std::vector<Particle> particles_;
  float owed_ = 0;  // particles due but not yet emitted (the rate rarely divides the frame)
  bool playing_ = false;
};

class ParticlesController : public engine::Component {
 public:
  ParticlesController(bool deactivateItself, float seconds) : autoDeactived(deactivateItself), duration(seconds) {}
  std::string_view typeName() const override { return "ParticlesController"; }
  void describe(nlohmann::json& out) const override;
  void onEnable() override;
  void start() override;
  void onDisable() override;

  void PlayParticle();
  void PlayStop();

  ParticleSystem* thisParticle = nullptr;
  bool autoDeactived = false;
  bool doneOneTime = false;
  float duration = 0;
};

class ParticleSelfDestroy : public client::TimedNetworkedLife {
 public:
  ParticleSelfDestroy(client::ClientContext& ctx, float seconds)
      : TimedNetworkedLife(ctx, seconds), duration(seconds) {}
  std::string_view typeName() const override { return "ParticleSelfDestroy"; }
  void describe(nlohmann::json& out) const override;
  void start() override;

  const float duration;
};

// A local one-off burst at `at` (nothing is sent): `count` particles of `sprite`, gone after `seconds`.
engine::GameObject& spawnParticleBurst(engine::World& world, client::ClientContext& ctx, const std::string& sprite,
                                       Vec3 at, int count, float seconds);

}  // namespace kop::world
