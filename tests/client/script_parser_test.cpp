/*
 * Feeds short script texts to parseScript and checks the result without running any command. An
 * accepted line must give exactly one command with the right op and arguments, and a refused line
 * must give an error whose reason holds a given fragment. Both sides are tables, so a new command
 * shape or refusal is one more row. The remaining tests cover the file name and line number that
 * commands and errors carry, and a script file that cannot be opened.
 */
#include <gtest/gtest.h>

#include "client/compose/headless_script.h"

using kop::client::parseScript;
using kop::client::ScriptOp;

// The arguments are compared exactly and in order, after the parser has removed quotes and
// comments.
struct GoodLine {
  const char* line;
  ScriptOp op;
  std::vector<std::string> args;
};

// The rows also fix how words are split. Unquoted text after the path of "type" is joined with
// single spaces, so "hello   world" arrives as "hello world", while quotes keep both the double
// space and the '#'. "item Caught Immune" stays two arguments. Two-word commands such as "room
// create" are used up by the op, so their arguments start after the second word.
TEST(ScriptParser, AcceptsEveryCommandShape) {
  const GoodLine cases[] = {
      {"wait 1.5", ScriptOp::Wait, {"1.5"}},
      {"wait 0", ScriptOp::Wait, {"0"}},
      {"axis Horizontal -1", ScriptOp::Axis, {"Horizontal", "-1"}},
      {"button Dash down", ScriptOp::Button, {"Dash", "down"}},
      {"press CanvasRoot/Main/ButtonCreate", ScriptOp::Press, {"CanvasRoot/Main/ButtonCreate"}},
      {"type CanvasRoot/NameInput hello   world", ScriptOp::Type, {"CanvasRoot/NameInput", "hello world"}},
      {"type CanvasRoot/NameInput \"two  spaces # kept\"",
       ScriptOp::Type,
       {"CanvasRoot/NameInput", "two  spaces # kept"}},
      {"type CanvasRoot/NameInput \"\"", ScriptOp::Type, {"CanvasRoot/NameInput", ""}},
      {"call GameManager.SpawnRobber", ScriptOp::Call, {"GameManager.SpawnRobber"}},
      {"call MenuManager.SetMap 1 \"a b\"", ScriptOp::Call, {"MenuManager.SetMap", "1", "a b"}},
      {"chase BOB 2", ScriptOp::Chase, {"BOB", "2"}},
      {"screenshot out.png", ScriptOp::Screenshot, {"out.png"}},
      {"dump", ScriptOp::Dump, {}},
      {"dump snap.json  # trailing comment", ScriptOp::Dump, {"snap.json"}},
      {"nick ALICE", ScriptOp::Nick, {"ALICE"}},
      {"room create ABCDE", ScriptOp::RoomCreate, {"ABCDE"}},
      {"room create ABCDE 4", ScriptOp::RoomCreate, {"ABCDE", "4"}},
      {"room join ABCDE", ScriptOp::RoomJoin, {"ABCDE"}},
      {"spawn police", ScriptOp::Spawn, {"police"}},
      {"item Caught Immune", ScriptOp::Item, {"Caught", "Immune"}},
      {"item use", ScriptOp::Item, {"use"}},
      {"voice tone on", ScriptOp::VoiceTone, {"on"}},
      {"voice tone off", ScriptOp::VoiceTone, {"off"}},
      {"expect room.players.length == 2", ScriptOp::Expect, {"room.players.length", "==", "2"}},
      {"expect scene contains Map", ScriptOp::Expect, {"scene", "contains", "Map"}},
      {"until room.players.length >= 2", ScriptOp::Until, {"room.players.length", ">=", "2"}},
      {"until scene == Map01 30", ScriptOp::Until, {"scene", "==", "Map01", "30"}},
      {"\texpect objects[owner=BOB].position.x > 1.5", ScriptOp::Expect, {"objects[owner=BOB].position.x", ">", "1.5"}},
  };
  for (const auto& c : cases) {
    auto parsed = parseScript(c.line, "s.txt");
    // The message dereferences the error only when the assertion fails, which is just when an
    // error exists. The assertions stop the test before commands[0] could index an empty list.
    ASSERT_FALSE(parsed.error) << c.line << ": " << parsed.error->message();
    ASSERT_EQ(parsed.commands.size(), 1u) << c.line;
    EXPECT_EQ(parsed.commands[0].op, c.op) << c.line;
    EXPECT_EQ(parsed.commands[0].args, c.args) << c.line;
  }
}

