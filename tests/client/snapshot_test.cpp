/*
 * Checks the two steps behind a script's expectations on a snapshot: lookupPath follows a text
 * path into the JSON, and checkExpectation compares a value with the text written in the script.
 * Both explain a failure in words, and the tests check those words too.
 */
#include <gtest/gtest.h>

#include "client/compose/headless_snapshot.h"

namespace kop::client {
namespace {

using nlohmann::json;

const json kSnap = json::parse(R"({
  "scene": "Map01",
  "room": {"name": "ABCDE", "players": [{"nickname": "ALICE", "master": true}, {"nickname": "BOB", "master": false}]},
  "objects": [{"owner": "ALICE", "position": {"x": 1.5, "y": -2}}, {"owner": "BOB", "position": {"x": 4, "y": 0}}],
  "prefs": {}
})");

// An index may stand in brackets or between dots. A filter picks the list element whose field
// matches the text, even for a boolean such as master=true. The length step also works on strings
// and objects: "Map01" gives 5 and the empty prefs gives 0.
TEST(SnapshotPath, FollowsKeysIndicesFiltersAndLength) {
  const std::pair<const char*, json> cases[] = {
      {"scene", "Map01"},
      {"room.players.length", 2},
      {"room.players[1].nickname", "BOB"},
      {"room.players.1.master", false},
      {"objects[owner=BOB].position.x", 4},
      {"room.players[master=true].nickname", "ALICE"},
      {"scene.length", 5},
      {"prefs.length", 0},
  };
  for (const auto& [path, want] : cases) {
    std::string why;
    auto got = lookupPath(kSnap, path, &why);
    ASSERT_TRUE(got) << path << ": " << why;
    EXPECT_EQ(*got, want) << path;
  }
}

// A failed lookup returns nothing and puts its reason in the last argument, naming the step that
// broke.
TEST(SnapshotPath, MissingStepsSayWhere) {
  const std::pair<const char*, const char*> cases[] = {
      {"room.owner", "room: no 'owner'"},
      {"room.players[5]", "past the end"},
      {"objects[owner=CAROL].position", "no element with owner=CAROL"},
      {"scene[0]", "not a list"},
      {"objects[x", "unclosed"},
  };
  for (auto [path, reason] : cases) {
    std::string why;
    EXPECT_FALSE(lookupPath(kSnap, path, &why)) << path;
    EXPECT_NE(why.find(reason), std::string::npos) << path << " -> " << why;
  }
}

// The expected side is always text, so its reading depends on the actual value: 2 equals "2.0" as
// a number, and quotes around "Map01" are optional.
TEST(SnapshotExpect, ComparesNumbersStringsAndLists) {
  struct Case {
    json actual;
    const char* op;
    const char* expected;
    bool holds;
  };
  const Case cases[] = {
      {2, "==", "2", true},
      {2, "==", "2.0", true},
      {2.5, ">", "2", true},
      {2, "<", "2", false},
      {2, "<=", "2", true},
      {3, "!=", "3", false},
      {"Map01", "==", "Map01", true},
      {"Map01", "==", "\"Map01\"", true},
      {"Map01", "contains", "Map", true},
      {"Map01", "!=", "Map02", true},
      {true, "==", "true", true},
      {false, "==", "true", false},
      {json::array({"a", "b"}), "contains", "b", true},
      {json::array({1, 2}), "contains", "3", false},
      {nullptr, "==", "null", true},
      {"7", "==", "7", true},  // a number-like string still matches its text
  };
  for (const auto& c : cases) {
    auto msg = checkExpectation(c.actual, c.op, c.expected);
    // An empty message means that the expectation holds; otherwise the message is the reason.
    EXPECT_EQ(msg.empty(), c.holds) << c.actual.dump() << " " << c.op << " " << c.expected << ": " << msg;
  }
  // Ordering needs numbers on both sides, so "abc" > 3 is reported as not comparable.
  EXPECT_NE(checkExpectation("abc", ">", "3").find("cannot compare"), std::string::npos);
  EXPECT_NE(checkExpectation(1, "==", "2").find("found 1"), std::string::npos);
}

}  // namespace
}  // namespace kop::client
