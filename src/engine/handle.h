#pragma once
#include <cstdint>

namespace kop::engine {

class World;
class GameObject;

// A weak reference to a game object: a slot index plus the slot's generation. It reads as empty (get() ==
// nullptr) once the object has been destroyed, even when the slot is reused by a newer object. Safe to keep
// in timed tasks, delayed calls, listeners and remote-call targets that may outlive the object.
struct ObjectHandle {
  World* world = nullptr;
  std::uint32_t index = 0;
  std::uint32_t generation = 0;

  GameObject* get() const;
  bool alive() const { return get() != nullptr; }
  explicit operator bool() const { return alive(); }
  GameObject* operator->() const { return get(); }
  bool operator==(const ObjectHandle&) const = default;
  // True for a handle that never named an object (as opposed to one whose object is gone).
  bool isNull() const { return world == nullptr; }
};

}  // namespace kop::engine