// Only a fragment of each reason is compared, so the wording around it may change. Room sizes 1
// and 11 lie just outside the range 2 to 10. "nan" has its own row because common number
// conversions accept it. An empty quoted argument is refused for "nick" although "type" takes one.
TEST(ScriptParser, RefusesBadLinesWithTheReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"jump 3", "unknown command 'jump'"},
      {"wait", "usage 'wait SECONDS'"},
      {"wait soon", "SECONDS must be a number"},
      {"wait -1", "SECONDS must be a number"},
      {"wait 1 2", "usage"},
      {"wait nan", "SECONDS must be a number"},
      {"axis Horizontal 2", "in -1..1"},
      {"axis Horizontal", "usage"},
      {"button Dash pressed", "'down' or 'up'"},
      {"call SpawnRobber", "Controller.Operation"},
      {"call .Op", "Controller.Operation"},
      {"chase BOB", "usage"},
      {"dump a b", "usage"},
      {"room", "room create"},
      {"room leave", "room create"},
      {"room create", "usage"},
      {"room create ABCDE 11", "2 to 10"},
      {"room create ABCDE 1", "2 to 10"},
      {"room create ABCDE four", "2 to 10"},
      {"spawn thief", "'robber' or 'police'"},
      {"voice tone loud", "'on' or 'off'"},
      {"voice tone", "usage 'voice tone on|off'"},
      {"voice mute", "expected 'voice tone on|off'"},
      {"allow everything", "expected 'allow disconnect'"},
      {"expect a.b =~ 3", "unknown comparison"},
      {"expect a.b ==", "usage"},
      {"until a.b == 1 soon", "SECONDS must be a number"},
      {"until a.b ~ 1", "unknown comparison"},
      {"press \"CanvasRoot/Open", "unterminated quote"},
      {"nick \"\"", "empty argument"},
  };
  for (const auto& [line, reason] : cases) {
    auto parsed = parseScript(line, "s.txt");
    ASSERT_TRUE(parsed.error) << line;
    EXPECT_NE(parsed.error->reason.find(reason), std::string::npos) << line << " -> " << parsed.error->reason;
  }
}

TEST(ScriptParser, ReportsFileAndLineOfTheFirstErrorAndKeepsLinesBeforeIt) {
  auto parsed = parseScript("# setup\nnick ALICE\n\n   \nwait 1\nbogus\nwait 2\n", "dir/alice.kop");
  ASSERT_TRUE(parsed.error);
  // Finding the prefix at position 0 means that the message starts with it.
  EXPECT_EQ(parsed.error->message().rfind("dir/alice.kop:6: ", 0), 0u) << parsed.error->message();
  // The two commands are "nick ALICE" and "wait 1"; "wait 2" comes after the error and is not
  // kept.
  ASSERT_EQ(parsed.commands.size(), 2u);
  EXPECT_EQ(parsed.commands[1].line, 5);
  EXPECT_EQ(parsed.commands[1].where(), "dir/alice.kop:5");
}

// An unreadable file is reported through the same error field as a bad line, so callers have one
// place to look.
TEST(ScriptParser, MissingFileIsAnError) {
  auto parsed = kop::client::parseScriptFile("/nonexistent/dir/script.kop");
  ASSERT_TRUE(parsed.error);
  EXPECT_NE(parsed.error->reason.find("cannot open"), std::string::npos);
}
