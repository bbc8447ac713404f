/*
 * Wraps a Box2D world and turns its contacts into enter, stay and exit callbacks on components. A
 * step moves the bodies to where their objects are, simulates, copies the results back, then
 * compares the pairs now touching with the stored touches and reports the difference. Touches are
 * keyed by collider ids, not pointers, because callbacks may remove colliders while a step is
 * still delivering. Layers are named indexes with a symmetric ignore matrix that the contact
 * filter consults; the overlap queries select by layer mask instead.
 */
#include "engine/physics.h"

#include <box2d/box2d.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

#include "engine/collider.h"
#include "engine/game_object.h"
#include "engine/rigidbody.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

Collider* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

using PairKey = std::pair<std::uint64_t, std::uint64_t>;
// Orders the ids so that a pair has one key whichever fixture comes first: (7, 3) and (3, 7) both
// give {3, 7}.
PairKey makeKey(std::uint64_t a, std::uint64_t b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

enum class Touch { Enter, Stay, Exit };

}  // namespace

struct Physics::Impl : b2ContactFilter {
  explicit Impl(World& w) : world(w), b2(b2Vec2(0, 0)) {
    b2.SetContactFilter(this);
    names[0] = "Default";
    count = 1;
    b2BodyDef bd;
    marker = b2.CreateBody(&bd);
  }

  // Box2D looks for new pairs at the start of a step only after a fixture was created; a refilter alone
  // would leave a pair that was just un-ignored waiting one extra step. A throw-away fixture raises that flag.
  void findNewPairsNextStep() {
    b2CircleShape c;
    c.m_radius = 0.01f;
    b2FixtureDef fd;
    fd.shape = &c;
    fd.isSensor = true;
    fd.filter.maskBits = 0;
    marker->DestroyFixture(marker->CreateFixture(&fd));
  }

  // Box2D asks before creating a contact and again after Refilter().
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    Collider* ca = colliderOf(a);
    Collider* cb = colliderOf(b);
    // Fixtures without a collider are let through here; step leaves their contacts out of the
    // touches.
    if (!ca || !cb) return true;
    if (&ca->gameObject() == &cb->gameObject()) return false;
    return !ignores(ca->gameObject().layer(), cb->gameObject().layer());
  }

  // Reads bit b of row a. An index out of range counts as not ignored, which keeps the array
  // access in bounds.
  bool ignores(int a, int b) const {
    if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return false;
    return (ignore[a] >> b) & 1u;
  }

  // Tells a about b, then b about a. The first callback may unregister either collider, so both
  // ids are looked up again before the second.
  void deliver(PairKey key, bool trigger, Touch kind) {
    Collider* a = find(key.first);
    Collider* b = find(key.second);
    if (!a || !b) return;
    deliverTo(*a, *b, trigger, kind);
    if (find(key.first) && find(key.second)) deliverTo(*b, *a, trigger, kind);
  }

  // Reaches the collider's own object and, when its rigidbody sits on another one, that object
  // too, so a body hears of touches on colliders elsewhere in its hierarchy.
  void deliverTo(Collider& self, Collider& other, bool trigger, Touch kind) {
    GameObject* targets[2] = {&self.gameObject(), nullptr};
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != targets[0]) targets[1] = &rb->gameObject();
    for (GameObject* o : targets) {
      if (!o) continue;
      // Components added by a callback do not get this touch, as n is taken beforehand; the second
      // bound guards against a list that shrinks meanwhile.
      const std::size_t n = o->components().size();
      for (std::size_t i = 0; i < n && i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        try {
          if (trigger) {
            if (kind == Touch::Enter)
              c->onTriggerEnter(other);
            else if (kind == Touch::Stay)
              c->onTriggerStay(other);
            else
              c->onTriggerExit(other);
          } else {
            if (kind == Touch::Enter)
              c->onCollisionEnter(other);
            else if (kind == Touch::Exit)
              c->onCollisionExit(other);
          }
        } catch (const std::exception& e) {
          world.log().error("{}: touch callback of {} on '{}' threw: {}", world.name(), c->typeName(), o->name(),
                            e.what());
        }
      }
    }
  }

  Collider* find(std::uint64_t id) const {
    auto it = colliders.find(id);
    return it == colliders.end() ? nullptr : it->second;
  }

  World& world;
  b2World b2;
  std::array<std::string, kMaxLayers> names;
  int count = 0;
  std::array<std::uint32_t, kMaxLayers> ignore{};
  std::map<std::uint64_t, Collider*> colliders;
  std::map<PairKey, bool> touches;  // current touches -> is trigger
  b2Body* marker = nullptr;         // static body without colliders, see findNewPairsNextStep
};

