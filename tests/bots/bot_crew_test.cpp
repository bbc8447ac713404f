// A person's client hosting bots for its room: filling the free places from the slot options, a bot leaving
// when a person takes its place, Practice starting at once, and a match with bots paying nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "bot_cluster.h"
#include "bots/bot_crew.h"
#include "bots/bot_player.h"
#include "engine/ui_tree.h"
#include "match/button_avatar.h"

namespace kop::bots::test {
namespace {

using rules::E_Team;

class BotCrewTest : public ::testing::Test {
 protected:
  BotCluster cluster;

  BotCrew* crew(client::ClientContext& c) {
    auto* crew = c.controllers().get<BotCrew>();
    if (crew)
      crew->setNetworkFactory([this] { return std::make_unique<net::RoomClient>(cluster.hub.createEndpoint()); });
    return crew;
  }
  static int playersIn(client::ClientContext& c) {
    const auto* room = c.net().currentRoom();
    return room ? room->playerCount : 0;
  }
  static int bots(client::ClientContext& c) {
    int n = 0;
    for (const auto& p : c.net().players()) n += isBotNickname(p.nickname);
    return n;
  }
  static std::string pathOf(const engine::UiNode& node) {
    std::string path;
    for (const auto* n = &node; n; n = n->parent()) path = n->name() + (path.empty() ? "" : "/" + path);
    return path;
  }
  static nlohmann::json snapshot(client::ClientContext& c) {
    nlohmann::json j;
    if (auto* m = BotCluster::gm(c)) m->describe(j);
    return j;
  }
};

TEST_F(BotCrewTest, HostFillsFromAnEmptySlotKeepingOnePlaceAndBotsLeaveWhenPeopleTakeTheirPlaces) {
  auto& host = cluster.add("HOST");
  ASSERT_TRUE(cluster.create(host, 5));
  auto* c = crew(host);
  ASSERT_NE(c, nullptr);
  BotCluster::gm(host)->SpawnRobber();
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(host)->localPlayer().alive(); }));

  // The host opens an empty police slot: "Fill with bots" is offered and sends bots for all places but one.
  auto* slot = BotCluster::gm(host)->slotAt(E_Team::POLICE, 0);
  ASSERT_NE(slot, nullptr);
  slot->OpenOptions();
  auto* fill = slot->part("OptionGroup/FillBots");
  ASSERT_TRUE(fill && fill->visibleInHierarchy());
  ASSERT_TRUE(host.world().ui().press(pathOf(*fill)));
  ASSERT_TRUE(cluster.until([&] { return playersIn(host) == 4; }, 10));
  EXPECT_EQ(bots(host), 3);
  // Each bot takes a side and shows in the slots with its tag.
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::filledSlots(BotCluster::gm(host), E_Team::ROBBER) +
                   kop::test::filledSlots(BotCluster::gm(host), E_Team::POLICE) ==
               4;
      },
      10));
  // Every bot's slot shows its tag; the host's does not.
  const auto slots = snapshot(host);
  int tagged = 0;
  for (const char* side : {"policeAvatars", "robberAvatars"})
    for (const auto& s : slots[side]) tagged += isBotNickname(s.value("name", std::string()));
  EXPECT_EQ(tagged, 3) << slots["policeAvatars"].dump() << slots["robberAvatars"].dump();

  // A friend takes the open place: the room is full, so one bot leaves and its avatar goes with it.
  auto& friendly = cluster.add("FRIEND");
  ASSERT_TRUE(cluster.join(friendly));
  ASSERT_TRUE(cluster.until([&] { return bots(host) == 2 && playersIn(host) == 4; }, 5));
  EXPECT_EQ(c->size(), 2);
  BotCluster::gm(friendly)->RandomRoleAssigned();
  EXPECT_TRUE(cluster.until(
      [&] {
        return static_cast<int>(host.world().findComponents<avatar::PlayerControllerNet>().size()) == 4 &&
               BotCluster::gm(friendly)->localPlayer().alive();
      },
      10));

  // The host leaves: the bots leave with it.
  host.net().leaveRoom();
  EXPECT_TRUE(cluster.until([&] { return bots(friendly) == 0; }, 5));
}

TEST_F(BotCrewTest, PracticeStartsAtOnceAndItsMatchPaysNothingAndSaysSo) {
  auto& person = cluster.add("PERSON");
  ASSERT_TRUE(cluster.onMaster(person));
  auto* c = crew(person);
  ASSERT_NE(c, nullptr);
  c->setLevel(BotLevel::Hard);
  ASSERT_TRUE(c->practice(c->level(), "Map01", 4));
  ASSERT_TRUE(cluster.inMap(person));
  EXPECT_FALSE(person.net().currentRoom()->isVisible);
  ASSERT_TRUE(cluster.until([&] { return bots(person) == 3; }, 10));
  BotCluster::gm(person)->SpawnPolice();
  // Nobody presses start: the match begins once everyone has a side.
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(person)->matchStarted(); }, 30));
  // Kupang held are worth points at the end, so the person has something that would be paid.
  auto* stats = BotCluster::part<avatar::PlayerStatisticNet>(person, person);
  ASSERT_NE(stats, nullptr);
  stats->AddKupang(5);
  // The match runs to its end screen (the person stands still; hard bots play it out).
  ASSERT_TRUE(cluster.until(
      [&] { return snapshot(person).contains("endScreen") && snapshot(person).value("matchSettled", false); }, 150));
  const auto j = snapshot(person);
  EXPECT_TRUE(j["endScreen"]["botMatchNote"].get<bool>());
  EXPECT_GT(stats->totalPoint, 0);
  EXPECT_EQ(j.value("paidAmount", -1), 0);
  auto* note = person.world().ui().find("CanvasRoot/SafeAreaUI/EndScreen2/BotMatchNote");
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->visibleInHierarchy());
}

TEST_F(BotCrewTest, FillIsTheHostsAloneAndNeverDuringTheMatch) {
  auto& host = cluster.add("HOST");
  auto& guest = cluster.add("GUEST");
  ASSERT_TRUE(cluster.create(host, 4));
  ASSERT_TRUE(cluster.join(guest));
  EXPECT_EQ(crew(guest)->fill(BotLevel::Easy, false), 0);  // not the host
  BotCluster::gm(host)->SpawnRobber();
  BotCluster::gm(guest)->SpawnPolice();
  ASSERT_TRUE(cluster.everyonePlaced());
  ASSERT_TRUE(cluster.startMatch(host));
  EXPECT_EQ(crew(host)->fill(BotLevel::Easy, true), 0);  // the match runs
  cluster.run(1);
  EXPECT_EQ(bots(host), 0);
}

}  // namespace
}  // namespace kop::bots::test
