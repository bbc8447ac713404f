// The avatar in the room's lobby: the lone-avatar check, side changes, kicks, restart requests, the master's
// announcement, end-of-match panels, holograms and missing controls.
#include <gtest/gtest.h>

#include "avatar/avatar_calls.h"

#include "avatar_cluster.h"
#include "support/match_state.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

// Reads the property as the client `on` sees it, so asking Bob's context about Alice checks the
// replicated value, not her local one. A missing key and a value that is not a string both give an
// empty string. An unknown nickname gives a marker text instead, so an expectation of "" fails if
// the player has left the room.
std::string propertyOf(client::ClientContext& on, const std::string& nickname, const char* key) {
  for (const auto& p : on.net().players()) {
    if (p.nickname != nickname) continue;
    auto it = p.properties.find(key);
    if (it == p.properties.end()) return {};
    const auto* s = std::get_if<std::string>(&it->second);
    return s ? *s : std::string();
  }
  return "<no such player>";
}

// The context pointers stay null until a test calls enter() or adds the clients itself, as the
// lone-host test does to keep Bob out at first.
class AvatarLobbyTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;  // master
  client::ClientContext* b = nullptr;

  // Alice creates the room before Bob joins, which makes her the master. Neither has an avatar
  // afterwards; each test spawns the ones it needs. With maxPlayers 2 the room is already full on
  // return.
  void enter(int maxPlayers = 10) {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    ASSERT_TRUE(cluster.create(*a, maxPlayers));
    ASSERT_TRUE(cluster.join(*b));
  }
};

TEST_F(AvatarLobbyTest, ClientSeeingOnlyItsOwnAvatarWhileOthersPickedLeavesWithinFiveSeconds) {
  enter();
  // Bob has taken a side, but his avatar never reaches Alice.
  b->net().setLocalPlayerProperties({{"Role", std::string("Police")}, {"DoneSelectRole", std::string("Yes")}});
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  ASSERT_NE(alice, nullptr);
  // Taken right after the spawn, so the five seconds are counted from the avatar's creation and
  // not from joining the room.
  const double start = cluster.now();
  ASSERT_TRUE(cluster.until([&] { return !a->net().inRoom(); }, 5.0));
  EXPECT_LE(cluster.now() - start, 5.0);
  EXPECT_EQ(a->world().prefs().getString(ui::prefs::kAloneBug), "Yes");
  // The scene change gets its own wait, because leaving the room and arriving in the menu need not
  // happen in the same frame.
  EXPECT_TRUE(cluster.until([&] { return a->sceneName() == "MainMenu"; }, 2));
}

TEST_F(AvatarLobbyTest, LoneAvatarCheckStaysWhenTheOthersAreSeenAndStopsAtTheMatchStart) {
  enter();
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  ASSERT_NE(cluster.spawn(*b, E_Team::POLICE), nullptr);
  auto* gm = AvatarCluster::gm(*a);
  cluster.run(6.5);
  EXPECT_TRUE(a->net().inRoom());
  EXPECT_EQ(a->world().prefs().getString(ui::prefs::kAloneBug), "");
  EXPECT_EQ(alice->loneChecks(), 2);  // at 1 s and 6 s
  EXPECT_EQ(test::fieldsOf(*alice)["totalLocalPlayer"].get<int>(), 2);
  EXPECT_GE(kop::test::matchField<int>(gm, "slotRefreshRequests"), 2);  // each check refreshes the slots
  EXPECT_FALSE(kop::test::matchField(gm, "checkingUpdate"));

  kop::test::MatchRigging::startPhase(*gm);
  cluster.frame();
  EXPECT_FALSE(test::fieldsOf(*alice)["startRepeat"].get<bool>());
  // Checks at 1 s and 6 s put the next one at 11 s. The clock stood at 6.5 s, so five more seconds
  // pass that point, and a count still at 2 shows that the repeat has stopped.
  cluster.run(5);
  EXPECT_EQ(alice->loneChecks(), 2);
}

