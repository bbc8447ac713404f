/*
 * Keeps a Box2D body in step with its game object. def_ holds the lasting settings: setters store
 * there and forward to the body if there is one, so values set before awake() are used when it
 * creates the body. The body starts disabled, is switched by onEnable() and onDisable(), and is
 * freed in onDestroy(). The last exchanged position and rotation are remembered, which lets
 * syncToBody() tell a move made by code from one made by the simulation. Angles are degrees on the
 * object and radians in Box2D.
 */
#include "engine/rigidbody.h"

#include <box2d/box2d.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/collider.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::engine {
namespace {
constexpr float kRadToDeg = 180.f / 3.14159265358979f;

b2BodyType toB2(BodyType t) {
  switch (t) {
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Dynamic:
      return b2_dynamicBody;
  }
  return b2_dynamicBody;
}
}  // namespace

Rigidbody::Rigidbody(RigidbodyDef def) : def_(def) {}
Rigidbody::~Rigidbody() = default;

void Rigidbody::awake() {
  GameObject& o = gameObject();
  const Vec3 p = o.position();
  b2BodyDef bd;
  bd.type = toB2(def_.type);
  bd.position.Set(p.x, p.y);
  bd.angle = o.rotation() / kRadToDeg;
  bd.linearDamping = def_.linearDamping;
  bd.angularDamping = def_.angularDamping;
  bd.fixedRotation = def_.fixedRotation;
  bd.gravityScale = def_.gravityScale;
  bd.bullet = def_.bullet;
  // Bodies never sleep: a sleeping body's touches are not refreshed after a teleport.
  bd.allowSleep = false;
  bd.enabled = false;  // onEnable switches it on
  bd.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  body_ = world().physics().box2d().CreateBody(&bd);
  // The body was created at this pose, so the next syncToBody() pushes only if the object has
  // moved since.
  syncedPosition_ = {p.x, p.y};
  syncedRotation_ = o.rotation();
  reattachColliders();
}

// Rebuilds the colliders that belong to this body. Those that already have a fixture are included,
// because it may sit on a body made before this one existed.
void Rigidbody::reattachColliders() {
  for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
    if (c->attachedRigidbody() == this || c->fixture()) c->rebuild();
}

void Rigidbody::onEnable() {
  if (!body_) return;
  // Picks up moves made while disabled, so the body does not come on at its old place.
  syncToBody();
  body_->SetEnabled(true);
}

void Rigidbody::onDisable() {
  if (!body_) return;
  // Exits go out while the body is still enabled, as disabling it makes Box2D destroy its
  // contacts. The body check leaves out colliders attached to another rigidbody further down.
  for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
    if (c->fixture() && c->fixture()->GetBody() == body_) world().physics().endTouches(*c);
  body_->SetEnabled(false);
}

// The order matters: touches end first, then the shapes go, then the body. DestroyBody() frees any
// fixtures still on it, which would leave the colliders with dangling pointers.
void Rigidbody::onDestroy() {
  if (!body_) return;
  std::vector<Collider*> attached;
  for (Collider* c : gameObject().getComponentsInChildren<Collider>(true))
    if (c->fixture() && c->fixture()->GetBody() == body_) {
      world().physics().endTouches(*c);
      c->removeShape();
      attached.push_back(c);
    }
  world().physics().box2d().DestroyBody(body_);
  body_ = nullptr;
  // When only the rigidbody goes, its colliders carry on with bodies of their own.
  if (!gameObject().pendingDestroy())
    for (Collider* c : attached) c->rebuild();
}

// Compares with the last synced pose and not with the body's own. If x was synced at 2 and code
// sets 5, the body is moved to 5; differences up to 0.0001 units or 0.001 degrees are taken as
// rounding. Velocity is untouched by the move.
void Rigidbody::syncToBody() {
  if (!body_) return;
  const Vec3 p = gameObject().position();
  const float r = gameObject().rotation();
  if (std::abs(p.x - syncedPosition_.x) > 1e-4f || std::abs(p.y - syncedPosition_.y) > 1e-4f ||
      std::abs(r - syncedRotation_) > 1e-3f) {
    body_->SetTransform(b2Vec2(p.x, p.y), r / kRadToDeg);
    syncedPosition_ = {p.x, p.y};
    syncedRotation_ = r;
  }
}

