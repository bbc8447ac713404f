/*
 * Converts sides to text and back; teamName treats every value but POLICE as the robbers, while
 * parseTeam refuses unmatched text.
 */
#include "rules/side.h"

namespace kop::rules {

std::string_view teamName(E_Team team) { return team == E_Team::POLICE ? kPoliceText : kRobberText; }

std::optional<E_Team> parseTeam(std::string_view text) {
  if (text == kRobberText) return E_Team::ROBBER;
  if (text == kPoliceText) return E_Team::POLICE;
  return std::nullopt;
}

E_Team opponentOf(E_Team team) { return team == E_Team::POLICE ? E_Team::ROBBER : E_Team::POLICE; }

}  // namespace kop::rules
