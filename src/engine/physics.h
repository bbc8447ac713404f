#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/vec.h"

class b2World;

namespace kop::engine {

class Collider;
class Rigidbody;
class World;

inline constexpr int kMaxLayers = 32;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// The physics of one world on Box2D: the named layer registry, the per-pair layer ignores, gravity, the
// fixed step and the delivery of trigger and collision touches. Zero gravity by default (top-down game).
//
// Touch rules: a touch is a pair of colliders whose Box2D contact is touching. A pair with a trigger on
// either side is a trigger touch: enter on the first fixed step it exists, stay on each later step, exit when
// it ends. Others are solid contacts: enter and exit. A touch also ends (exit delivered at once) when either
// collider is disabled or destroyed, its object deactivated, or its layer pair ignored. Touches are sent to
// the enabled components of each collider's object, and of its rigidbody's object when that is another one.
// As in Box2D, at least one of the two bodies must be dynamic for a touch to exist.
class Physics {
 public:
  explicit Physics(World& world);
  ~Physics();
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // Layers: index 0 is "Default". layer() registers a new name; -1 when all 32 are taken.
  int layer(std::string_view name);
  int findLayer(std::string_view name) const;  // -1 when unknown
  const std::string& layerName(int index) const;
  std::uint32_t layerMask(std::initializer_list<std::string_view> names);

  void setIgnoreLayerCollision(std::string_view a, std::string_view b, bool ignore);
  void setIgnoreLayerCollision(int a, int b, bool ignore);
  bool ignoresLayerCollision(int a, int b) const;

  void setGravity(Vec2 g);
  Vec2 gravity() const;

  // Colliders whose shape contains the point / overlaps the circle, on the given layers.
  std::vector<Collider*> overlapPoint(Vec2 point, std::uint32_t layerMask = kAllLayers) const;
  std::vector<Collider*> overlapCircle(Vec2 centre, float radius, std::uint32_t layerMask = kAllLayers) const;

  // Current touches of a collider (the other colliders).
  std::vector<Collider*> touching(const Collider& collider) const;

  b2World& box2d();

  // Used by the world and the physics components.
  void step(float dt);
  void refilterAll();
  void registerCollider(Collider& c);
  void unregisterCollider(Collider& c);
  void endTouches(const Collider& c);  // delivers exits for every touch of c now
  Collider* colliderById(std::uint64_t id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kop::engine