void Rigidbody::syncFromBody() {
  if (!body_ || !body_->IsEnabled() || body_->GetType() == b2_staticBody) return;
  GameObject& o = gameObject();
  const b2Vec2 p = body_->GetPosition();
  // Box2D has no z, so the object keeps its own.
  o.setPosition({p.x, p.y, o.position().z});
  syncedPosition_ = {p.x, p.y};
  if (!body_->IsFixedRotation()) {
    o.setRotation(body_->GetAngle() * kRadToDeg);
    // Read back from the object because syncToBody() compares with that number; a difference would
    // look like a teleport.
    syncedRotation_ = o.rotation();
  }
}

BodyType Rigidbody::bodyType() const { return def_.type; }

void Rigidbody::setBodyType(BodyType type) {
  def_.type = type;
  if (!body_) return;
  // Box2D recomputes the mass from the shapes on a type change, so a configured mass has to be
  // applied again. setFixedRotation() does the same for this reason.
  body_->SetType(toB2(type));
  applyMass();
}

Vec2 Rigidbody::velocity() const {
  if (!body_) return {};
  const b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

// Velocity is not part of def_, so a call before the body exists has no effect.
void Rigidbody::setVelocity(Vec2 v) {
  if (body_) body_->SetLinearVelocity({v.x, v.y});
}

float Rigidbody::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : 0; }
void Rigidbody::setAngularVelocity(float d) {
  if (body_) body_->SetAngularVelocity(d / kRadToDeg);
}

float Rigidbody::gravityScale() const { return def_.gravityScale; }
void Rigidbody::setGravityScale(float s) {
  def_.gravityScale = s;
  if (body_) body_->SetGravityScale(s);
}

float Rigidbody::linearDamping() const { return def_.linearDamping; }
void Rigidbody::setLinearDamping(float d) {
  def_.linearDamping = d;
  if (body_) body_->SetLinearDamping(d);
}

float Rigidbody::angularDamping() const { return def_.angularDamping; }
void Rigidbody::setAngularDamping(float d) {
  def_.angularDamping = d;
  if (body_) body_->SetAngularDamping(d);
}

bool Rigidbody::fixedRotation() const { return def_.fixedRotation; }
void Rigidbody::setFixedRotation(bool fixed) {
  def_.fixedRotation = fixed;
  if (body_) body_->SetFixedRotation(fixed);
  applyMass();
}

float Rigidbody::mass() const { return body_ ? body_->GetMass() : def_.mass; }

void Rigidbody::setMass(float mass) {
  def_.mass = mass > 0 ? mass : 0;
  // Returns to the mass from density first. With 0 or a negative argument applyMass() then does
  // nothing and that mass stays.
  if (body_) body_->ResetMassData();
  applyMass();
}

// Replaces the computed mass by def_.mass and scales the rotational inertia with it: a computed
// mass of 2 with inertia 3 and a wanted mass of 4 gives inertia 6. A body that reports no inertia
// gets a tenth of the mass. The centre of mass is kept.
void Rigidbody::applyMass() {
  if (!body_ || def_.mass <= 0 || body_->GetType() != b2_dynamicBody) return;
  b2MassData md;
  body_->GetMassData(&md);
  const float ratio = md.mass > 0 ? def_.mass / md.mass : 1;
  md.I = md.I > 0 ? md.I * ratio : def_.mass * 0.1f;
  md.mass = def_.mass;
  body_->SetMassData(&md);
}

// Acts on the centre, so it adds no spin, and takes effect over the next step; an impulse changes
// the velocity at once.
void Rigidbody::addForce(Vec2 f) {
  if (body_) body_->ApplyForceToCenter({f.x, f.y}, true);
}
void Rigidbody::addImpulse(Vec2 i) {
  if (body_) body_->ApplyLinearImpulseToCenter({i.x, i.y}, true);
}

Vec2 Rigidbody::position() const {
  if (!body_) return gameObject().position().xy();
  const b2Vec2 p = body_->GetPosition();
  return {p.x, p.y};
}

void Rigidbody::describe(nlohmann::json& out) const {
  // Indexed by the enum value, so the order must match BodyType.
  static constexpr const char* kTypes[] = {"Static", "Kinematic", "Dynamic"};
  out["bodyType"] = kTypes[static_cast<int>(def_.type)];
  const Vec2 v = velocity();
  out["velocity"] = {v.x, v.y};
  out["gravityScale"] = def_.gravityScale;
  out["mass"] = mass();
}

}  // namespace kop::engine