Physics::Physics(World& world) : impl_(std::make_unique<Impl>(world)) {}
Physics::~Physics() = default;

b2World& Physics::box2d() { return impl_->b2; }

// Finds or registers: a new name takes the next free index, while an empty name or a full table
// gives -1.
int Physics::layer(std::string_view name) {
  if (int i = findLayer(name); i >= 0) return i;
  if (impl_->count >= kMaxLayers || name.empty()) return -1;
  impl_->names[impl_->count] = std::string(name);
  return impl_->count++;
}

int Physics::findLayer(std::string_view name) const {
  for (int i = 0; i < impl_->count; ++i)
    if (impl_->names[i] == name) return i;
  return -1;
}

const std::string& Physics::layerName(int index) const {
  static const std::string none;  // immutable
  return index >= 0 && index < impl_->count ? impl_->names[index] : none;
}

// Names not seen before are registered, and those that find no room are left out. Layers 0 and 3
// give 1 | 8 = 9.
std::uint32_t Physics::layerMask(std::initializer_list<std::string_view> names) {
  std::uint32_t mask = 0;
  for (auto n : names)
    if (int i = layer(n); i >= 0) mask |= 1u << i;
  return mask;
}

void Physics::setIgnoreLayerCollision(std::string_view a, std::string_view b, bool ignore) {
  const int ia = layer(a), ib = layer(b);
  if (ia < 0 || ib < 0) {
    impl_->world.log().error("{}: no room for layers '{}'/'{}'", impl_->world.name(), a, b);
    return;
  }
  setIgnoreLayerCollision(ia, ib, ignore);
}

void Physics::setIgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || b < 0 || a >= kMaxLayers || b >= kMaxLayers) return;
  if (impl_->ignores(a, b) == ignore) return;
  // Writes one direction; it is called both ways to keep the matrix symmetric. Ignoring 2 and 5
  // sets bit 5 in row 2 and bit 2 in row 5.
  auto set = [&](int x, int y) {
    if (ignore)
      impl_->ignore[x] |= 1u << y;
    else
      impl_->ignore[x] &= ~(1u << y);
  };
  set(a, b);
  set(b, a);
  refilterAll();
}

bool Physics::ignoresLayerCollision(int a, int b) const { return impl_->ignores(a, b); }

void Physics::setGravity(Vec2 g) { impl_->b2.SetGravity({g.x, g.y}); }
Vec2 Physics::gravity() const {
  const b2Vec2 g = impl_->b2.GetGravity();
  return {g.x, g.y};
}

