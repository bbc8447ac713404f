/*
 * Turns script text into a list of checked commands. Each line is split into words, its command is
 * looked up in a table by the first word and, for some commands, the second, and then the argument
 * count and the argument values are checked in that order. The first bad line ends the parse; the
 * commands read before it stay in the result beside the error. Nothing is kept between calls, so
 * the same text gives the same result each time.
 */
#include "client/compose/headless_script.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace kop::client {
namespace {

// The number must fill the whole string, so "1.5s" fails because ptr stops at the 's'. from_chars
// also reads "inf" and "nan", which the isfinite test turns away. `out` may already be written
// when this returns false, so callers must test the result first.
bool parseFloat(const std::string& s, float& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Same whole-string rule as parseFloat: "4.0" fails because reading stops at the dot.
bool parseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// The argument counts leave out the command words themselves: "room create R 4" has two arguments,
// not four.
struct Shape {
  const char* word;
  const char* sub;  // second word for two-word commands ("room create"), else nullptr
  ScriptOp op;
  int minArgs, maxArgs;  // maxArgs < 0: any number
  const char* usage;
};

// The one table of commands: the parser and the error messages both read it.
constexpr Shape kShapes[] = {
    {"wait", nullptr, ScriptOp::Wait, 1, 1, "wait SECONDS"},
    {"axis", nullptr, ScriptOp::Axis, 2, 2, "axis NAME VALUE"},
    {"button", nullptr, ScriptOp::Button, 2, 2, "button NAME down|up"},
    {"press", nullptr, ScriptOp::Press, 1, 1, "press UIPATH"},
    {"type", nullptr, ScriptOp::Type, 2, -1, "type UIPATH TEXT"},
    {"call", nullptr, ScriptOp::Call, 1, -1, "call Controller.Operation [ARG ...]"},
    {"chase", nullptr, ScriptOp::Chase, 2, 2, "chase NICKNAME SECONDS"},
    {"seek", nullptr, ScriptOp::Seek, 2, 2, "seek TAG SECONDS"},
    {"screenshot", nullptr, ScriptOp::Screenshot, 1, 1, "screenshot FILE"},
    {"dump", nullptr, ScriptOp::Dump, 0, 1, "dump [FILE]"},
    {"nick", nullptr, ScriptOp::Nick, 1, 1, "nick NAME"},
    {"room", "create", ScriptOp::RoomCreate, 1, 3, "room create NAME [MAXPLAYERS] [MAPSCENE]"},
    {"room", "join", ScriptOp::RoomJoin, 1, 1, "room join NAME"},
    {"spawn", nullptr, ScriptOp::Spawn, 1, 1, "spawn robber|police"},
    {"item", nullptr, ScriptOp::Item, 1, -1, "item NAME|use"},
    {"expect", nullptr, ScriptOp::Expect, 3, 3, "expect PATH OP VALUE"},
    {"until", nullptr, ScriptOp::Until, 3, 4, "until PATH OP VALUE [SECONDS]"},
    {"allow", "disconnect", ScriptOp::AllowDisconnect, 0, 0, "allow disconnect"},
    {"voice", "tone", ScriptOp::VoiceTone, 1, 1, "voice tone on|off"},
};

// A new comparison must also be added to the message in checkValues and be given a meaning in
// checkExpectation, which does the comparing.
const char* kExpectOps[] = {"==", "!=", "<", "<=", ">", ">=", "contains"};

// Checks the argument values of a command whose count is right; returns the reason or "".
std::string checkValues(ScriptOp op, const std::vector<std::string>& a) {
  float f = 0;
  int n = 0;
  // The cases index `a` without looking at its size, so parseScript must have checked the count
  // against the table first. Only optional arguments are guarded by a size test here.
  switch (op) {
    case ScriptOp::Wait:
      if (!parseFloat(a[0], f) || f < 0) return "SECONDS must be a number >= 0, got '" + a[0] + "'";
      break;
    case ScriptOp::Axis:
      if (!parseFloat(a[1], f) || f < -1 || f > 1) return "VALUE must be a number in -1..1, got '" + a[1] + "'";
      break;
    case ScriptOp::Button:
      if (a[1] != "down" && a[1] != "up") return "button state must be 'down' or 'up', got '" + a[1] + "'";
      break;
    case ScriptOp::Call: {
      auto dot = a[0].find('.');
      // Both sides of the first dot must hold something: ".Open" and "Menu." are refused,
      // "Menu.Open" passes.
      if (dot == std::string::npos || dot == 0 || dot + 1 == a[0].size())
        return "expected Controller.Operation, got '" + a[0] + "'";
      break;
    }
    case ScriptOp::VoiceTone:
      if (a[0] != "on" && a[0] != "off") return "voice tone must be 'on' or 'off', got '" + a[0] + "'";
      break;
    case ScriptOp::Chase:
    case ScriptOp::Seek:
      if (!parseFloat(a[1], f) || f < 0) return "SECONDS must be a number >= 0, got '" + a[1] + "'";
      break;
    case ScriptOp::RoomCreate:
      if (a.size() == 2 && (!parseInt(a[1], n) || n < 2 || n > 10))
        return "MAXPLAYERS must be a whole number from 2 to 10, got '" + a[1] + "'";
      break;
    case ScriptOp::Spawn:
      if (a[0] != "robber" && a[0] != "police") return "side must be 'robber' or 'police', got '" + a[0] + "'";
      break;
    case ScriptOp::Until:
      // The optional time limit is checked here, then control falls into Expect, because both
      // commands share the same PATH OP VALUE part.
      if (a.size() == 4 && (!parseFloat(a[3], f) || f < 0)) return "SECONDS must be a number >= 0, got '" + a[3] + "'";
      [[fallthrough]];
    case ScriptOp::Expect: {
      bool known = false;
      for (const char* o : kExpectOps) known = known || a[1] == o;
      if (!known) return "unknown comparison '" + a[1] + "' (use == != < <= > >= contains)";
      break;
    }
    default:
      break;
  }
  // An empty argument can only come from a quoted "" in the script. These four commands let it
  // through, since an empty text or an empty expected value means something there; for the others
  // it is an error.
  for (const auto& s : a)
    if (s.empty() && op != ScriptOp::Type && op != ScriptOp::Call && op != ScriptOp::Expect && op != ScriptOp::Until)
      return "empty argument";
  return "";
}

}  // namespace

// A quote or a '#' is special only where a word begins, so a#b stays one word and a"b c" splits
// into a"b and c". A closing quote ends the word at once: "a"b gives a and b. Carriage returns
// count as blanks, so files with CRLF line ends read the same.
std::optional<std::vector<std::string>> tokenizeScriptLine(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size()) {
          word += line[i++];
          continue;
        }
        if (d == '"') {
          closed = true;
          break;
        }
        word += d;
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

ParsedScript parseScript(const std::string& text, const std::string& fileName) {
  ParsedScript out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // This only records the error with the current line number; each caller still has to return
    // `out` itself.
    auto fail = [&](std::string reason) { out.error = ScriptError{fileName, lineNo, std::move(reason)}; };
    auto words = tokenizeScriptLine(raw);
    if (!words) {
      fail("unterminated quote");
      return out;
    }
    if (words->empty()) continue;
    const std::string& head = (*words)[0];
    const Shape* shape = nullptr;
    bool wordKnown = false;
    for (const Shape& s : kShapes) {
      if (head != s.word) continue;
      wordKnown = true;
      // For a two-word command the second word must match too. "room leave" therefore finds no
      // shape but sets wordKnown, and the message below lists both forms of "room" instead of
      // calling the command unknown.
      if (!s.sub || (words->size() > 1 && (*words)[1] == s.sub)) {
        shape = &s;
        break;
      }
    }
    if (!shape) {
      // A known first word with an unknown second one: the forms that word has.
      std::string forms;
      for (const Shape& s : kShapes)
        if (head == s.word) forms += (forms.empty() ? "'" : " or '") + std::string(s.usage) + "'";
      fail(wordKnown ? "expected " + forms : "unknown command '" + head + "'");
      return out;
    }
    std::vector<std::string> args(words->begin() + (shape->sub ? 2 : 1), words->end());
    int n = static_cast<int>(args.size());
    if (n < shape->minArgs || (shape->maxArgs >= 0 && n > shape->maxArgs)) {
      fail(std::string("wrong number of arguments: usage '") + shape->usage + "'");
      return out;
    }
    // The count check has already made sure that args[1] exists. Blanks between bare words shrink
    // to one, while blanks inside a quoted word survive, so the command ends up with exactly two
    // arguments.
    if (shape->op == ScriptOp::Type) {
      // The text is every word after the path, joined by single spaces.
      std::string textArg = args[1];
      for (size_t k = 2; k < args.size(); ++k) textArg += " " + args[k];
      args.resize(1);
      args.push_back(textArg);
    }
    if (auto reason = checkValues(shape->op, args); !reason.empty()) {
      fail(reason);
      return out;
    }
    out.commands.push_back(ScriptCommand{shape->op, std::move(args), fileName, lineNo});
  }
  return out;
}

ParsedScript parseScriptFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ParsedScript out;
    out.error = ScriptError{path, 0, "cannot open script file"};
    return out;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  return parseScript(buf.str(), path);
}

}  // namespace kop::client
