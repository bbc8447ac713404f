// The one print and parse of a side's text.
#include <gtest/gtest.h>

#include "rules/side.h"

namespace kop::rules {
namespace {

TEST(Side, PrintsAndParsesBothSidesBackAndForth) {
  for (E_Team t : {E_Team::ROBBER, E_Team::POLICE}) {
    EXPECT_EQ(parseTeam(teamName(t)), t);
    EXPECT_NE(opponentOf(t), t);
    EXPECT_EQ(opponentOf(opponentOf(t)), t);
  }
  // The round trip above would hold for any two distinct texts, so the exact words are pinned
  // here.
  EXPECT_EQ(teamName(E_Team::ROBBER), "Robber");
  EXPECT_EQ(teamName(E_Team::POLICE), "Police");
}

// Case, spaces and length all count: "Robbers" starts with a valid name, so a parser that matched
// prefixes would wrongly take it.
TEST(Side, AnythingButTheExactTextIsNoSide) {
  for (std::string_view text : {"", "robber", "POLICE", " Police", "Police ", "Cop", "Robbers"})
    EXPECT_FALSE(parseTeam(text).has_value()) << '"' << text << '"';
}

}  // namespace
}  // namespace kop::rules
