/*
 * Keeps game objects in a table of reusable slots and drives their components through each frame.
 * A handle pairs a slot index with a generation, so an old handle finds nothing once its slot has
 * been emptied. The destroy calls only mark and queue; destroyPending later runs the disable and
 * destroy hooks, cancels the work tied to the object and frees the slot. Exceptions from component
 * hooks are caught and logged, so one failing component does not stop the rest of the frame.
 */
#include "engine/world.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/camera.h"

namespace kop::engine {

// Members initialise in the order the class declares them, so the logger, clock and operations
// exist before the subsystems that receive them here.
World::World(WorldDef def)
    : def_(std::move(def)),
      log_(def_.logger ? def_.logger : spdlog::default_logger()),
      clock_(def_.fixedDeltaTime),
      scheduler_(clock_, log_),
      tweens_(clock_),
      physics_(std::make_unique<Physics>(*this)),
      ui_(ops_, log_),
      prefs_(def_.preferencesFile, log_),
      random_(def_.seed),
      scenes_(*this) {
  physics_->setGravity(def_.gravity);
  clock_.realtimeSinceStartup();  // anchors real time at the world's creation
  camera();
}

// Objects go first, so preferences changed by their onDestroy hooks are still part of the final
// save.
World::~World() {
  destroyEverything();
  if (Status s = prefs_.saveIfDirty(); !s)
    log_->error("{}: preferences not saved at shutdown: {}", def_.name, s.message);
}

void World::destroyEverything() {
  // Components see onDisable/onDestroy while every subsystem still exists.
  for (auto& slot : slots_)
    if (slot.object && !slot.object->parent()) destroy(*slot.object);
  destroyPending();
}

// The search includes inactive objects, so a switched-off "2DCam" is reused instead of duplicated.
// One already marked for destruction is not found, and a new one replaces it.
FollowCamera& World::camera() {
  if (FollowCamera* c = camera_.get()) return *c;
  GameObject* o = findIncludingInactive("2DCam");
  if (!o) {
    o = &create("2DCam");
    dontDestroyOnLoad(*o);
  }
  FollowCamera* c = o->getComponent<FollowCamera>();
  if (!c) c = &o->addComponent<FollowCamera>();
  camera_ = c;
  return *c;
}

GameObject& World::create(std::string name, GameObject* parent) {
  std::uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  // Taken only after the push_back above, which may move every slot.
  Slot& slot = slots_[index];
  slot.object.reset(new GameObject(*this, ObjectHandle{this, index, slot.generation}, std::move(name)));
  GameObject& o = *slot.object;
  if (parent) o.setParent(parent, false);
  return o;
}

// If slot 5 was handed out at generation 1 and then emptied, it is now at generation 2 and the old
// handle yields null, even with a new object in it. Objects waiting for destruction are still
// returned.
GameObject* World::get(ObjectHandle h) const {
  if (h.world != this || h.index >= slots_.size()) return nullptr;
  const Slot& s = slots_[h.index];
  return s.generation == h.generation ? s.object.get() : nullptr;
}

// Marks the whole subtree at once so searches and later phases skip it, but queues only the top
// object, because destroyNow recurses into children.
void World::destroy(GameObject& object) {
  if (object.pendingDestroy_) return;
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->pendingDestroy_ = true;
    for (GameObject* c : o->children_) stack.push_back(c);
  }
  // A handle rather than a pointer, so destroyPending can skip an entry whose object is already
  // gone.
  pendingDestroy_.push_back(object.handle());
}

void World::destroy(ObjectHandle handle) {
  if (GameObject* o = get(handle)) destroy(*o);
}

void World::dontDestroyOnLoad(GameObject& object) { object.root().persistent_ = true; }

void World::scheduleComponentDestroy(Component& c) {
  if (c.destroyed_) return;
  pendingComponentDestroy_.push_back(&c);
  // Marked at once so lookups stop finding it; hooks still run until the end of the frame.
  c.destroyed_ = true;
}

