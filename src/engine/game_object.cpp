/*
 * Implements scene nodes: the tree of parents and children, the active flag, the transform and the
 * attached components. Only local transforms are stored; world values are composed through the
 * parent chain on each call, so moving a parent needs no update of its descendants. Changing the
 * active flag or the parent ends in propagateActive, which passes the change on to the components
 * only when the effective state has flipped.
 */
#include "engine/game_object.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "engine/collider.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.f;

// Positive degrees turn counter-clockwise and z is kept: (1, 0) at 90 becomes (0, 1). The early
// return spares unrotated points any rounding.
Vec3 rotateZ(Vec3 v, float degrees) {
  if (degrees == 0) return v;
  const float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// An axis scaled to 0 cannot be inverted; it gives 0 here rather than an infinity or NaN.
float safeDiv(float a, float b) { return b == 0 ? 0 : a / b; }

}  // namespace

GameObject* ObjectHandle::get() const { return world ? world->get(*this) : nullptr; }

GameObject::GameObject(World& world, ObjectHandle handle, std::string name)
    : world_(&world), handle_(handle), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::setLayer(int layer) {
  if (layer < 0 || layer >= kMaxLayers || layer == layer_) return;
  layer_ = layer;
  world_->physics().refilterAll();
}

void GameObject::setLayer(std::string_view layerName) {
  const int index = world_->physics().layer(layerName);
  if (index < 0) {
    world_->log().error("{}: no room for layer '{}' on '{}'", world_->name(), layerName, name_);
    return;
  }
  setLayer(index);
}

const std::string& GameObject::layerName() const { return world_->physics().layerName(layer_); }

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  // Taken before the flag changes, because propagateActive compares it with the state afterwards.
  const bool was = activeInHierarchy();
  activeSelf_ = active;
  propagateActive(was);
}

namespace {
// Walks the part of the tree whose effective state has flipped. A descendant with its own flag off
// was inactive before and stays so, hence its branch is cut; the root is exempt because its own
// flag may be the one just cleared.
void applyActivity(GameObject& o, bool now, bool isRoot) {
  if (!isRoot && !o.activeSelf()) return;  // stays inactive either way
  World& w = o.world();
  for (std::size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    w.componentEnabledChanged(*c, now && c->enabled());
  }
  if (!now) w.scheduler().stopTasks({o.handle(), 0});
  const auto children = o.children();  // a copy: hooks may re-parent
  for (GameObject* child : children) applyActivity(*child, now, false);
}
}  // namespace

void GameObject::propagateActive(bool wasActive) {
  const bool now = activeInHierarchy();
  if (now != wasActive) applyActivity(*this, now, true);
}

GameObject& GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return *o;
}

bool GameObject::isDescendantOf(const GameObject& other) const {
  for (const GameObject* o = parent_; o; o = o->parent_)
    if (o == &other) return true;
  return false;
}

void GameObject::setParent(GameObject* parent, bool keepWorldPosition) {
  if (parent == parent_) return;
  if (parent && (parent == this || parent->isDescendantOf(*this) || parent->world_ != world_)) {
    world_->log().error("{}: cannot make '{}' a child of '{}'", world_->name(), name_, parent->name_);
    return;
  }
  // World values are read through the old parent chain, so this has to happen before the links
  // change.
  const Vec3 pos = position();
  const float rot = rotation();
  const Vec3 scale = lossyScale();
  const bool was = activeInHierarchy();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorldPosition) {
    // Expresses the saved world values in the new parent's space: world rotation 90 under a parent
    // at 30 becomes local 60, and world scale 2 under a parent scaled 4 becomes 0.5.
    transform_.localPosition = parent_ ? parent_->inverseTransformPoint(pos) : pos;
    transform_.localRotation = parent_ ? rot - parent_->rotation() : rot;
    if (parent_) {
      const Vec3 ps = parent_->lossyScale();
      transform_.localScale = {safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)};
    } else {
      transform_.localScale = scale;
    }
  }
  propagateActive(was);
  // Colliders below may now belong to another rigidbody.
  for (Collider* c : getComponentsInChildren<Collider>(true))
    if (c->fixture()) c->rebuild();
}

