#pragma once
// The two sides of a match. Their text ("Robber" / "Police") is what the player property "Role", the avatar's
// tag and physics layer and the saved "CurrentTeam" hold; this is the one place that prints and parses it.
#include <optional>
#include <string_view>

namespace kop::rules {

enum class E_Team { ROBBER = 0, POLICE = 1 };

inline constexpr std::string_view kRobberText = "Robber";
inline constexpr std::string_view kPoliceText = "Police";

std::string_view teamName(E_Team team);
// Exactly "Robber" or "Police"; anything else (another case, blanks, empty) is no side.
std::optional<E_Team> parseTeam(std::string_view text);
E_Team opponentOf(E_Team team);

}  // namespace kop::rules
