#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vec.h"
#include "engine/camera.h"
#include "engine/clock.h"
#include "engine/game_object.h"
#include "engine/handle.h"
#include "engine/input.h"
#include "engine/operations.h"
#include "engine/physics.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/scenes.h"
#include "engine/scheduler.h"
#include "engine/tween.h"
#include "engine/ui_tree.h"

namespace spdlog {
class logger;
}

namespace kop::engine {

struct WorldDef {
  std::filesystem::path contentDir;       // root of the game's data (maps/, ui/, art/...)
  std::filesystem::path preferencesFile;  // empty: preferences in memory only
  std::uint64_t seed = 0;
  double fixedDeltaTime = 1.0 / 50.0;
  int maxFixedStepsPerFrame = 0;  // 0: as many as the accumulated time asks
  Vec2 gravity{0, 0};
  std::shared_ptr<spdlog::logger> logger;  // default: spdlog's default logger
  std::string name = "world";              // shows up in log lines
};

// Everything one client owns: objects, scenes, scheduler, physics, input, UI, preferences, random source,
// clock, follow camera and named operations. Never shared between clients; several live in one process.
//
// frame(dt) runs, in this order:
//   1. clock advance and input latch
//   2. start (components not started yet), then update
//   3. timed tasks resume, delayed and repeating calls, tweens
//   4. late update, then the follow camera
//   5. fixed steps, as many as the accumulated time asks: start, fixedUpdate, physics step, touch callbacks
//   6. post-frame hooks, in ascending order (network send/receive, drawing...)
//   7. deferred destruction, then a pending scene load, then preferences saved if changed
class World {
 public:
  explicit World(WorldDef def = {});
  ~World();
  // Destroys every object now (their components' onDisable/onDestroy run); the destructor does it too. An
  // owner whose components reach back to it through its own accessors calls this first, while they still work.
  void destroyEverything();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void frame(float dt);

  // --- objects
  GameObject& create(std::string name, GameObject* parent = nullptr);
  // Destroys the object and its children at the end of the frame.
  void destroy(GameObject& object);
  void destroy(ObjectHandle handle);
  void dontDestroyOnLoad(GameObject& object);  // applies to the object's root
  GameObject* get(ObjectHandle h) const;
  // First active object with that name (Unity-style Find): a plain name or a path "A/B/C" from a root.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findIncludingInactive(std::string_view nameOrPath) const;
  std::vector<GameObject*> findAllByTag(std::string_view tag, bool includeInactive = false) const;
  std::vector<GameObject*> roots() const;
  std::size_t objectCount() const;  // live objects, pending destruction included
  template <class T>
  std::vector<T*> findComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    forEachObject([&](GameObject& o) {
      if (includeInactive || o.activeInHierarchy())
        for (auto* c : o.getComponents<T>()) out.push_back(c);
    });
    return out;
  }
  template <class T>
  T* findComponent(bool includeInactive = false) const {
    auto all = findComponents<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  void forEachObject(const std::function<void(GameObject&)>& fn) const;

  // --- subsystems
  FrameClock& clock() { return clock_; }
  const FrameClock& clock() const { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Tweens& tweens() { return tweens_; }
  Physics& physics() { return *physics_; }
  Input& input() { return input_; }
  UiTree& ui() { return ui_; }
  Operations& ops() { return ops_; }
  Preferences& prefs() { return prefs_; }
  Random& random() { return random_; }
  Scenes& scenes() { return scenes_; }
  FollowCamera& camera();  // the component on "2DCam" (made again if someone destroyed it)
  const std::filesystem::path& contentDir() const { return def_.contentDir; }
  std::filesystem::path contentPath(std::string_view relative) const { return def_.contentDir / relative; }
  spdlog::logger& log() const { return *log_; }
  const std::shared_ptr<spdlog::logger>& logger() const { return log_; }
  const std::string& name() const { return def_.name; }

  // Builds the UI layout <content>/ui/<screen>.json under parentPath (empty: as new roots).
  Status loadUiScreen(std::string_view screen, std::string_view parentPath = {});

  // --- post-frame hooks (step 6 of frame). Lower order runs first.
  using HookId = std::uint64_t;
  HookId addPostFrameHook(int order, std::function<void(World&)> fn);
  void removePostFrameHook(HookId id);

  // A JSON picture of the scene: every root with its children, components (typeName + describe).
  nlohmann::json snapshot() const;

  // Used by GameObject and components.
  std::uint64_t nextComponentId() { return ++componentIds_; }
  void componentEnabledChanged(Component& c, bool nowActiveAndEnabled);
  void scheduleComponentDestroy(Component& c);
  bool inFrame() const { return inFrame_; }

 private:
  friend class Scenes;
  // Destroys every object not marked "don't destroy on load", and the scene's UI roots, now (scene loads
  // only: it runs at the end of the frame, when nothing is iterating the objects).
  void destroyAllForSceneLoad();
  struct Slot {
    std::unique_ptr<GameObject> object;
    std::uint32_t generation = 1;
  };
  void runStarts();
  void runPhase(void (Component::*hook)());
  void fixedStep();
  void destroyPending();
  void destroyNow(GameObject& o);

  WorldDef def_;
  std::shared_ptr<spdlog::logger> log_;
  FrameClock clock_;
  Scheduler scheduler_;
  Tweens tweens_;
  std::unique_ptr<Physics> physics_;
  Input input_;
  Operations ops_;
  UiTree ui_;
  Preferences prefs_;
  Random random_;
  Scenes scenes_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::vector<ObjectHandle> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  ComponentRef<FollowCamera> camera_;
  struct Hook {
    HookId id;
    int order;
    std::function<void(World&)> fn;
  };
  std::vector<Hook> hooks_;
  HookId hookIds_ = 0;
  std::uint64_t componentIds_ = 0;
  double accumulator_ = 0;
  bool inFrame_ = false;
};

}  // namespace kop::engine
