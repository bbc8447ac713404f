#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/map_vocabulary.h"
#include "engine/signal.h"
#include "engine/status.h"

namespace kop::engine {

class World;

using SceneBuilder = std::function<void(World&)>;

// The scenes a world knows: name -> builder. Loading happens at the end of the frame that asked for it: every
// object not marked "don't destroy on load" is destroyed, the builder runs, the active scene name changes and
// onLoaded fires with it. A builder that cannot build its scene (a missing map, a throw) fails the load: the
// scene stays empty and loadError() says why until the next load.
class Scenes {
 public:
  explicit Scenes(World& world) : world_(world) {}

  void add(std::string name, SceneBuilder builder);
  // A map scene: loads <content>/maps/<name>.json (building its objects with the game's `vocabulary`), then
  // runs `extra` (the scene's controllers). A missing or unreadable map file fails the load and `extra` does
  // not run.
  void addMap(std::string name, MapVocabulary vocabulary, SceneBuilder extra = {});
  bool has(std::string_view name) const;

  // Requests a load at the end of the frame; fails at once for an unknown name. The last request wins.
  Status load(std::string_view name);
  const std::string& active() const { return active_; }
  bool loadPending() const { return !pending_.empty(); }
  // Called by a builder while it runs: the scene cannot be built, for the reason given (logged).
  void failLoad(std::string why);
  // Why the active scene failed to load; empty when it loaded.
  const std::string& loadError() const { return loadError_; }

  Signal<const std::string&> onLoaded;

  // Called by the world at the end of the frame.
  void applyPending();

 private:
  World& world_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::string active_;
  std::string pending_;
  std::string loadError_;
  bool building_ = false;
};

}  // namespace kop::engine
