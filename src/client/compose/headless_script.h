#pragma once
// Automation scripts for the headless client: one command a line, '#' starts a comment.
// Parsing checks every command's shape up front so a typo fails before the run starts.
#include <optional>
#include <string>
#include <vector>

namespace kop::client {

enum class ScriptOp {
  Wait,             // wait SECONDS
  Axis,             // axis NAME VALUE
  Button,           // button NAME down|up
  Press,            // press UIPATH
  Type,             // type UIPATH TEXT...
  Call,             // call Controller.Operation [ARG ...]
  Chase,            // chase NICKNAME SECONDS
  Seek,             // seek TAG SECONDS: towards the nearest shown object of that tag (KupangCoin, GoldenBox...)
  Screenshot,       // screenshot FILE
  Dump,             // dump [FILE]
  Nick,             // nick NAME
  RoomCreate,       // room create NAME [MAXPLAYERS]
  RoomJoin,         // room join NAME
  Spawn,            // spawn robber|police
  Item,             // item NAME | item use: an item into the local slot as a box gives it, or press the item button
  Expect,           // expect PATH OP VALUE
  Until,            // until PATH OP VALUE [SECONDS]: waits until the expectation holds
  AllowDisconnect,  // allow disconnect: from here on a lost connection in a room does not fail the script
  VoiceTone,        // voice tone on|off: the generated microphone speaks a tone, or silence
};

struct ScriptCommand {
  ScriptOp op{};
  std::vector<std::string> args;  // arguments after the command word(s), quotes removed
  std::string file;
  int line = 0;
  std::string where() const { return file + ":" + std::to_string(line); }
};

struct ScriptError {
  std::string file;
  int line = 0;
  std::string reason;
  std::string message() const { return file + ":" + std::to_string(line) + ": " + reason; }
};

struct ParsedScript {
  std::vector<ScriptCommand> commands;
  std::optional<ScriptError> error;  // the first bad line; commands stop before it
};

// Splits a line into words; "double quoted" words may hold spaces and \" escapes.
// Returns nullopt for an unterminated quote.
std::optional<std::vector<std::string>> tokenizeScriptLine(const std::string& line);

ParsedScript parseScript(const std::string& text, const std::string& fileName);
ParsedScript parseScriptFile(const std::string& path);

}  // namespace kop::client