TEST_F(AvatarLobbyTest, SideChangeInAFullRoomOnlyClosesTheSlotMenus) {
  // Alice and Bob fill both places, so there is no room for a change of side.
  enter(2);
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  auto* gm = AvatarCluster::gm(*a);
  // Read as a baseline, so that menu closes from before the call do not count.
  const int closes = kop::test::matchField<int>(gm, "slotMenuCloses");
  alice->view()->rpc(calls::kChangeSideRole, net::RpcTarget::All, std::string("Police"));
  cluster.run(0.5);
  EXPECT_EQ(kop::test::matchField<int>(gm, "slotMenuCloses"), closes + 1);
  ASSERT_TRUE(gm->localPlayer());
  // Comparing the game objects proves that this is the same avatar, not a new one spawned on the
  // same side.
  EXPECT_EQ(&gm->localPlayer()->getComponent<PlayerControllerNet>()->gameObject(), &alice->gameObject());
  EXPECT_EQ(alice->team(), E_Team::ROBBER);
  EXPECT_EQ(propertyOf(*b, "ALICE", "Role"), "Robber");
}

TEST_F(AvatarLobbyTest, SideChangeRespawnsOnTheOtherSideEverywhere) {
  enter();
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  // The respawn destroys this avatar, so its id is kept for the later lookups and `alice` must not
  // be used after the call has run.
  const int oldId = alice->view()->viewId();
  // Bob must hold a copy first; otherwise the null lookup of the old id on his client would prove
  // nothing about removal.
  ASSERT_NE(cluster.copyOn(*b, *alice), nullptr);
  alice->view()->rpc(calls::kChangeSideRole, net::RpcTarget::All, std::string("Police"));
  cluster.run(0.5);

  auto* gm = AvatarCluster::gm(*a);
  ASSERT_TRUE(gm->localPlayer());
  auto* police = gm->localPlayer()->getComponent<PlayerControllerNet>();
  EXPECT_EQ(police->team(), E_Team::POLICE);
  EXPECT_EQ(police->gameObject().tag(), "Police");
  EXPECT_EQ(a->view(oldId), nullptr);
  EXPECT_EQ(b->view(oldId), nullptr);
  EXPECT_EQ(a->world().prefs().getString(ui::prefs::kCurrentTeam), "Police");
  EXPECT_EQ(propertyOf(*b, "ALICE", "Role"), "Police");
  auto* copy = cluster.copyOn(*b, *police);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->gameObject().tag(), "Police");
}

TEST_F(AvatarLobbyTest, SideChangeSentByAnotherClientChangesNothing) {
  enter();
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  auto* aliceOnBob = cluster.copyOn(*b, *alice);
  ASSERT_NE(aliceOnBob, nullptr);
  const int id = alice->view()->viewId();
  // Sent through Bob's copy of the avatar, so the sender is not its owner. The call still reaches
  // every client, Alice's included.
  aliceOnBob->view()->rpc(calls::kChangeSideRole, net::RpcTarget::All, std::string("Police"));
  cluster.run(0.5);
  ASSERT_NE(a->view(id), nullptr);  // the avatar was not replaced
  EXPECT_EQ(alice->team(), E_Team::ROBBER);
  EXPECT_EQ(propertyOf(*b, "ALICE", "Role"), "Robber");
}

