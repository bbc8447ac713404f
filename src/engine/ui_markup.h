#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color.h"

namespace kop::engine {

// Rich-text markup as used in UI texts: <color=#RRGGBB[AA]>..</color>, <color=name>, <size=N>..</size>,
// <b>, <i>, <u>, <s>. Tags nest. Anything that is not one of these tags is plain text.

// The text without its markup: "<color=#2FF100>52</color> ms" -> "52 ms".
std::string stripMarkup(std::string_view text);

struct TextRun {
  std::string text;
  Color color;
  std::optional<float> size;  // from <size=..>, none when not set
  bool bold = false;
  bool italic = false;
  bool operator==(const TextRun&) const = default;
};

// The text cut into runs of one style each (empty runs are left out).
std::vector<TextRun> markupRuns(std::string_view text, Color defaultColor = Color::white());

// "<color=#RRGGBB>text</color>" for a colour.
std::string colorize(std::string_view text, Color color);

}  // namespace kop::engine
