#pragma once
// The side of an avatar object as the scene keeps it: the tag and the physics layer are the side's text (the
// rules' one print of it). Code asks these, not the tag itself.
#include <optional>
#include <string>
#include <vector>

#include "avatar/avatar_types.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::avatar {

inline std::optional<E_Team> sideOf(const engine::GameObject& o) { return parseTeam(o.tag()); }
inline bool isOnSide(const engine::GameObject& o, E_Team side) { return sideOf(o) == side; }
// The objects tagged with the side: every avatar of it (and nothing else carries those tags).
inline std::vector<engine::GameObject*> avatarsOf(const engine::World& world, E_Team side) {
  return world.findAllByTag(teamName(side));
}
// The physics layer of the side's avatars.
inline std::string_view layerOf(E_Team side) { return teamName(side); }
// Marks `o` as an avatar of `side`: tag and physics layer.
inline void markSide(engine::GameObject& o, E_Team side) {
  o.setTag(std::string(teamName(side)));
  o.setLayer(teamName(side));
}

}  // namespace kop::avatar