// Keeps onEnable and onDisable strictly alternating. The flag changes before the hook runs, so a
// nested call with the same state does nothing, and an onEnable that throws is still paired with a
// later onDisable.
void World::componentEnabledChanged(Component& c, bool nowActiveAndEnabled) {
  if (nowActiveAndEnabled && !c.enabledCalled_) {
    c.enabledCalled_ = true;
    try {
      c.onEnable();
    } catch (const std::exception& e) {
      log_->error("{}: {}.onEnable threw: {}", def_.name, c.typeName(), e.what());
    }
  } else if (!nowActiveAndEnabled && c.enabledCalled_) {
    c.enabledCalled_ = false;
    try {
      c.onDisable();
    } catch (const std::exception& e) {
      log_->error("{}: {}.onDisable threw: {}", def_.name, c.typeName(), e.what());
    }
  }
}

namespace {
// A name with a slash is treated only as a path: "A/B/C" looks for "B/C" under each root called
// "A", so several roots may share a name. A plain name matches at any depth.
GameObject* findFrom(const std::vector<GameObject*>& roots, std::string_view nameOrPath, bool includeInactive,
                     const std::function<void(const std::function<void(GameObject&)>&)>& each) {
  if (nameOrPath.find('/') != std::string_view::npos) {
    const auto slash = nameOrPath.find('/');
    const std::string_view first = nameOrPath.substr(0, slash);
    for (GameObject* r : roots) {
      if (r->name() != first || r->pendingDestroy()) continue;
      GameObject* o = r->find(nameOrPath.substr(slash + 1));
      if (o && (includeInactive || o->activeInHierarchy())) return o;
    }
    return nullptr;
  }
  GameObject* found = nullptr;
  // The walk cannot stop early, so the !found test keeps the first match in slot order. Slots are
  // reused, so that is not necessarily the oldest object.
  each([&](GameObject& o) {
    if (!found && o.name() == nameOrPath && !o.pendingDestroy() && (includeInactive || o.activeInHierarchy()))
      found = &o;
  });
  return found;
}
}  // namespace

GameObject* World::find(std::string_view nameOrPath) const {
  return findFrom(roots(), nameOrPath, false, [this](auto& fn) { forEachObject(fn); });
}

GameObject* World::findIncludingInactive(std::string_view nameOrPath) const {
  return findFrom(roots(), nameOrPath, true, [this](auto& fn) { forEachObject(fn); });
}

std::vector<GameObject*> World::findAllByTag(std::string_view tag, bool includeInactive) const {
  std::vector<GameObject*> out;
  forEachObject([&](GameObject& o) {
    if (o.tag() == tag && !o.pendingDestroy() && (includeInactive || o.activeInHierarchy())) out.push_back(&o);
  });
  return out;
}

std::vector<GameObject*> World::roots() const {
  std::vector<GameObject*> out;
  forEachObject([&](GameObject& o) {
    if (!o.parent()) out.push_back(&o);
  });
  return out;
}

std::size_t World::objectCount() const {
  std::size_t n = 0;
  for (auto& s : slots_) n += s.object ? 1 : 0;
  return n;
}

// The count is fixed on entry: objects that fn creates in appended slots are not visited, though
// one placed in a reused slot further on can be.
void World::forEachObject(const std::function<void(GameObject&)>& fn) const {
  const std::size_t count = slots_.size();
  for (std::size_t i = 0; i < count && i < slots_.size(); ++i)
    if (GameObject* o = slots_[i].object.get()) fn(*o);
}

Status World::loadUiScreen(std::string_view screen, std::string_view parentPath) {
  return ui_.loadLayoutFile(contentPath("ui/" + std::string(screen) + ".json").string(), parentPath);
}

