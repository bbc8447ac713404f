/*
 * Maps a bot level to its tuning numbers and its lower-case name, and turns a name back into a
 * level.
 */
#include "bots/bot_level.h"

namespace kop::bots {

BotTuning tuningFor(BotLevel level) {
  // The header's defaults are the Normal numbers, so a case lists just what differs: Hard keeps
  // usesDash true.
  BotTuning t;
  switch (level) {
    case BotLevel::Easy:
      t.reactionSeconds = 0.7f;
      t.aimErrorDegrees = 28;
      t.sightRadius = 8;
      t.usesDash = false;
      t.fleeRadius = 4.5f;
      t.leadSeconds = 0;
      break;
    case BotLevel::Normal:
      break;
    case BotLevel::Hard:
      t.reactionSeconds = 0.1f;
      t.aimErrorDegrees = 3;
      t.sightRadius = 18;
      t.dashRange = 4.5f;
      t.fleeRadius = 9;
      t.leadSeconds = 0.35f;
      break;
  }
  return t;
}

std::string_view levelName(BotLevel level) {
  switch (level) {
    case BotLevel::Easy:
      return "easy";
    case BotLevel::Normal:
      return "normal";
    case BotLevel::Hard:
      return "hard";
  }
  return "normal";
}

// Compares exactly with levelName's output, so "Hard" with a capital gives nullopt.
std::optional<BotLevel> parseLevel(std::string_view name) {
  for (BotLevel l : {BotLevel::Easy, BotLevel::Normal, BotLevel::Hard})
    if (name == levelName(l)) return l;
  return std::nullopt;
}

}  // namespace kop::bots
