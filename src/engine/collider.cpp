/*
 * Builds the Box2D fixture of a collider and keeps it in line with its object. rebuild() is the
 * centre: it drops the old fixture, chooses the rigidbody's body or a static body of its own,
 * computes the pose against that body and lets the subclass make the shape, which attachShape()
 * turns into a fixture. Enabling leads there, as do shape changes while a fixture exists.
 * Disabling removes the fixture but keeps the own body for reuse; destruction frees both.
 */
#include "engine/collider.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/rigidbody.h"
#include "engine/world.h"

namespace kop::engine {
namespace {
// Objects hold rotation in degrees and Box2D takes radians, so angles are divided by this on the
// way in.
constexpr float kRadToDeg = 180.f / 3.14159265358979f;
constexpr float kMinExtent = 0.005f;  // Box2D cannot build shapes without area

Vec2 rotate(Vec2 v, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

Collider::Collider(ColliderDef def) : def_(def) {}
Collider::~Collider() = default;

Rigidbody* Collider::attachedRigidbody() const {
  Rigidbody* rb = gameObject().getComponentInParent<Rigidbody>();
  // A rigidbody counts only once it has a Box2D body; until then the collider is treated as having
  // none.
  return rb && rb->body() ? rb : nullptr;
}

void Collider::awake() {
  world().physics().registerCollider(*this);
  registered_ = true;
}

void Collider::onEnable() { rebuild(); }

void Collider::onDisable() {
  world().physics().endTouches(*this);
  removeShape();
}

void Collider::onDestroy() {
  // Must precede DestroyBody, which also frees the body's fixtures and would leave fixture_
  // dangling.
  removeShape();
  if (ownBody_) {
    world().physics().box2d().DestroyBody(ownBody_);
    ownBody_ = nullptr;
  }
  if (registered_) world().physics().unregisterCollider(*this);
  registered_ = false;
}

void Collider::removeShape() {
  if (!fixture_) return;
  // Read the body now, since the fixture is gone after the next call.
  b2Body* body = fixture_->GetBody();
  body->DestroyFixture(fixture_);
  fixture_ = nullptr;
  // A rigidbody's mass has to be worked out again without this fixture. The own static body has no
  // Rigidbody behind it.
  if (body != ownBody_)
    if (auto* rb = reinterpret_cast<Rigidbody*>(body->GetUserData().pointer)) rb->applyMass();
}

Collider::Pose Collider::computePose(const Rigidbody* rb) const {
  const GameObject& o = gameObject();
  const Vec3 s = o.lossyScale();
  Pose p;
  p.scale = {std::abs(s.x), std::abs(s.y)};
  if (rb) {
    const GameObject& ro = rb->gameObject();
    const float bodyRot = ro.rotation() / kRadToDeg;
    const Vec3 worldCentre = o.transformPoint({def_.offset.x, def_.offset.y, 0});
    // Turning by -bodyRot gives the offset in the body's axes. For a body at (10, 0) turned 90
    // degrees and a centre at (10, 2), the difference (0, 2) becomes (2, 0).
    p.centre = rotate((worldCentre - ro.position()).xy(), -bodyRot);
    p.rotation = (o.rotation() - ro.rotation()) / kRadToDeg;
  } else {
    // The own body sits at the object; the shape keeps the (scaled, possibly mirrored) offset.
    p.centre = {def_.offset.x * s.x, def_.offset.y * s.y};
  }
  return p;
}

bool Collider::poseChanged() const {
  if (!fixture_) return false;
  // An own body means the shape was built without a rigidbody, so the pose is computed the same
  // way for a fair comparison with built_.
  const Pose p = computePose(ownBody_ ? nullptr : attachedRigidbody());
  auto differs = [](float a, float b) { return std::abs(a - b) > 1e-4f; };
  return differs(p.centre.x, built_.centre.x) || differs(p.centre.y, built_.centre.y) ||
         differs(p.scale.x, built_.scale.x) || differs(p.scale.y, built_.scale.y) ||
         differs(p.rotation, built_.rotation);
}

void Collider::rebuild() {
  // Touches carry on across a rebuild: the new shape's contact is found again in the next step.
  removeShape();
  // The old shape is already gone here, so an inactive collider ends up without a fixture.
  if (!isActiveAndEnabled()) return;
  GameObject& o = gameObject();
  Rigidbody* rb = attachedRigidbody();
  if (rb) {
    if (ownBody_) {
      world().physics().box2d().DestroyBody(ownBody_);
      ownBody_ = nullptr;
    }
  } else if (!ownBody_) {
    b2BodyDef bd;
    bd.type = b2_staticBody;
    const Vec3 p = o.position();
    bd.position.Set(p.x, p.y);
    bd.angle = o.rotation() / kRadToDeg;
    ownBody_ = world().physics().box2d().CreateBody(&bd);
    ownSyncedPosition_ = {p.x, p.y};
    ownSyncedRotation_ = o.rotation();
  }
  // Kept so that poseChanged() can tell when the fixture no longer matches the object.
  built_ = computePose(rb);
  makeShape(built_.centre, built_.scale, built_.rotation, rb ? *rb->body() : *ownBody_);
}

void Collider::syncStaticBody() {
  if (!ownBody_) return;
  const Vec3 p = gameObject().position();
  const float r = gameObject().rotation();
  // Small differences are ignored to spare needless SetTransform calls. The rotation tolerance is
  // in degrees.
  if (std::abs(p.x - ownSyncedPosition_.x) > 1e-4f || std::abs(p.y - ownSyncedPosition_.y) > 1e-4f ||
      std::abs(r - ownSyncedRotation_) > 1e-3f) {
    ownBody_->SetTransform(b2Vec2(p.x, p.y), r / kRadToDeg);
    ownSyncedPosition_ = {p.x, p.y};
    ownSyncedRotation_ = r;
  }
}

void Collider::attachShape(b2Body& body, const b2Shape& shape) {
  b2FixtureDef fd;
  // CreateFixture clones the shape, so callers may pass a local one.
  fd.shape = &shape;
  fd.density = def_.density;
  fd.friction = def_.friction;
  fd.restitution = def_.restitution;
  fd.isSensor = def_.isTrigger;
  // Leads from a fixture back to its collider, so the fixture must not outlive this object.
  fd.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  fixture_ = body.CreateFixture(&fd);
  if (&body != ownBody_)
    if (auto* rb = reinterpret_cast<Rigidbody*>(body.GetUserData().pointer)) rb->applyMass();
}

void Collider::setTrigger(bool trigger) {
  if (def_.isTrigger == trigger) return;
  def_.isTrigger = trigger;
  // A touch changes kind: end it, so the new kind starts afresh.
  world().physics().endTouches(*this);
  // Without a fixture the new value just waits in def_ for the next rebuild.
  if (fixture_) rebuild();
}

void Collider::setOffset(Vec2 offset) {
  def_.offset = offset;
  if (fixture_) rebuild();
}

void Collider::setFriction(float f) {
  def_.friction = f;
  if (fixture_) fixture_->SetFriction(f);
}

void Collider::setDensity(float d) {
  def_.density = d;
  if (fixture_) rebuild();
}

Vec2 Collider::worldCentre() const {
  if (fixture_) {
    const b2AABB box = fixture_->GetAABB(0);
    const b2Vec2 c = box.GetCenter();
    return {c.x, c.y};
  }
  return gameObject().transformPoint({def_.offset.x, def_.offset.y, 0}).xy();
}

void Collider::describeCommon(nlohmann::json& out) const {
  out["isTrigger"] = def_.isTrigger;
  out["offset"] = {def_.offset.x, def_.offset.y};
}

// ---- box

BoxCollider::BoxCollider(BoxColliderDef def) : Collider(def), size_(def.size) {}

void BoxCollider::setSize(Vec2 size) {
  size_ = size;
  if (fixture()) rebuild();
}

void BoxCollider::makeShape(Vec2 centre, Vec2 scale, float rotationRadians, b2Body& body) {
  b2PolygonShape shape;
  // SetAsBox takes half extents: a width of 2 at scale 3 gives hx = 3. A zero size still gets the
  // minimum extent.
  const float hx = std::max(kMinExtent, std::abs(size_.x * scale.x) / 2);
  const float hy = std::max(kMinExtent, std::abs(size_.y * scale.y) / 2);
  shape.SetAsBox(hx, hy, b2Vec2(centre.x, centre.y), rotationRadians);
  attachShape(body, shape);
}

void BoxCollider::describe(nlohmann::json& out) const {
  describeCommon(out);
  out["size"] = {size_.x, size_.y};
}

// ---- circle

CircleCollider::CircleCollider(CircleColliderDef def) : Collider(def), radius_(def.radius) {}

void CircleCollider::setRadius(float r) {
  radius_ = r;
  if (fixture()) rebuild();
}

void CircleCollider::makeShape(Vec2 centre, Vec2 scale, float, b2Body& body) {
  b2CircleShape shape;
  // A circle cannot stretch, so the larger scale wins: radius 0.5 at scale (2, 1) becomes 1.
  // Rotation is unused, as it would not change the shape.
  shape.m_radius = std::max(kMinExtent, std::abs(radius_) * std::max(scale.x, scale.y));
  shape.m_p.Set(centre.x, centre.y);
  attachShape(body, shape);
}

void CircleCollider::describe(nlohmann::json& out) const {
  describeCommon(out);
  out["radius"] = radius_;
}

}  // namespace kop::engine
