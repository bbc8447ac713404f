// Whole clients driven by bots through their own input, on the in-process hub with a virtual clock: every rule
// of the match applies to them as to people. Seeds make each match repeatable.
#include <gtest/gtest.h>

#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "bot_cluster.h"
#include "match/items/item_random_spawner.h"

namespace kop::bots::test {
namespace {

using rules::E_Team;

struct BotSpec {
  const char* name;
  BotLevel level;
  E_Team side;
};

struct EndingCase;
void PrintTo(const EndingCase& c, std::ostream* os);

struct EndingCase {
  std::uint64_t seed;
  std::vector<BotSpec> bots;  // the first creates the room
  double leaveAt;             // > 0: the last bot's client leaves the room then (its side empties)
  Ending expected;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << "seed " << c.seed << " -> " << endingName(c.expected); }

class BotEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(BotEndingTest, MatchOfBotsEndsAsTheTableSays) {
  const auto& tc = GetParam();
  BotCluster cluster;
  std::vector<client::ClientContext*> cs;
  for (size_t i = 0; i < tc.bots.size(); ++i) {
    const auto& b = tc.bots[i];
    cs.push_back(&cluster.addBot(b.name, b.level, b.side, tc.seed * 100 + i));
  }
  ASSERT_TRUE(cluster.create(*cs[0], static_cast<int>(tc.bots.size()) + 1));
  for (size_t i = 1; i < cs.size(); ++i) ASSERT_TRUE(cluster.join(*cs[i]));
  ASSERT_TRUE(cluster.everyonePlaced());
  ASSERT_TRUE(cluster.startMatch(*cs[0]));
  const double started = cluster.now();
  bool left = false;
  ASSERT_TRUE(cluster.until(
      [&] {
        if (tc.leaveAt > 0 && !left && cluster.now() - started >= tc.leaveAt) {
          left = true;
          cluster.dropBot(*cs.back());
          cs.back()->net().leaveRoom();
        }
        return BotCluster::ending(*cs[0]) != Ending::None;
      },
      150))
      << "no ending after 150 s";
  EXPECT_STREQ(endingName(BotCluster::ending(*cs[0])), endingName(tc.expected)) << "seed " << tc.seed;
  // Every client still in the room saw the same ending.
  cluster.run(1);
  for (size_t i = 1; i < cs.size() - (left ? 1 : 0); ++i)
    EXPECT_STREQ(endingName(BotCluster::ending(*cs[i])), endingName(tc.expected));
}

INSTANTIATE_TEST_SUITE_P(SeedToEnding, BotEndingTest,
                         ::testing::Values(
                             // Sharp police against a dull robber catch it.
                             EndingCase{1,
                                        {{"HOST", BotLevel::Hard, E_Team::POLICE},
                                         {"COP", BotLevel::Hard, E_Team::POLICE},
                                         {"ROB", BotLevel::Easy, E_Team::ROBBER}},
                                        0,
                                        Ending::PoliceCatchAll},
                             // Sharp robbers keep the bag from a dull officer until the clock runs out.
                             EndingCase{5,
                                        {{"HOST", BotLevel::Hard, E_Team::ROBBER},
                                         {"ROB", BotLevel::Hard, E_Team::ROBBER},
                                         {"COP", BotLevel::Easy, E_Team::POLICE}},
                                        0,
                                        Ending::RobbersHold},
                             // The only officer leaves mid-match.
                             EndingCase{3,
                                        {{"HOST", BotLevel::Normal, E_Team::ROBBER},
                                         {"ROB", BotLevel::Normal, E_Team::ROBBER},
                                         {"COP", BotLevel::Normal, E_Team::POLICE}},
                                        12,
                                        Ending::Walkover}),
                         [](const ::testing::TestParamInfo<EndingCase>& named) {
                           const char* ending = named.param.expected == Ending::PoliceCatchAll ? "PoliceCatchAll"
                                                : named.param.expected == Ending::RobbersHold  ? "RobbersHold"
                                                                                               : "Walkover";
                           return "Seed" + std::to_string(named.param.seed) + ending;
                         });

class BotPlayTest : public ::testing::Test {
 protected:
  BotCluster cluster;
  // The first client (the master) puts out no item boxes: a detour for a box would change the walks a test
  // counts on.
  bool noItemBoxes = false;
  // A room of the given clients, every one on a side, the match running.
  void play(const std::vector<client::ClientContext*>& cs,
            const std::vector<std::pair<client::ClientContext*, bool>>& people) {
    ASSERT_TRUE(cluster.create(*cs[0], static_cast<int>(cs.size()) + 1));
    for (size_t i = 1; i < cs.size(); ++i) ASSERT_TRUE(cluster.join(*cs[i]));
    for (auto [c, police] : people) police ? BotCluster::gm(*c)->SpawnPolice() : BotCluster::gm(*c)->SpawnRobber();
    ASSERT_TRUE(cluster.everyonePlaced());
    if (noItemBoxes)
      for (auto* spawner : cs[0]->world().findComponents<match::ItemRandomSpawner>()) spawner->spawnAmount = 0;
    ASSERT_TRUE(cluster.startMatch(*cs[0]));
    cluster.run(0.5);
  }
  static Vec3 at(client::ClientContext& on, client::ClientContext& owner) {
    return BotCluster::avatarOf(on, owner)->position();
  }
  static avatar::RobberNet* robber(client::ClientContext& on, client::ClientContext& owner) {
    return BotCluster::part<avatar::RobberNet>(on, owner);
  }
};

TEST_F(BotPlayTest, PoliceBotCatchesARobberWhoStandsStill) {
  auto& rob = cluster.add("ROB");
  auto& cop = cluster.addBot("COP", BotLevel::Normal, E_Team::POLICE, 7);
  play({&rob, &cop}, {{&rob, false}});
  ASSERT_TRUE(cluster.until([&] { return robber(rob, rob)->isCaught; }, 60));
  // It walked there through its own input: the officer's own client moved it to the robber.
  EXPECT_LT((at(cop, cop) - at(cop, rob)).length(), 2.5f);
  ASSERT_TRUE(cluster.until([&] { return BotCluster::ending(rob) == Ending::PoliceCatchAll; }, 5));
  EXPECT_EQ(BotCluster::part<avatar::PlayerStatisticNet>(rob, cop)->robberCaught, 1);
}

TEST_F(BotPlayTest, RobberBotRescuesAJailedTeamMate) {
  auto& cop = cluster.add("COP");
  auto& saviour = cluster.addBot("SAVIOUR", BotLevel::Hard, E_Team::ROBBER, 11);
  auto& prisoner = cluster.addBot("PRISONER", BotLevel::Normal, E_Team::ROBBER, 12);
  noItemBoxes = true;  // the saviour would take the bag on its way to a box, and a carrier rescues nobody
  play({&cop, &saviour, &prisoner}, {{&cop, true}});
  // The officer steps onto the prisoner-to-be, then waits in a far corner.
  auto* me = BotCluster::avatarOf(cop, cop);
  me->setPosition(at(cop, prisoner));
  ASSERT_TRUE(cluster.until([&] { return robber(prisoner, prisoner)->inPrison; }, 5));
  cluster.run(1.6);
  me->setPosition({3, -30, 0});
  ASSERT_TRUE(cluster.until(
      [&] { return !robber(prisoner, prisoner)->isCaught && !robber(prisoner, prisoner)->inPrison; }, 60));
  EXPECT_TRUE(cluster.until(
      [&] { return BotCluster::part<avatar::PlayerStatisticNet>(cop, saviour)->robberReleased == 1; }, 3));
}

TEST_F(BotPlayTest, BotNeverActsOnAnAvatarItCannotSee) {
  auto& rob = cluster.add("ROB");
  auto& cop = cluster.addBot("COP", BotLevel::Easy, E_Team::POLICE, 5);
  play({&rob, &cop}, {{&rob, false}});
  auto* pilot = &cluster.bot(cop)->pilot();
  const float sight = tuningFor(BotLevel::Easy).sightRadius;
  // The robber hides in a far corner; the officer walks its patrol.
  BotCluster::avatarOf(rob, rob)->setPosition({2, -30, 0});
  cluster.run(0.5);
  int looks = pilot->looks(), chasesOutOfSight = 0, chases = 0;
  const double end = cluster.now() + 30;
  while (cluster.now() < end && !robber(rob, rob)->isCaught) {
    const Vec3 officer = at(cop, cop), target = at(cop, rob);
    cluster.frame();
    if (pilot->looks() == looks) continue;
    looks = pilot->looks();
    if (pilot->intent().why != "chase") continue;
    ++chases;
    if ((officer - target).length() > sight + 0.5f) ++chasesOutOfSight;
  }
  EXPECT_EQ(chasesOutOfSight, 0);
  // Within sight it does chase, so the count above could have caught a fault.
  if (chases == 0 && !robber(rob, rob)->isCaught) {
    BotCluster::avatarOf(rob, rob)->setPosition(at(rob, cop) + Vec3{3, 0, 0});
    EXPECT_TRUE(cluster.until([&] { return pilot->intent().why == "chase"; }, 3));
  }
}

}  // namespace
}  // namespace kop::bots::test
