#pragma once
// How well a bot plays. The three levels differ in how long the bot takes to react to what it sees, how far
// off its aim is, how far it sees, and whether it dashes; everything else is the same rules as a person's.
#include <optional>
#include <string_view>

namespace kop::bots {

enum class BotLevel { Easy = 0, Normal = 1, Hard = 2 };

struct BotTuning {
  float reactionSeconds = 0.3f;  // between two looks at the scene
  float aimErrorDegrees = 10;    // the steering is off by up to this much, drawn at each look
  float sightRadius = 12;        // avatars and bags farther away are not seen
  bool usesDash = true;
  float dashRange = 3.5f;     // police dash at a robber this close; robbers dash from police this close
  float fleeRadius = 7;       // a robber runs from police this close
  float leadSeconds = 0.25f;  // police aim where a running robber will be
};

BotTuning tuningFor(BotLevel level);
std::string_view levelName(BotLevel level);  // "easy", "normal", "hard"
std::optional<BotLevel> parseLevel(std::string_view name);

}  // namespace kop::bots
