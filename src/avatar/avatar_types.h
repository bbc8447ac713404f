#pragma once
// The shared enumerations of the avatar and the match: the side a player is on and the avatar's state.
#include <string>
#include <string_view>

namespace kop::avatar {

enum class E_Team { ROBBER = 0, POLICE = 1 };

// Only NORMAL, DASH and FALL are ever entered; STUNNED and SLIDE keep their values for peers and saved data.
enum class E_State { NORMAL = 0, STUNNED = 1, FALL = 2, DASH = 3, SLIDE = 4 };

// The side as text: the player property "Role", the avatar's tag and physics layer, "CurrentTeam".
inline constexpr std::string_view kRobberText = "Robber";
inline constexpr std::string_view kPoliceText = "Police";

inline std::string_view teamName(E_Team team) { return team == E_Team::POLICE ? kPoliceText : kRobberText; }

inline const char* stateName(E_State s) {
  switch (s) {
    case E_State::NORMAL:
      return "NORMAL";
    case E_State::STUNNED:
      return "STUNNED";
    case E_State::FALL:
      return "FALL";
    case E_State::DASH:
      return "DASH";
    case E_State::SLIDE:
      return "SLIDE";
  }
  return "?";
}

// Resource names of the two avatar templates.
inline constexpr const char* kRobberResource = "CharRobber";
inline constexpr const char* kPoliceResource = "CharPolice";

}  // namespace kop::avatar
