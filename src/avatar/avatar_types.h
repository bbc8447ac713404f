#pragma once
// The shared enumerations of the avatar and the match: the side a player is on (the rules' own, with its one
// print and parse) and the avatar's state.
#include <string>
#include <string_view>

#include "rules/side.h"

namespace kop::avatar {

using rules::E_Team;
using rules::kPoliceText;
using rules::kRobberText;
using rules::opponentOf;
using rules::parseTeam;
using rules::teamName;

// Only NORMAL, DASH and FALL are ever entered; STUNNED and SLIDE keep their values for peers and saved data.
enum class E_State { NORMAL = 0, STUNNED = 1, FALL = 2, DASH = 3, SLIDE = 4 };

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