TEST_F(AvatarLobbyTest, KickAndSurplusRemovalFromTheMasterMakeOnlyTheOwnerLeave) {
  // Both calls make the guest leave; `banned` is the preference it should then hold, "Yes" after a
  // kick and empty after a surplus removal.
  struct Case {
    const client::RemoteCall<>* call;
    const char* banned;
  };
  for (const Case c : {Case{&calls::kHostKickPlayer, "Yes"}, Case{&calls::kRemoveAdditionalPlayer, ""}}) {
    SCOPED_TRACE(std::string(c.call->name()));
    // A new cluster for each case keeps the "Yes" stored by the kick from reaching the second
    // case, which expects an empty value.
    AvatarCluster room;
    auto& host = room.add("ALICE");
    auto& guest = room.add("BOB");
    auto& other = room.add("CAROL");
    ASSERT_TRUE(room.create(host));
    ASSERT_TRUE(room.join(guest));
    ASSERT_TRUE(room.join(other));
    auto* bob = room.spawn(guest, E_Team::ROBBER);
    auto* bobOnHost = room.copyOn(host, *bob);
    auto* bobOnCarol = room.copyOn(other, *bob);
    ASSERT_TRUE(bobOnHost && bobOnCarol);
    bobOnCarol->view()->rpc(*c.call, net::RpcTarget::All);  // only the master client may send it
    // Longer than the 2 s granted to the master's call below, so a delayed departure would still
    // be noticed.
    room.run(2.5);
    EXPECT_EQ(guest.world().prefs().getString(ui::prefs::kIsBanned), "");
    ASSERT_TRUE(guest.net().inRoom());
    // The same call now goes out from the host's copy. It targets all clients, yet the host has to
    // stay in the room: only the avatar's owner reacts.
    bobOnHost->view()->rpc(*c.call, net::RpcTarget::All);
    EXPECT_TRUE(room.until([&] { return !guest.net().inRoom(); }, 2));
    EXPECT_TRUE(host.net().inRoom());
    EXPECT_EQ(guest.world().prefs().getString(ui::prefs::kIsBanned), c.banned);
    EXPECT_EQ(host.world().prefs().getString(ui::prefs::kIsBanned), "");
  }
}

TEST_F(AvatarLobbyTest, RestartAskedByAGuestClearsItsSideAndTheMasterReloadsTheMap) {
  enter();
  cluster.spawn(*a, E_Team::ROBBER);
  auto* bob = cluster.spawn(*b, E_Team::POLICE);
  cluster.run(0.5);
  bob->AskToRestart();
  // A removed property and an empty one both satisfy this wait, but a missing Bob does not, since
  // propertyOf then returns its marker text.
  ASSERT_TRUE(cluster.until([&] { return propertyOf(*a, "BOB", "DoneSelectRole").empty(); }, 2));
  EXPECT_EQ(propertyOf(*a, "BOB", "Role"), "");
  // The reload removes every avatar; both clients are back in a fresh map scene.
  ASSERT_TRUE(cluster.until(
      [&] {
        // The controllers are fetched again at each poll because the reload replaces the scene's
        // objects, and each is tested for null before its localPlayer() is read. Pointers taken
        // before the reload are not used again.
        return a->world().findAllByTag("Robber").empty() && b->world().findAllByTag("Police").empty() &&
               AvatarCluster::gm(*a) && !AvatarCluster::gm(*a)->localPlayer() && AvatarCluster::gm(*b) &&
               !AvatarCluster::gm(*b)->localPlayer();
      },
      3));
  EXPECT_TRUE(cluster.inMap(*a));
  EXPECT_TRUE(cluster.inMap(*b));
}

TEST_F(AvatarLobbyTest, MasterAvatarAnnouncesItselfAndArmsTheLoneHostTimeout) {
  a = &cluster.add("ALICE");
  ASSERT_TRUE(cluster.create(*a));
  auto* gmA = AvatarCluster::gm(*a);
  // Starting from zero makes the full duration seen after the spawn proof that the avatar set the
  // timer.
  kop::test::MatchRigging::setLoneHostTimer(*gmA, 0);
  // The avatar arms the time-out at its creation; from the next frame on the controller counts it down
  // while the master is alone in the room.
  gmA->SpawnRobber();
  ASSERT_TRUE(gmA->localPlayer());
  EXPECT_FLOAT_EQ(kop::test::matchField<float>(gmA, "timeoutTimer"),
                  kop::test::matchField<float>(gmA, "timeoutDuration"));
  cluster.frame();
  EXPECT_TRUE(kop::test::matchField(gmA, "timeoutEnable"));  // alone in the room
  EXPECT_FLOAT_EQ(kop::test::matchField<float>(gmA, "timeoutTimer"),
                  kop::test::matchField<float>(gmA, "timeoutDuration") - static_cast<float>(AvatarCluster::kFrame));
  auto entered = [&] {
    std::vector<std::string> lines;
    for (const auto& l : kop::test::matchField<nlohmann::json>(gmA, "ConnectionInfoList")) lines.push_back(l);
    return lines;
  };
  ASSERT_TRUE(cluster.until([&] { return !entered().empty(); }, 1));
  EXPECT_EQ(entered().front(), "ALICE has joined the game");

  b = &cluster.add("BOB");
  ASSERT_TRUE(cluster.join(*b));
  cluster.run(0.5);
  // Copied after Bob has joined but before he has an avatar, so only lines caused by his spawn
  // could make the lists differ.
  const auto notices = entered();
  cluster.spawn(*b, E_Team::POLICE);
  cluster.run(0.5);
  EXPECT_FALSE(kop::test::matchField(gmA, "timeoutEnable"));
  EXPECT_EQ(entered(), notices);  // a guest's avatar announces nothing
}