std::size_t GameObject::siblingIndex() const {
  if (!parent_) return 0;
  for (std::size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i] == this) return i;
  return 0;
}

GameObject* GameObject::findChild(std::string_view name) const {
  for (GameObject* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

// Follows the first child that matches each part, without backtracking: with two children named A,
// only the first is searched for A/B. Empty parts are skipped, so A//B/ equals A/B, and a path
// without names gives nullptr, not this object.
GameObject* GameObject::find(std::string_view path) const {
  const GameObject* o = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty()) {
      o = o->findChild(part);
      if (!o) return nullptr;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return o == this ? nullptr : const_cast<GameObject*>(o);
}

void GameObject::setLocalPosition(Vec3 p) {
  transform_.localPosition = p;
  markMoved();
}
void GameObject::setLocalRotation(float degrees) {
  transform_.localRotation = degrees;
  markMoved();
}
void GameObject::setLocalScale(Vec3 s) { transform_.localScale = s; }

// Scales, rotates, then translates, and hands the result to the parent. With position (10, 0),
// rotation 90 and scale 2, the point (1, 0) becomes (2, 0), then (0, 2), then (10, 2).
Vec3 GameObject::transformPoint(Vec3 p) const {
  const Vec3 s = transform_.localScale;
  const Vec3 q = transform_.localPosition + rotateZ({p.x * s.x, p.y * s.y, p.z * s.z}, transform_.localRotation);
  return parent_ ? parent_->transformPoint(q) : q;
}

// Undoes the outermost ancestor first and each step in reverse order: (10, 2) goes back through
// (0, 2) and (2, 0) to (1, 0).
Vec3 GameObject::inverseTransformPoint(Vec3 w) const {
  const Vec3 q = parent_ ? parent_->inverseTransformPoint(w) : w;
  const Vec3 r = rotateZ(q - transform_.localPosition, -transform_.localRotation);
  const Vec3 s = transform_.localScale;
  return {safeDiv(r.x, s.x), safeDiv(r.y, s.y), safeDiv(r.z, s.z)};
}

Vec3 GameObject::position() const {
  return parent_ ? parent_->transformPoint(transform_.localPosition) : transform_.localPosition;
}

void GameObject::setPosition(Vec3 p) {
  transform_.localPosition = parent_ ? parent_->inverseTransformPoint(p) : p;
  markMoved();
}

float GameObject::rotation() const {
  float r = 0;
  for (const GameObject* o = this; o; o = o->parent_) r += o->transform_.localRotation;
  return r;
}

void GameObject::setRotation(float degrees) {
  transform_.localRotation = parent_ ? degrees - parent_->rotation() : degrees;
  markMoved();
}

Vec3 GameObject::lossyScale() const {
  Vec3 s{1, 1, 1};
  for (const GameObject* o = this; o; o = o->parent_) {
    const Vec3 l = o->transform_.localScale;
    s = {s.x * l.x, s.y * l.y, s.z * l.z};
  }
  return s;
}

// Bodies notice moves by comparing positions at the next fixed step; nothing to record here yet.
void GameObject::markMoved() {}

void GameObject::attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  // Owner, id and list entry are all in place before awake runs, so awake can use gameObject() and
  // look up sibling components.
  c->object_ = this;
  c->id_ = world_->nextComponentId();
  components_.push_back(std::move(component));
  c->awoken_ = true;
  try {
    c->awake();
  } catch (const std::exception& e) {
    world_->log().error("{}: {}.awake on '{}' threw: {}", world_->name(), c->typeName(), name_, e.what());
  }
  // awake may have deactivated the object or disabled the component, so the conditions are read
  // only now. A component whose awake threw stays attached and is enabled like the others.
  if (!pendingDestroy_ && activeInHierarchy() && c->enabled_) world_->componentEnabledChanged(*c, true);
}

// ComponentRef checks this before handing out its raw pointer; as ids are never reused, a newer
// component at the same address does not match.
bool GameObject::hasComponentId(std::uint64_t id) const {
  for (auto& c : components_)
    if (c->id_ == id) return true;
  return false;
}

void GameObject::destroyComponent(Component& component) {
  if (component.object_ != this || component.destroyed_) return;
  world_->scheduleComponentDestroy(component);
}

}  // namespace kop::engine