World::HookId World::addPostFrameHook(int order, std::function<void(World&)> fn) {
  hooks_.push_back({++hookIds_, order, std::move(fn)});
  // The stable sort keeps hooks of equal order in the sequence they were added.
  std::stable_sort(hooks_.begin(), hooks_.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
  return hookIds_;
}

void World::removePostFrameHook(HookId id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

// Works by index with counts taken up front, because a start may create objects or add components
// and so reallocate either vector. Late additions in appended positions wait for the next call.
void World::runStarts() {
  const std::size_t count = slots_.size();
  for (std::size_t i = 0; i < count; ++i) {
    GameObject* o = slots_[i].object.get();
    if (!o || o->pendingDestroy_) continue;
    const std::size_t n = o->components_.size();
    for (std::size_t j = 0; j < n; ++j) {
      Component* c = o->components_[j].get();
      if (c->started_ || !c->isActiveAndEnabled()) continue;
      // Set before the call, so a start that throws is not retried and the component still
      // receives its updates.
      c->started_ = true;
      try {
        c->start();
      } catch (const std::exception& e) {
        log_->error("{}: {}.start on '{}' threw: {}", def_.name, c->typeName(), o->name(), e.what());
      }
      if (!slots_[i].object) break;
    }
  }
}

// Skips components that have not started. One added during update therefore misses that frame's
// lateUpdate.
void World::runPhase(void (Component::*hook)()) {
  const std::size_t count = slots_.size();
  for (std::size_t i = 0; i < count; ++i) {
    GameObject* o = slots_[i].object.get();
    if (!o || o->pendingDestroy_) continue;
    const std::size_t n = o->components_.size();
    for (std::size_t j = 0; j < n; ++j) {
      Component* c = o->components_[j].get();
      if (!c->started_ || !c->isActiveAndEnabled()) continue;
      try {
        (c->*hook)();
      } catch (const std::exception& e) {
        log_->error("{}: {} on '{}' threw: {}", def_.name, c->typeName(), o->name(), e.what());
      }
    }
  }
}

void World::fixedStep() {
  // Repeated here so objects spawned since the last starts take part in this step.
  runStarts();
  runPhase(&Component::fixedUpdate);
  physics_->step(clock_.fixedDeltaTime());
  clock_.advanceFixed();
}

void World::frame(float dt) {
  // An infinite delta would keep the fixed-step loop from ever draining, and NaN would spoil the
  // accumulator for later frames.
  if (!std::isfinite(dt) || dt < 0) {
    log_->warn("{}: frame with a bad delta {}, using 0", def_.name, dt);
    dt = 0;
  }
  inFrame_ = true;
  clock_.beginFrame(dt);
  input_.latch();

  runStarts();
  runPhase(&Component::update);

  scheduler_.tick();
  tweens_.tick();

  runPhase(&Component::lateUpdate);
  // Reads the cached reference instead of calling camera(), so a destroyed camera is not recreated
  // here.
  if (FollowCamera* cam = camera_.get(); cam && cam->isActiveAndEnabled()) cam->step(dt);

  // The remainder carries over: with a 0.02 step, a 0.05 frame runs two steps and leaves 0.01 for
  // the next.
  accumulator_ += dt;
  const double fixed = clock_.fixedDeltaTime();
  int steps = 0;
  // A small tolerance so that, e.g., 50 frames of 0.02 s give exactly 50 steps despite rounding.
  while (accumulator_ + 1e-7 >= fixed) {
    fixedStep();
    accumulator_ -= fixed;
    if (def_.maxFixedStepsPerFrame > 0 && ++steps >= def_.maxFixedStepsPerFrame) {
      // Drops the backlog at the cap. With a cap of 3 and a 0.02 step, a 0.1 frame runs three
      // steps and discards the remaining 0.04.
      accumulator_ = 0;
      break;
    }
  }
  // The tolerance can let a step run slightly early and leave a tiny negative remainder.
  if (accumulator_ < 0) accumulator_ = 0;

  // Because of the copy, a hook removed by an earlier one still runs this frame, and an added one
  // waits for the next.
  const auto hooks = hooks_;  // hooks may add or remove hooks
  for (const Hook& h : hooks) {
    try {
      h.fn(*this);
    } catch (const std::exception& e) {
      log_->error("{}: post-frame hook threw: {}", def_.name, e.what());
    }
  }

  destroyPending();
  scenes_.applyPending();
  // Comes last so that changes made by destruction hooks or the scene load are saved in this
  // frame.
  if (Status s = prefs_.saveIfDirty(); !s) log_->error("{}: preferences not saved: {}", def_.name, s.message);
  inFrame_ = false;
}

void World::destroyPending() {
  // Destruction hooks may destroy more; keep going until nothing is left.
  while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
    // Moved to a local list so hooks can queue more without disturbing this loop.
    auto components = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (Component* c : components) {
      GameObject* o = c->object_;
      if (!o || o->pendingDestroy_) continue;  // goes with its object
      componentEnabledChanged(*c, false);
      try {
        c->onDestroy();
      } catch (const std::exception& e) {
        log_->error("{}: {}.onDestroy threw: {}", def_.name, c->typeName(), e.what());
      }
      scheduler_.cancelAll({o->handle(), c->id_});
      // Frees the component, so its hooks and the task cancellation must come before this.
      std::erase_if(o->components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    auto objects = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (ObjectHandle h : objects)
      if (GameObject* o = get(h)) destroyNow(*o);
  }
}

void World::destroyNow(GameObject& o) {
  // A copy, because each child erases itself from its parent's list as it goes.
  const auto children = o.children_;
  for (GameObject* c : children) destroyNow(*c);
  // A separate pass, so every component is disabled before any onDestroy runs.
  if (o.activeInHierarchy())
    for (auto& c : o.components_) componentEnabledChanged(*c, false);
  for (auto& c : o.components_) {
    c->destroyed_ = true;
    if (!c->awoken_) continue;
    try {
      c->onDestroy();
    } catch (const std::exception& e) {
      log_->error("{}: {}.onDestroy on '{}' threw: {}", def_.name, c->typeName(), o.name(), e.what());
    }
  }
  const ObjectHandle h = o.handle();
  scheduler_.cancelAll({h, 0});
  tweens_.cancelAll(h);
  ops_.removeOwner(h);
  if (o.parent_) std::erase(o.parent_->children_, &o);
  o.parent_ = nullptr;
  Slot& slot = slots_[h.index];
  // The slot is emptied and its generation raised before the object is freed, so lookups made
  // during its destructor already find nothing.
  auto dying = std::move(slot.object);
  ++slot.generation;
  freeSlots_.push_back(h.index);
  dying.reset();
}

void World::destroyAllForSceneLoad() {
  // roots() returns its own list. Only the root's persistent flag is read, so children share its
  // fate.
  for (GameObject* r : roots())
    if (!r->persistent_) destroy(*r);
  destroyPending();
  ui_.removeSceneRoots();
}

nlohmann::json World::snapshot() const {
  std::function<nlohmann::json(const GameObject&)> describe = [&](const GameObject& o) {
    nlohmann::json j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["layer"] = o.layerName();
    j["active"] = o.activeSelf();
    const Vec3 p = o.position();
    j["position"] = {p.x, p.y, p.z};
    j["rotation"] = o.rotation();
    const Vec3 s = o.localScale();
    j["scale"] = {s.x, s.y, s.z};
    auto& comps = j["components"] = nlohmann::json::array();
    for (auto& c : o.components()) {
      nlohmann::json cj = nlohmann::json::object();
      c->describe(cj);
      // Written after describe, so a component cannot override its type or enabled entry.
      cj["type"] = std::string(c->typeName());
      cj["enabled"] = c->enabled();
      comps.push_back(std::move(cj));
    }
    auto& kids = j["children"] = nlohmann::json::array();
    for (GameObject* c : o.children()) kids.push_back(describe(*c));
    return j;
  };
  nlohmann::json out;
  out["scene"] = scenes_.active();
  out["time"] = clock_.time();
  out["frame"] = clock_.frameCount();
  auto& objs = out["objects"] = nlohmann::json::array();
  for (GameObject* r : roots()) objs.push_back(describe(*r));
  out["ui"] = ui_.snapshot();
  return out;
}

}  // namespace kop::engine