void Physics::refilterAll() {
  // Existing contacts are checked again at the next step, so a new ignore also ends current touches.
  for (b2Body* b = impl_->b2.GetBodyList(); b; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
  impl_->findNewPairsNextStep();
}

void Physics::registerCollider(Collider& c) { impl_->colliders[c.id()] = &c; }

void Physics::unregisterCollider(Collider& c) {
  // Has to precede the erase: deliver finds both colliders by id and would otherwise drop the exit
  // callbacks.
  endTouches(c);
  impl_->colliders.erase(c.id());
}

Collider* Physics::colliderById(std::uint64_t id) const { return impl_->find(id); }

// Takes the pairs out of the map before any callback runs, so a callback may change the touches
// and a nested call cannot report the same exit twice.
void Physics::endTouches(const Collider& c) {
  std::vector<std::pair<PairKey, bool>> ended;
  for (auto it = impl_->touches.begin(); it != impl_->touches.end();) {
    if (it->first.first == c.id() || it->first.second == c.id()) {
      ended.push_back(*it);
      it = impl_->touches.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [key, trigger] : ended) impl_->deliver(key, trigger, Touch::Exit);
}

std::vector<Collider*> Physics::touching(const Collider& c) const {
  std::vector<Collider*> out;
  for (auto& [key, trigger] : impl_->touches) {
    const std::uint64_t other = key.first == c.id() ? key.second : key.second == c.id() ? key.first : 0;
    if (other)
      if (Collider* o = impl_->find(other)) out.push_back(o);
  }
  return out;
}

void Physics::step(float dt) {
  Impl& m = *impl_;
  // Code may have moved objects since the last step: their bodies follow (a teleport).
  std::vector<Rigidbody*> bodies;
  for (b2Body* b = m.b2.GetBodyList(); b; b = b->GetNext())
    if (auto* rb = reinterpret_cast<Rigidbody*>(b->GetUserData().pointer)) bodies.push_back(rb);
  for (Rigidbody* rb : bodies) rb->syncToBody();
  std::vector<Collider*> reshaped;
  for (auto& [id, c] : m.colliders) {
    c->syncStaticBody();
    if (c->poseChanged()) reshaped.push_back(c);
  }
  for (Collider* c : reshaped) c->rebuild();

  m.b2.Step(dt, 8, 3);

  // Done before the callbacks, so that they see the objects where the step left them.
  for (Rigidbody* rb : bodies) rb->syncFromBody();

  std::map<PairKey, bool> now;
  for (b2Contact* c = m.b2.GetContactList(); c; c = c->GetNext()) {
    // Box2D keeps a contact once the bounding boxes overlap; only shapes that really touch count.
    if (!c->IsTouching()) continue;
    Collider* a = colliderOf(c->GetFixtureA());
    Collider* b = colliderOf(c->GetFixtureB());
    if (!a || !b) continue;
    now[makeKey(a->id(), b->id())] = c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor();
  }

  // Stored touches {A, B} and current ones {B, C} give exit A, stay B and enter C.
  std::vector<std::pair<PairKey, bool>> exits, enters, stays;
  for (auto& t : m.touches) (now.count(t.first) ? stays : exits).push_back(t);
  for (auto& t : now)
    if (!m.touches.count(t.first)) enters.push_back(t);
  // Erased before the callbacks start, so touching() no longer lists ended pairs and endTouches
  // cannot send their exit again.
  for (auto& t : exits) m.touches.erase(t.first);

  for (auto& [key, trigger] : exits) m.deliver(key, trigger, Touch::Exit);
  for (auto& [key, trigger] : enters) {
    Collider* a = m.find(key.first);
    Collider* b = m.find(key.second);
    // A callback earlier in this step may have switched one of them off.
    if (!a || !b || !a->fixture() || !b->fixture()) continue;
    // Stored before delivery: if the callback unregisters a collider, endTouches finds the pair
    // and can end it.
    m.touches[key] = trigger;
    m.deliver(key, trigger, Touch::Enter);
  }
  // Solid pairs have no stay callback. The lookup skips pairs that an earlier callback has ended.
  for (auto& [key, trigger] : stays)
    if (trigger && m.touches.count(key)) m.deliver(key, trigger, Touch::Stay);
}

namespace {
// Collects the colliders behind the fixtures that Box2D reports for a box. The mask and the
// duplicate check come before the exact shape test, and a collider reported through several
// fixtures is listed once.
struct Query : b2QueryCallback {
  std::function<bool(b2Fixture*)> test;
  std::set<Collider*> seen;
  std::vector<Collider*> out;
  std::uint32_t mask;
  bool ReportFixture(b2Fixture* f) override {
    Collider* c = colliderOf(f);
    if (c && ((mask >> c->gameObject().layer()) & 1u) && !seen.count(c) && test(f)) {
      seen.insert(c);
      out.push_back(c);
    }
    return true;
  }
};
}  // namespace

std::vector<Collider*> Physics::overlapPoint(Vec2 point, std::uint32_t layerMask) const {
  Query q;
  q.mask = layerMask;
  const b2Vec2 p(point.x, point.y);
  q.test = [&](b2Fixture* f) { return f->TestPoint(p); };
  b2AABB box;
  // The box only picks candidates; TestPoint then decides for the exact point.
  box.lowerBound = p - b2Vec2(0.001f, 0.001f);
  box.upperBound = p + b2Vec2(0.001f, 0.001f);
  impl_->b2.QueryAABB(&q, box);
  return q.out;
}

std::vector<Collider*> Physics::overlapCircle(Vec2 centre, float radius, std::uint32_t layerMask) const {
  Query q;
  q.mask = layerMask;
  b2CircleShape circle;
  circle.m_radius = std::max(radius, 0.001f);
  b2Transform at;
  at.Set(b2Vec2(centre.x, centre.y), 0);
  q.test = [&](b2Fixture* f) {
    // A chain shape has one child per edge, so each has to be tested.
    for (int i = 0; i < f->GetShape()->GetChildCount(); ++i)
      if (b2TestOverlap(&circle, 0, f->GetShape(), i, at, f->GetBody()->GetTransform())) return true;
    return false;
  };
  b2AABB box;
  // The box only narrows the search: with radius 1 around the origin, a point at (0.9, 0.9) lies
  // inside it but about 1.27 away, and the overlap test rejects it.
  box.lowerBound = b2Vec2(centre.x - radius, centre.y - radius);
  box.upperBound = b2Vec2(centre.x + radius, centre.y + radius);
  impl_->b2.QueryAABB(&q, box);
  return q.out;
}

}  // namespace kop::engine
