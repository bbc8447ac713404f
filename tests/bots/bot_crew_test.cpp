// A person's client hosting bots for its room: filling the free places from the slot options, a bot leaving
// when a person takes its place, Practice starting at once, and a match with bots paying nothing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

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

// An HTTP service on loopback that answers every request with 404 and counts them.
class CountingHttp {
 public:
  CountingHttp() {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.status = 404;
      return httplib::Server::HandlerResponse::Handled;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~CountingHttp() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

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
  // The person alone in a practice room of `players` on Map01, until its bots are all in.
  void startPractice(client::ClientContext& person, int players, bool hardBots) {
    ASSERT_TRUE(cluster.onMaster(person));
    auto* c = crew(person);
    ASSERT_NE(c, nullptr);
    if (hardBots) c->setLevel(BotLevel::Hard);
    ASSERT_TRUE(c->practice(c->level(), "Map01", players));
    ASSERT_TRUE(cluster.inMap(person));
    ASSERT_TRUE(cluster.until([&] { return bots(person) == players - 1; }, 10));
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

// A bot's client composes none of a person's services: with the cloud and every feed at one address, the bots
// a host sends into its room ask it nothing, where a person's client starting with the same settings does.
TEST_F(BotCrewTest, ABotsClientMakesNoHttpRequest) {
  CountingHttp forBots, forPerson;
  auto settle = [&](double seconds) {  // the HTTP threads work in real time
    for (int i = 0; i < 10; ++i) {
      cluster.run(seconds / 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  };
  auto& person = cluster.add("PERSON", [&](client::ClientContext& c) { c.settings().cloudUrl = forPerson.url(); });
  auto& host = cluster.add("HOST");
  ASSERT_TRUE(cluster.create(host, 4));
  auto* c = crew(host);
  ASSERT_NE(c, nullptr);
  BotCluster::gm(host)->SpawnPolice();
  host.settings().cloudUrl = forBots.url();  // what the bots take over from their host
  ASSERT_EQ(c->fill(BotLevel::Normal, true), 3);
  host.settings().cloudUrl = "http://127.0.0.1:9";  // the host's own later requests are not counted
  ASSERT_TRUE(cluster.until([&] { return playersIn(host) == 4 && bots(host) == 3; }, 10));
  ASSERT_TRUE(cluster.until(
      [&] { return static_cast<int>(host.world().findComponents<avatar::PlayerControllerNet>().size()) == 4; }, 10));
  settle(3);
  EXPECT_EQ(forBots.requests.load(), 0);
  EXPECT_GT(forPerson.requests.load(), 0);  // the counter sees what a client asks
  (void)person;
}

TEST_F(BotCrewTest, PracticeStartsAtOnceAndItsMatchPaysNothingAndSaysSo) {
  auto& person = cluster.add("PERSON");
  ASSERT_NO_FATAL_FAILURE(startPractice(person, 4, true));
  EXPECT_FALSE(person.net().currentRoom()->isVisible);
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

// The reloaded map still reads last match's sides until each client's reset comes back: the next practice
// match must wait for the person to take a side again, and then have the person in it.
TEST_F(BotCrewTest, PracticeNextMatchWaitsForThePersonToTakeASideAgain) {
  auto& person = cluster.add("PERSON");
  ASSERT_NO_FATAL_FAILURE(startPractice(person, 4, true));
  BotCluster::gm(person)->SpawnRobber();
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(person)->matchStarted(); }, 30));
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(person)->matchEnded(); }, 150));
  // The end screen counts down and the map reloads into the lobby.
  ASSERT_TRUE(cluster.until(
      [&] {
        auto* m = BotCluster::gm(person);
        return m && !m->matchEnded() && !m->matchStarted() && !m->localPlayer().alive();
      },
      60));
  cluster.run(8);  // the bots take their sides; the person has not
  EXPECT_FALSE(BotCluster::gm(person)->matchStarted());
  EXPECT_FALSE(snapshot(person).value("hostStart", false));
  BotCluster::gm(person)->RandomRoleAssigned();
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(person)->matchStarted(); }, 30));
  EXPECT_TRUE(BotCluster::gm(person)->localPlayer().alive());
}

// Practice bots wait for the person: in a room of five the one police place is still the person's to take
// seconds after the bots came in.
TEST_F(BotCrewTest, PracticeBotsLeaveThePersonTheChoiceOfSide) {
  auto& person = cluster.add("PERSON");
  ASSERT_NO_FATAL_FAILURE(startPractice(person, 5, false));
  cluster.run(4);
  for (const auto& p : person.net().players()) {
    if (!isBotNickname(p.nickname)) continue;
    auto it = p.properties.find("Role");
    EXPECT_TRUE(it == p.properties.end() || std::get<std::string>(it->second).empty()) << p.nickname;
  }
  BotCluster::gm(person)->SpawnPolice();
  ASSERT_TRUE(cluster.until([&] { return BotCluster::gm(person)->matchStarted(); }, 30));
  auto* own = BotCluster::part<avatar::PlayerControllerNet>(person, person);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->team(), E_Team::POLICE);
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
