// The brain's rules on hand-made views: each side's choices from what a bot sees, and a rule a feature adds.
#include <gtest/gtest.h>

#include "bots/bot_brain.h"

namespace kop::bots {
namespace {

using rules::E_Team;

// Sets only identity, side and place; a test that needs caught, inPrison, carrying or invulnerable
// sets it on the returned avatar.
SeenAvatar avatarAt(int id, E_Team team, Vec2 pos) {
  SeenAvatar a;
  a.viewId = id;
  a.team = team;
  a.pos = pos;
  return a;
}

// The bot itself has view id 1, so the tests number the others from 2. No avatars, ground bags or
// item boxes are added here.
BotView viewOf(E_Team team, Vec2 pos) {
  BotView v;
  v.now = 10;
  v.matchRunning = true;
  v.self = avatarAt(1, team, pos);
  v.patrolPoints = {{2, 2}, {30, 2}, {30, -20}};
  v.bagSpawns = {{10, -10}};
  // Centre, then size: the jail spans x 32 to 40 and y -27 to -21, which the bar positions
  // expected below rely on.
  v.jail = {{36, -24}, {8, 6}, true};
  return v;
}

// The carrier stands 5 away and the free robber 3, so picking by distance alone would fail. The
// jailed and the shielded robber are nearer still, at 1 and 1.5.
TEST(BotRulesTest, PoliceChaseTheCarrierBeforeANearerRobberAndIgnoreThoseTheyCannotCatch) {
  BotBrain brain(tuningFor(BotLevel::Hard), 1);
  auto v = viewOf(E_Team::POLICE, {0, 0});
  auto jailed = avatarAt(2, E_Team::ROBBER, {1, 0});
  jailed.caught = jailed.inPrison = true;
  auto shielded = avatarAt(3, E_Team::ROBBER, {1.5f, 0});
  shielded.invulnerable = true;
  auto near = avatarAt(4, E_Team::ROBBER, {3, 0});
  auto carrier = avatarAt(5, E_Team::ROBBER, {0, 5});
  carrier.carrying = true;
  v.others = {jailed, shielded, near, carrier};
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "chase");
  EXPECT_EQ(i.goal, carrier.pos);

  v.others = {jailed, shielded};
  // Only "chase" is ruled out, because this brain has already been shown catchable robbers and may
  // act on that memory.
  EXPECT_NE(brain.think(v).why, "chase");
}

TEST(BotRulesTest, PoliceDashOnlyWhenCloseAndTheLevelDashes) {
  auto v = viewOf(E_Team::POLICE, {0, 0});
  v.others = {avatarAt(2, E_Team::ROBBER, {2, 0})};
  // Each check builds a new brain, so nothing remembered from one view can affect the next.
  EXPECT_TRUE(BotBrain(tuningFor(BotLevel::Hard), 1).think(v).dash);
  EXPECT_FALSE(BotBrain(tuningFor(BotLevel::Easy), 1).think(v).dash);
  v.others = {avatarAt(2, E_Team::ROBBER, {9, 0})};
  EXPECT_FALSE(BotBrain(tuningFor(BotLevel::Hard), 1).think(v).dash);
}

TEST(BotRulesTest, PoliceGoWhereTheyLastSawARobberThenPatrol) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  auto v = viewOf(E_Team::POLICE, {0, 0});
  v.others = {avatarAt(2, E_Team::ROBBER, {5, 0})};
  // The result is dropped: the call is there to let the brain store the sighting, which it keeps
  // itself, outside the view.
  brain.think(v);
  v.others.clear();
  v.now += 1;
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "lastSeen");
  EXPECT_EQ(i.goal, (Vec2{5, 0}));
  // The view's clock now reads 21, 11 seconds after the sighting at 10.
  v.now += 10;  // forgotten
  EXPECT_EQ(brain.think(v).why, "patrol");
}

