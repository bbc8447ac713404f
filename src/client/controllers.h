#pragma once
// The single instances of one client: the match controller, the menu controller, the profile cache...
// A controller registers itself when created; a second one of the same class is refused and removes
// itself. Lookups are per context, so several clients in one process each have their own.
//
//   struct GameManager : engine::Component {
//     void awake() override {
//       if (!ctx.controllers().registerInstance(this)) { destroySelf(); return; }
//     }
//     ~GameManager() { ctx.controllers().unregisterInstance(this); }
//   };
//   auto* gm = ctx.controllers().get<GameManager>();  // nullptr when there is none
#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace kop::client {

class Controllers {
 public:
  // Describes a controller's fields for snapshots; empty object when it has nothing to say.
  using Describer = std::function<nlohmann::json()>;

  template <class T>
  T* get() const {
    auto it = entries_.find(std::type_index(typeid(T)));
    return it == entries_.end() ? nullptr : static_cast<T*>(it->second.instance);
  }

  // Makes `self` the instance of T. False (and nothing changes) when another T is registered already.
  // `name` is the class name shown in snapshots; `describe` gives its fields there.
  template <class T>
  bool registerInstance(T* self, std::string name = {}, Describer describe = {}) {
    auto key = std::type_index(typeid(T));
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second.instance == self;
    if (name.empty()) name = typeid(T).name();
    entries_.emplace(key, Entry{self, std::move(name), std::move(describe), nextOrder_++, true});
    return true;
  }

  // The same for an interface one folder offers another (the avatar's view of the match): found by get<T>()
  // like any controller, but not listed in snapshots, whose controller keys stay the controllers' own.
  template <class T>
  bool registerUnlisted(T* self) {
    auto key = std::type_index(typeid(T));
    auto it = entries_.find(key);
    if (it != entries_.end()) return it->second.instance == self;
    entries_.emplace(key, Entry{self, typeid(T).name(), {}, nextOrder_++, false});
    return true;
  }

  // The same, with the snapshot fields from the controller's own `describe(nlohmann::json&)`.
  template <class T>
  bool registerDescribed(T* self, std::string name) {
    return registerInstance(self, std::move(name), [self] {
      nlohmann::json j;
      self->describe(j);
      return j;
    });
  }

  // Removes `self`; does nothing when another instance is the registered one (the refused newcomer).
  template <class T>
  void unregisterInstance(T* self) {
    auto it = entries_.find(std::type_index(typeid(T)));
    if (it != entries_.end() && it->second.instance == self) entries_.erase(it);
  }

  size_t size() const { return entries_.size(); }

  // Every live controller with its fields, in registration order: {"GameManager": {...}, ...}.
  nlohmann::json describeAll() const;

 private:
  struct Entry {
    void* instance;
    std::string name;
    Describer describe;
    long order;
    bool listed;
  };
  std::unordered_map<std::type_index, Entry> entries_;
  long nextOrder_ = 0;
};

// Registers on construction and unregisters on destruction; `ok()` tells whether this one won.
template <class T>
class ControllerRegistration {
 public:
  ControllerRegistration(Controllers& registry, T* self, std::string name = {}, Controllers::Describer d = {})
      : registry_(registry), self_(self), ok_(registry.registerInstance(self, std::move(name), std::move(d))) {}
  ~ControllerRegistration() {
    if (ok_) registry_.unregisterInstance(self_);
  }
  ControllerRegistration(const ControllerRegistration&) = delete;
  ControllerRegistration& operator=(const ControllerRegistration&) = delete;
  bool ok() const { return ok_; }

 private:
  Controllers& registry_;
  T* self_;
  bool ok_;
};

}  // namespace kop::client
