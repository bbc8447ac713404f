#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/handle.h"

namespace kop::engine {

class GameObject;
class World;
class Collider;
class Task;
class TaskHandle;
class TimerHandle;

// Base of every behaviour attached to a game object. Lifecycle, in the order the world calls it:
//   awake        once, inside addComponent
//   onEnable     after awake, and whenever the component becomes enabled in an active object
//   start        once, before the component's first update or fixed update
//   update / lateUpdate / fixedUpdate   while enabled in an active object (see World::frame for the order)
//   onTriggerEnter / onTriggerStay / onTriggerExit   trigger touches of the object's colliders
//   onCollisionEnter / onCollisionExit               solid contacts of the object's colliders
//   onDisable    when it stops being enabled in an active object (also before destruction)
//   onDestroy    once, when the object (or the component) is destroyed at the end of the frame
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  World& world() const;
  ObjectHandle handle() const;              // handle of the owning object
  std::uint64_t id() const { return id_; }  // unique in the world, never reused

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Name of the component type for snapshots, and its fields (default: nothing).
  virtual std::string_view typeName() const { return "Component"; }
  virtual void describe(nlohmann::json& out) const;

  // Lifecycle hooks.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedUpdate() {}
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerStay(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  virtual void onCollisionEnter(Collider& /*other*/) {}
  virtual void onCollisionExit(Collider& /*other*/) {}
  virtual void onDisable() {}
  virtual void onDestroy() {}

  // Timed work owned by this component. Destroying the component or its object cancels all of it;
  // deactivating the object stops the timed tasks (coroutines) but not the named invokes.
  TaskHandle startTask(Task task);
  void stopAllTasks();
  TimerHandle invoke(std::string name, double delaySeconds, std::function<void()> fn);
  TimerHandle invokeRepeating(std::string name, double delaySeconds, double intervalSeconds, std::function<void()> fn);
  void cancelInvoke(std::string_view name);
  void cancelInvoke();  // every named invoke of this component
  bool isInvoking(std::string_view name) const;

 private:
  friend class GameObject;
  friend class World;
  GameObject* object_ = nullptr;
  std::uint64_t id_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable delivered and not yet matched by onDisable
  bool destroyed_ = false;      // scheduled for removal
};

}  // namespace kop::engine
