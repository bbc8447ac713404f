#pragma once
#include "core/vec.h"
#include "engine/component.h"

class b2Body;

namespace kop::engine {

enum class BodyType { Static, Kinematic, Dynamic };

struct RigidbodyDef {
  BodyType type = BodyType::Dynamic;
  float gravityScale = 1;
  float linearDamping = 0;
  float angularDamping = 0.05f;
  bool fixedRotation = false;
  float mass = 0;  // 0: computed from the colliders' density
  bool bullet = false;
};

// A Box2D body for its object. Colliders on the object and on its descendants (down to the next rigidbody)
// attach to it. Each fixed step the body takes the object's position if code moved the object (a teleport),
// and after the step the object takes the body's position and rotation.
class Rigidbody : public Component {
 public:
  explicit Rigidbody(RigidbodyDef def = {});
  ~Rigidbody() override;

  std::string_view typeName() const override { return "Rigidbody"; }
  void describe(nlohmann::json& out) const override;

  BodyType bodyType() const;
  void setBodyType(BodyType type);  // at run time; making a body static stops it
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void setAngularVelocity(float degreesPerSecond);
  float gravityScale() const;
  void setGravityScale(float s);
  float linearDamping() const;
  void setLinearDamping(float d);
  float angularDamping() const;
  void setAngularDamping(float d);
  bool fixedRotation() const;
  void setFixedRotation(bool fixed);
  float mass() const;
  void setMass(float mass);  // 0 returns to the mass from density
  void addForce(Vec2 force);
  void addImpulse(Vec2 impulse);
  Vec2 position() const;  // the body's position

  b2Body* body() const { return body_; }

  // Used by the physics: push a moved transform into the body / pull the body into the transform.
  void syncToBody();
  void syncFromBody();
  void reattachColliders();
  void applyMass();

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  RigidbodyDef def_;
  b2Body* body_ = nullptr;
  Vec2 syncedPosition_;
  float syncedRotation_ = 0;
};

}  // namespace kop::engine
