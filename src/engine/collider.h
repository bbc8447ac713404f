#pragma once
#include <cstdint>

#include "core/vec.h"
#include "engine/component.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace kop::engine {

class Rigidbody;

struct ColliderDef {
  Vec2 offset;
  bool isTrigger = false;
  float density = 1;
  float friction = 0;
  float restitution = 0;
};

// A shape of the object for touches and solid contacts. It attaches to the nearest Rigidbody on the object
// or its ancestors; without one it gets a static body of its own that follows the object. The shape follows
// the object's world scale (a mirrored object mirrors the offset) and, on a parent's body, the object's place
// under that body: the physics rebuilds the shape before a step when either has changed.
class Collider : public Component {
 public:
  explicit Collider(ColliderDef def);
  ~Collider() override;

  bool isTrigger() const { return def_.isTrigger; }
  void setTrigger(bool trigger);
  Vec2 offset() const { return def_.offset; }
  void setOffset(Vec2 offset);
  float friction() const { return def_.friction; }
  void setFriction(float f);
  float density() const { return def_.density; }
  void setDensity(float d);

  Rigidbody* attachedRigidbody() const;
  b2Fixture* fixture() const { return fixture_; }
  // World-space centre of the shape.
  Vec2 worldCentre() const;

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  // Used by the physics.
  void rebuild();
  void removeShape();
  void syncStaticBody();     // teleports the collider's own static body to the object
  bool poseChanged() const;  // the object moved or scaled against the body since the shape was built

 protected:
  virtual void makeShape(Vec2 centre, Vec2 scale, float rotationRadians, b2Body& body) = 0;
  void attachShape(b2Body& body, const b2Shape& shape);
  void describeCommon(nlohmann::json& out) const;

 private:
  struct Pose {
    Vec2 centre, scale;
    float rotation = 0;  // radians, against the body
  };
  Pose computePose(const Rigidbody* rb) const;
  Pose built_;
  ColliderDef def_;
  b2Fixture* fixture_ = nullptr;
  b2Body* ownBody_ = nullptr;  // static body when no rigidbody is attached
  Vec2 ownSyncedPosition_;
  float ownSyncedRotation_ = 0;
  bool registered_ = false;
};

struct BoxColliderDef : ColliderDef {
  Vec2 size{1, 1};
};

class BoxCollider : public Collider {
 public:
  explicit BoxCollider(BoxColliderDef def = {});
  std::string_view typeName() const override { return "BoxCollider"; }
  void describe(nlohmann::json& out) const override;
  Vec2 size() const { return size_; }
  void setSize(Vec2 size);

 protected:
  void makeShape(Vec2 centre, Vec2 scale, float rotationRadians, b2Body& body) override;

 private:
  Vec2 size_;
};

struct CircleColliderDef : ColliderDef {
  float radius = 0.5f;
};

class CircleCollider : public Collider {
 public:
  explicit CircleCollider(CircleColliderDef def = {});
  std::string_view typeName() const override { return "CircleCollider"; }
  void describe(nlohmann::json& out) const override;
  float radius() const { return radius_; }
  void setRadius(float r);

 protected:
  void makeShape(Vec2 centre, Vec2 scale, float rotationRadians, b2Body& body) override;

 private:
  float radius_;
};

}  // namespace kop::engine
