#pragma once
// The object types a game's maps use and what each becomes when the map is built. The engine has no types
// of its own: the game names its walls, zones and points and hands them in with every map it builds.
#include <functional>
#include <set>
#include <string>

namespace kop::engine {

struct MapVocabulary {
  using Types = std::set<std::string, std::less<>>;
  Types solidTypes;    // static solid boxes (walls)
  Types triggerTypes;  // static trigger boxes (zones)
  Types plainTypes;    // points, routes and decorations: objects without a body
  // The physics layer of a trigger without its own "layer" property; empty: the default layer.
  std::string triggerLayer;
};

}  // namespace kop::engine