TEST(BotRulesTest, RobberFleesAwayFromPoliceAndPassesTheBagToASaferTeamMate) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  auto v = viewOf(E_Team::ROBBER, {0, 0});
  v.others = {avatarAt(2, E_Team::POLICE, {3, 0})};
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "flee");
  EXPECT_LT(i.goal.x, -2.f);  // away from the officer

  v.self.carrying = true;
  v.throwReady = true;
  // The team-mate is 11 from the officer while the bot is 3 from it, so the bag is better off
  // there.
  v.others.push_back(avatarAt(3, E_Team::ROBBER, {-8, 0}));
  i = brain.think(v);
  EXPECT_EQ(i.why, "pass");
  EXPECT_TRUE(i.throwBag);
  // A team-mate as close to the officer as we are is no safer: keep the bag and run.
  v.others[1].pos = {3, 2};
  // The throw is still ready, so only the team-mate's new place, 2 from the officer, can stop the
  // pass.
  EXPECT_FALSE(brain.think(v).throwBag);
}

TEST(BotRulesTest, RobberRescuesAtTheBarsNearestThePrisonerUnlessAnOfficerGuardsTheJail) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  auto v = viewOf(E_Team::ROBBER, {36, -32});
  auto prisoner = avatarAt(2, E_Team::ROBBER, {37, -26});
  prisoner.caught = prisoner.inPrison = true;
  v.others = {prisoner};
  // The count is a field of its own beside the seen avatars, so both are set to agree.
  v.jailedTeamMates = 1;
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "rescue");
  EXPECT_NEAR(i.goal.x, 37, 1e-4);
  EXPECT_NEAR(i.goal.y, -27 - 0.45f, 1e-4);  // below the bottom bars

  v.others.push_back(avatarAt(3, E_Team::POLICE, {38, -29}));
  // From the old place the officer would be about 3.6 away and fleeing could hide the guard check;
  // from here it is about 18.
  v.self.pos = {20, -32};  // the officer is out of flee range, but guards the jail
  EXPECT_NE(brain.think(v).why, "rescue");
}

TEST(BotRulesTest, JailedRobberWalksToTheBarsNearestItsRescuerAndGrabsWhenItCan) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  auto v = viewOf(E_Team::ROBBER, {36, -24});
  v.self.caught = v.self.inPrison = true;
  v.others = {avatarAt(2, E_Team::ROBBER, {37, -27.5f})};
  auto i = brain.think(v);
  EXPECT_EQ(i.why, "jailed");
  EXPECT_TRUE(i.move);
  // The bars are at y -27, so the goal is 0.6 inside them, on the side where the rescuer stands.
  EXPECT_NEAR(i.goal.y, -27 + 0.6f, 1e-4);
  EXPECT_FALSE(i.grab);
  v.grabReady = true;
  EXPECT_TRUE(brain.think(v).grab);
}

TEST(BotRulesTest, RobberFetchesASeenBagElseSearchesTheSpawnsAndStandsStillBeforeTheMatch) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  auto v = viewOf(E_Team::ROBBER, {0, 0});
  EXPECT_EQ(brain.think(v).why, "seek");
  EXPECT_EQ(brain.think(v).goal, (Vec2{10, -10}));
  v.groundBags = {{4, 4}};
  EXPECT_EQ(brain.think(v).why, "fetch");
  v.matchRunning = false;
  // The bag is still in view, so standing still must win over fetching it.
  EXPECT_FALSE(brain.think(v).move);
}

TEST(BotRulesTest, AFeatureAddsOneRuleWhereItBelongs) {
  BotBrain brain(tuningFor(BotLevel::Normal), 1);
  // The last argument names the rule the new one goes in front of. Rules are tried in list order,
  // and one that returns nullopt leaves the choice to those after it.
  brain.addRule(
      E_Team::POLICE, "useItem",
      [](BotThought& t) -> std::optional<BotIntent> {
        if (t.view.others.empty()) return std::nullopt;
        BotIntent i;
        i.why = "useItem";
        return i;
      },
      "chase");
  EXPECT_EQ(brain.ruleNames(E_Team::POLICE), (std::vector<std::string>{"useItem", "chase", "lastSeen", "patrol"}));
  auto v = viewOf(E_Team::POLICE, {0, 0});
  v.others = {avatarAt(2, E_Team::ROBBER, {2, 0})};
  // A robber 2 away would also set off "chase", so this answer shows that the earlier rule wins.
  EXPECT_EQ(brain.think(v).why, "useItem");
}

}  // namespace
}  // namespace kop::bots