TEST_F(AvatarLobbyTest, EndPanelsAndHologramsShowForTheOwnerOnly) {
  enter();
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  auto* aliceOnBob = cluster.copyOn(*b, *alice);
  auto panel = [](client::ClientContext& c, const char* name) {
    return c.world().ui().find(std::string(kSafeAreaPath) + "/" + name);
  };
  struct Case {
    bool win;
    E_Team team;
    const char* shown;
  };
  const Case cases[] = {{true, E_Team::ROBBER, kRobberWinPanel},
                        {true, E_Team::POLICE, kPoliceWinPanel},
                        {false, E_Team::ROBBER, kRobberLosePanel},
                        {false, E_Team::POLICE, kPoliceLosePanel}};
  const char* all[] = {kRobberWinPanel, kRobberLosePanel, kPoliceWinPanel, kPoliceLosePanel};
  for (const auto& c : cases) {
    // Both copies get the same call; Alice's own must open the panel, while the one on Bob's
    // client must leave his screen alone.
    for (auto* copy : {alice, aliceOnBob}) c.win ? copy->DisplayWinScreen(c.team) : copy->DisplayLoseScreen(c.team);
    for (const char* p : all) {
      ASSERT_NE(panel(*a, p), nullptr) << p;
      // Exactly one of the four panels may be open: for a lost match as police, kPoliceLosePanel
      // is visible and the other three are hidden.
      EXPECT_EQ(panel(*a, p)->visible(), std::string(p) == c.shown) << teamName(c.team) << " " << p;
      EXPECT_FALSE(panel(*b, p)->visible()) << "not on another client's copy: " << p;
    }
    // Also closes the panel before the next case, which expects the other three to be hidden.
    cluster.run(2.1);
    for (const char* p : all) EXPECT_FALSE(panel(*a, p)->visible()) << "hidden after 2 s: " << p;
  }

  const std::string hologram = "sounds/PS_UI_HologramOpen";
  // Counts are compared with these starting values, so earlier plays of the sound do not matter.
  const int onA = kop::test::timesPlayed(*a, hologram), onB = kop::test::timesPlayed(*b, hologram);
  aliceOnBob->ShowHologram(E_Team::ROBBER);
  EXPECT_EQ(kop::test::timesPlayed(*b, hologram), onB);
  alice->ShowHologram(E_Team::ROBBER);
  EXPECT_EQ(kop::test::timesPlayed(*a, hologram), onA + 1);
}

TEST_F(AvatarLobbyTest, AvatarCopesWithMissingControls) {
  enter();
  auto* group = a->world().ui().find(kControllerGroupPath);
  ASSERT_NE(group, nullptr);
  // The buttons have to go before the spawn, since the avatar's list of missing controls is
  // expected to be filled as soon as it exists.
  group->removeChild(*group->findChild("ButtonDash"));
  group->removeChild(*group->findChild("TogglePet"));
  auto* alice = cluster.spawn(*a, E_Team::ROBBER);
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->controls().missing, (std::vector<std::string>{"ButtonDash", "TogglePet"}));
  // The dash is triggered by input instead of the removed button, showing that the action does not
  // depend on it.
  a->world().input().tap("Dash");
  cluster.frame();
  EXPECT_EQ(test::stateField(*alice), E_State::DASH);
  cluster.run(0.5);
  // Repositioning must also work without the dash button, and it leaves dashTimer at 0.
  alice->SetPlayerPosition({1, 1, 0});
  EXPECT_EQ(test::fieldsOf(*alice)["dashTimer"].get<float>(), 0);
}

}  // namespace
}  // namespace kop::avatar
