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
// onLoaded fires with it.
class Scenes {
 public:
  explicit Scenes(World& world) : world_(world) {}

  void add(std::string name, SceneBuilder builder);
  // A map scene: loads <content>/maps/<name>.json when that file exists (building its objects with the
  // game's `vocabulary`), then runs `extra` (the scene's controllers). A missing map file is not an error;
  // an unreadable one is logged.
  void addMap(std::string name, MapVocabulary vocabulary, SceneBuilder extra = {});
  bool has(std::string_view name) const;

  // Requests a load at the end of the frame; fails at once for an unknown name. The last request wins.
  Status load(std::string_view name);
  const std::string& active() const { return active_; }
  bool loadPending() const { return !pending_.empty(); }

  Signal<const std::string&> onLoaded;

  // Called by the world at the end of the frame.
  void applyPending();

 private:
  World& world_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::string active_;
  std::string pending_;
};

}  // namespace kop::engine
