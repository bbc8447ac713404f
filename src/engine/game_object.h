#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::engine {

// Position, rotation (degrees about z) and scale relative to the parent. World values compose the parent
// chain: worldPos = parentPos + rotate(parentRot, parentScale * localPos), rotation adds, scale multiplies.
struct Transform {
  Vec3 localPosition;
  float localRotation = 0;
  Vec3 localScale{1, 1, 1};
};

// A node of the scene: name, tag, physics layer, active flag, transform, parent and ordered children, and
// components. Created and destroyed only through the World; refer to it across frames with handle().
class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  World& world() const { return *world_; }
  ObjectHandle handle() const { return handle_; }

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  // Physics layer index (0 = "Default"). Changing it re-filters the object's existing contacts.
  int layer() const { return layer_; }
  void setLayer(int layer);
  void setLayer(std::string_view layerName);  // registers the name if it is new
  const std::string& layerName() const;

  // activeSelf is this object's own flag; activeInHierarchy also needs every ancestor active.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);

  bool pendingDestroy() const { return pendingDestroy_; }
  bool dontDestroyOnLoad() const { return persistent_; }

  // Hierarchy.
  GameObject* parent() const { return parent_; }
  GameObject& root();
  // Re-parents this object (nullptr = root). With keepWorldPosition the world transform is preserved.
  void setParent(GameObject* parent, bool keepWorldPosition = true);
  std::size_t childCount() const { return children_.size(); }
  GameObject* child(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
  const std::vector<GameObject*>& children() const { return children_; }
  std::size_t siblingIndex() const;
  // Descendant by path of names relative to this object: "A/B/C". Inactive objects are found too.
  GameObject* find(std::string_view path) const;
  // Direct child by name.
  GameObject* findChild(std::string_view name) const;
  bool isDescendantOf(const GameObject& other) const;

  // Transform, local.
  const Transform& transform() const { return transform_; }
  Vec3 localPosition() const { return transform_.localPosition; }
  void setLocalPosition(Vec3 p);
  float localRotation() const { return transform_.localRotation; }
  void setLocalRotation(float degrees);
  Vec3 localScale() const { return transform_.localScale; }
  void setLocalScale(Vec3 s);
  // Transform, world. Setting the position of an object with a body teleports the body.
  Vec3 position() const;
  void setPosition(Vec3 p);
  float rotation() const;
  void setRotation(float degrees);
  Vec3 lossyScale() const;
  Vec3 transformPoint(Vec3 local) const;         // local point -> world
  Vec3 inverseTransformPoint(Vec3 world) const;  // world point -> local

  // Components. addComponent runs awake (and onEnable when active) before it returns.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    attach(std::move(owned));
    return ref;
  }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first; inactive descendants only when asked.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (auto* c : children_)
      if (auto* t = c->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  // This object first, then its ancestors.
  template <class T>
  T* getComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent_)
      if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  bool hasComponentId(std::uint64_t id) const;
  // Removes one component at the end of the frame (onDisable, onDestroy first).
  void destroyComponent(Component& component);

 private:
  friend class World;
  friend class Component;
  GameObject(World& world, ObjectHandle handle, std::string name);
  void attach(std::unique_ptr<Component> component);
  void propagateActive(bool wasActive);
  void markMoved();
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (auto* c : children_) c->collectInChildren<T>(out, includeInactive);
  }

  World* world_;
  ObjectHandle handle_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool pendingDestroy_ = false;
  bool persistent_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

// A weak reference to a component: empty once the component or its object is gone.
template <class T>
class ComponentRef {
 public:
  ComponentRef() = default;
  ComponentRef(T* component)  // NOLINT: implicit on purpose, like a pointer
      : owner_(component ? component->handle() : ObjectHandle{}),
        id_(component ? component->id() : 0),
        ptr_(component) {}
  T* get() const {
    GameObject* o = owner_.get();
    return o && o->hasComponentId(id_) ? ptr_ : nullptr;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectHandle owner() const { return owner_; }

 private:
  ObjectHandle owner_;
  std::uint64_t id_ = 0;
  T* ptr_ = nullptr;
};

}  // namespace kop::engine
