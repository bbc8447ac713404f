// The in-room lobby with several clients: slots per room size, side counts, the automatic and the host's
// start, the host alone, kicks, surplus avatars, a master leaving, slot options and the room code.
#include <gtest/gtest.h>

#include <functional>

#include "avatar/player_controller_net.h"
#include "client/net_view.h"
#include "lobby_cluster.h"
#include "match/button_status.h"
#include "match/choose_for_me_countdown.h"
#include "match/lobby_feed.h"
#include "match/match_calls.h"
#include "net/client_services.h"
#include "support/match_state.h"
#include "support/recording_audio_output.h"
#include "support/recording_voice_chat.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"

namespace kop::lobby {
namespace {

using test::LobbyCluster;

// Drives several clients through the lobby of one room and checks what each of them sees. A test
// usually brings players in with enter, gives them sides with take, lets the shared virtual clock
// run while calls and properties travel through the hub, and then reads match fields and interface
// nodes client by client. Client 0 creates the room and is its host until the role moves, so what
// it does reaches the others only after some frames. Nodes are looked up through the client's game
// manager, so that client must be in the map scene.
engine::UiNode* lobby(client::ClientContext& c, const std::string& rel) { return LobbyCluster::gm(c)->lobbyNode(rel); }

TEST(LobbySlots, SlotButtonsFollowTheRoomSize) {
  // Places per side, indexed by room size minus 2; each pair adds up to the size. Size 5 reads
  // index 3: 3 robbers and 2 police.
  const int robbers[] = {1, 2, 2, 3, 4, 4, 5, 5, 6};
  const int police[] = {1, 1, 2, 2, 2, 3, 3, 4, 4};
  LobbyCluster cluster;
  auto& a = cluster.add("ALICE");
  for (int size = 2; size <= 10; ++size) {
    SCOPED_TRACE(size);
    ASSERT_FALSE(cluster.create(a, size).empty());
    // Looked up again in each round, since every create loads the map scene anew after the return
    // to the menu.
    auto* gm = LobbyCluster::gm(a);
    EXPECT_EQ(kop::test::matchField<nlohmann::json>(gm, "robberAvatars").size(),
              static_cast<size_t>(robbers[size - 2]));
    EXPECT_EQ(kop::test::matchField<nlohmann::json>(gm, "policeAvatars").size(), static_cast<size_t>(police[size - 2]));
    EXPECT_EQ(lobby(a, "SlotGroup/RobberSlots")->childCount(),
              kop::test::matchField<nlohmann::json>(gm, "robberAvatars").size());
    EXPECT_EQ(gm->slotAt(match::E_Team::ROBBER, 0)->side(), match::E_Team::ROBBER);
    EXPECT_EQ(gm->slotAt(match::E_Team::POLICE, 0)->side(), match::E_Team::POLICE);
    EXPECT_EQ(gm->slotAt(match::E_Team::ROBBER, 0)->nameText(), "Empty");
    EXPECT_EQ(lobby(a, "SidePickPanel/ButtonRobber/RobberCountText")->text, "0 / " + std::to_string(robbers[size - 2]));
    gm->LeaveRoom();
    // The same client hosts the next size, so it has to be back in the menu and the lobby before
    // the loop goes on.
    ASSERT_TRUE(cluster.until([&] { return a.sceneName() == "MainMenu" && a.net().inLobby(); }));
  }
}

TEST(ButtonStatusTest, PressStateOnlyOnAnEnabledButtonAndTheGrabButtonGrabs) {
  engine::Operations ops;
  engine::UiTree ui(ops, nullptr);
  auto& root = ui.addRoot("Controls");
  auto& dash = root.addChild("ButtonDash", engine::UiKind::Button);
  auto& grab = root.addChild("ButtonGrab", engine::UiKind::Button);
  // Both buttons get a callback that raises this one counter, so a grab fired by the dash button
  // would show up as well. Only the flag in the second constructor argument differs.
  int grabs = 0;
  match::ButtonStatus dashState(dash, false, [&] { ++grabs; });
  match::ButtonStatus grabState(grab, true, [&] { ++grabs; });
  ASSERT_TRUE(ui.pointerDown("Controls/ButtonDash"));
  EXPECT_TRUE(dashState.pressed());
  EXPECT_EQ(grabs, 0);  // only the grab button grabs
  ASSERT_TRUE(ui.pointerUp("Controls/ButtonDash"));
  EXPECT_FALSE(dashState.pressed());
  ASSERT_TRUE(ui.pointerDown("Controls/ButtonGrab"));
  EXPECT_TRUE(grabState.pressed());
  EXPECT_EQ(grabs, 1);
  EXPECT_TRUE((ui.pointerUp("Controls/ButtonGrab")).ok);
  grab.setInteractable(false);
  grab.onPointerDown();  // a disabled button keeps its state and does not grab
  EXPECT_FALSE(grabState.pressed());
  EXPECT_EQ(grabs, 1);
}

// A public room of four with its players; the first creates it.
class LobbyTest : public ::testing::Test {
 protected:
  // Adds the clients first, then lets the first create the room and the others join in the order
  // of the names, so ALICE is the host and BOB the next player in line. The name table allows at
  // most eight players, and the number must also fit the room size.
  void enter(int players, int size = 4, bool isPrivate = false) {
    const char* names[] = {"ALICE", "BOB", "CAROL", "DAVE", "ERIN", "FRANK", "GRACE", "HEIDI"};
    for (int i = 0; i < players; ++i) c.push_back(&cluster.add(names[i]));
    code = cluster.create(*c[0], size, isPrivate);
    ASSERT_FALSE(code.empty());
    for (int i = 1; i < players; ++i) ASSERT_TRUE(cluster.join(*c[i], code));
  }
  // Fetches the manager on each call instead of keeping a pointer, so it follows the client across
  // scene loads.
  match::GameManager* gm(int i) { return LobbyCluster::gm(*c[i]); }

  LobbyCluster cluster;
  // Refers to the contexts handed out by the cluster, in order of entry; index i here matches
  // gm(i). Tests that bring in a late player append to it before using that index.
  std::vector<client::ClientContext*> c;
  // The name of the created room, kept so that later players can join it.
  std::string code;
};

TEST_F(LobbyTest, AutomaticStartArmsWhenEveryPlaceIsFilledAndDisarmsWhenOneEmpties) {
  // A room of four has two places per side. Three of them are taken first, which leaves one police
  // place open and the automatic start unarmed.
  enter(4);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], false));
  ASSERT_TRUE(cluster.take(*c[2], true));
  cluster.run(5.5);  // the master's own avatar refreshes its slots every 5 s
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(kop::test::matchField(gm(i), "autoStartEnable")) << i;
  EXPECT_EQ(kop::test::filledSlots(gm(0), match::E_Team::ROBBER), 2);
  EXPECT_EQ(kop::test::filledSlots(gm(0), match::E_Team::POLICE), 1);
  // Both robber places are taken, so the player who has not chosen yet sees "Full" in place of a
  // count and cannot press the button.
  EXPECT_EQ(lobby(*c[3], "SidePickPanel/ButtonRobber/RobberCountText")->text, "Full");
  EXPECT_FALSE(lobby(*c[3], "SidePickPanel/ButtonRobber")->interactable());

  ASSERT_TRUE(cluster.take(*c[3], true));
  // The limit is a little over the 5 s refresh period, so at least one refresh falls inside it
  // even if the change just missed the previous one.
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::matchField(gm(0), "autoStartEnable") && kop::test::matchField(gm(1), "autoStartEnable") &&
               kop::test::matchField(gm(2), "autoStartEnable") && kop::test::matchField(gm(3), "autoStartEnable");
      },
      5.5));
  cluster.run(1);
  // The automatic countdown starts at ten; one second after arming it shows 9.
  EXPECT_EQ(lobby(*c[1], "HostText")->text, "Match starts in 9");

  c[2]->net().leaveRoom();
  ASSERT_TRUE(cluster.until(
      [&] {
        return !kop::test::matchField(gm(0), "autoStartEnable") && !kop::test::matchField(gm(1), "autoStartEnable");
      },
      3));
  // One second of the countdown had passed before the player left. Nine more bring it to ten, so a
  // countdown that had only been hidden would have started the match by now.
  cluster.run(9);
  EXPECT_FALSE(kop::test::matchField(gm(0), "hostStart"));
  EXPECT_EQ(lobby(*c[1], "HostText")->text, "Host: ALICE");
}

TEST_F(LobbyTest, AutomaticStartCountsDownAndPlacesEveryoneOnTheirSide) {
  enter(2, 2);
  // The graphical front end puts the in-match settings button beside the lobby; headless, the test does.
  auto* settings = LobbyCluster::ui(*c[1], "CanvasRoot/SafeAreaUI/ButtonOpenSettings");
  if (!settings)
    settings =
        &LobbyCluster::ui(*c[1], "CanvasRoot/SafeAreaUI")->addChild("ButtonOpenSettings", engine::UiKind::Button);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(1), "autoStartEnable"); }, 3));
  // Two countdowns follow each other: about ten seconds until hostStart, hence the limit of 11,
  // and then about three until gameStart, hence the limit of 4 further down.
  ASSERT_TRUE(cluster.until(
      [&] { return kop::test::matchField(gm(0), "hostStart") && kop::test::matchField(gm(1), "hostStart"); }, 11));
  EXPECT_FALSE(lobby(*c[1], "LobbyButtonGroup/ButtonLeave")->interactable());
  EXPECT_FALSE(c[1]->net().currentRoom()->isOpen);
  // The wait above ends as soon as both flags are set; one more frame gives the button time to
  // follow the flag.
  cluster.frame();
  EXPECT_FALSE(settings->interactable());  // no settings while the countdown runs
  ASSERT_TRUE(cluster.until(
      [&] { return kop::test::matchField(gm(0), "gameStart") && kop::test::matchField(gm(1), "gameStart"); }, 4));
  EXPECT_TRUE(settings->interactable());
  EXPECT_FALSE(lobby(*c[0], "LobbyButtonGroup")->visible());
  // The placement travels via the server: the owner moves on the echo.
  ASSERT_TRUE(cluster.until(
      [&] {
        // Which point of a side a player gets is left open: any point of that side within 0.01
        // counts. Robber points are tried for client 0 and police points for client 1, so a
        // swapped placement fails.
        auto near = [](const Vec3& p, const std::vector<Vec3>& pts) {
          for (const auto& q : pts)
            if ((p - q).length() < 0.01f) return true;
          return false;
        };
        return near(gm(0)->localPlayer()->position(), gm(0)->mapPoints().robberSpawnpoints) &&
               near(gm(1)->localPlayer()->position(), gm(1)->mapPoints().policeSpawnpoints);
      },
      2));
}

TEST_F(LobbyTest, AutomaticStartWithAPlayerStillChoosingWarnsTheHostAndArmsAgainLater) {
  enter(2, 2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(0), "autoStartEnable"); }, 3));
  // Bob is choosing again (as after a restart request) while his avatar still fills the place.
  c[1]->net().setLocalPlayerProperties({{"Role", std::string()}, {"DoneSelectRole", std::string()}});
  // The filled places armed the countdown, and the roles are checked again when it runs out. The
  // wait therefore spans the full ten seconds, and only the host is told why nothing started.
  ASSERT_TRUE(
      cluster.until([&] { return LobbyCluster::noticed(*c[0], "Some players are still choosing a side."); }, 11));
  EXPECT_FALSE(kop::test::matchField(gm(0), "hostStart"));
  EXPECT_FALSE(LobbyCluster::noticed(*c[1], "Some players are still choosing a side."));
  // The next refresh (the avatar's own, within 5 s) finds every place filled and arms a new countdown.
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(0), "autoStartEnable"); }, 5.5));
  // A value near 10 shows that this is a new countdown and not what was left of the first; the
  // tolerance of 1.5 covers the time that has run since arming.
  EXPECT_NEAR(kop::test::matchField<float>(gm(0), "autoStartTimer"), 10, 1.5);
}

TEST_F(LobbyTest, OnlyTheHostArmsAndStartsTheLobby) {
  enter(3);
  // Only BOB becomes police. One of the four places stays free, so the automatic start cannot arm
  // by itself and hide the effect of the forged calls.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cluster.take(*c[i], i == 1));
  cluster.run(1.5);
  // Bob is not the host: his calls are dropped by the others.
  auto* bob = c[1]->view(match::kGameManagerViewId);
  bob->rpc(match::calls::kSetAutoTimerON, net::RpcTarget::All);
  bob->rpc(match::calls::kHostStartOrCancelRPC, net::RpcTarget::All);
  bob->rpc(match::calls::kNotifyNewHost, net::RpcTarget::All, std::string("BOB"));
  // The calls above go to everyone, while this one is addressed to the host's client alone, so the
  // request path is tested as well as the broadcast one.
  bob->rpcTo(match::calls::kHostStartOrCancel, c[0]->net().localActor());
  cluster.run(0.5);
  // BOB's own client is left out, because the rule tested is that the other clients drop his
  // calls.
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(kop::test::matchField(gm(i), "autoStartEnable"));
    EXPECT_FALSE(kop::test::matchField(gm(i), "hostStart"));
    EXPECT_EQ(lobby(*c[i], "HostText")->text, "Host: ALICE");
  }
  EXPECT_TRUE(c[0]->net().currentRoom()->isOpen);
}

// The rest of the host's calls, forged by a guest once the automatic start is armed: the start stays
// armed and the connection feed writes no line.
TEST_F(LobbyTest, HostCallsForgedByAGuestAreDropped) {
  enter(2, 2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.until(
      [&] {
        return kop::test::matchField(gm(0), "autoStartEnable") && kop::test::matchField(gm(1), "autoStartEnable");
      },
      3));
  cluster.run(3.7);  // the lines of the two entering players are gone
  auto* bob = c[1]->view(match::kGameManagerViewId);
  // Each entry pairs a name for the failure trace with the call to send. The names are chosen so
  // that an accepted call would show: MALLORY is not in the room, and ALICE has not left it.
  const struct {
    const char* call;
    std::function<void()> send;
  } forged[] = {
      {"SetAutoTimerOFF", [&] { bob->rpc(match::calls::kSetAutoTimerOFF, net::RpcTarget::All); }},
      {"NotifyPlayerEnter",
       [&] { bob->rpc(match::calls::kNotifyPlayerEnter, net::RpcTarget::All, std::string("MALLORY")); }},
      {"NotifyPlayerLeft",
       [&] { bob->rpc(match::calls::kNotifyPlayerLeft, net::RpcTarget::All, std::string("ALICE")); }},
  };
  for (const auto& f : forged) {
    SCOPED_TRACE(f.call);
    f.send();
    // Three rounds of 0.3 s after the 3.7 s above make about 4.6 s, well inside the ten-second
    // countdown, so the start is still expected to be armed and not yet fired.
    cluster.run(0.3);
    for (int i : {0, 1}) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(kop::test::matchField(gm(i), "autoStartEnable"));
      EXPECT_TRUE(kop::test::matchField<nlohmann::json>(gm(i), "ConnectionInfoList").empty());
    }
  }
}

TEST_F(LobbyTest, PrivateRoomNeverStartsByItself) {
  enter(2, 2, true);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  // Long enough for a ten-second automatic countdown and the three-second start after it, so a
  // private room that armed one soon after the sides were taken would be caught.
  cluster.run(13);
  EXPECT_FALSE(kop::test::matchField(gm(0), "autoStartEnable"));
  EXPECT_FALSE(kop::test::matchField(gm(0), "hostStart"));
  // Only the automatic start is off; with both sides taken the host can still start by hand.
  EXPECT_TRUE(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->interactable());
}

TEST_F(LobbyTest, PressingStartTwiceCancelsAndReopensTheRoom) {
  enter(2, 4, true);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  cluster.run(1.5);
  ASSERT_TRUE(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->interactable());
  EXPECT_FALSE(lobby(*c[1], "LobbyButtonGroup/ButtonStart")->visible());  // the host's button only
  gm(1)->HostStartOrCancel();                                             // not the master: nothing
  cluster.run(0.3);
  EXPECT_FALSE(kop::test::matchField(gm(0), "hostStart"));

  // Pressed through the interface tree, so the button's wiring is covered too; the cancel below
  // calls the manager's method directly.
  ASSERT_TRUE(c[0]->world().ui().press(gm(0)->lobbyNode("LobbyButtonGroup/ButtonStart")->path()).ok);
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(1), "hostStart"); }, 1));
  EXPECT_EQ(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->text, "Cancel");
  // The slots are locked on the guest's client as well, so nobody changes sides during the
  // countdown.
  EXPECT_TRUE(gm(1)->slotAt(match::E_Team::ROBBER, 0)->locked());
  cluster.run(1.2);
  // The start countdown runs from three, so it reads 2 after 1.2 s.
  EXPECT_EQ(lobby(*c[1], "CountdownPanel/CountdownText")->text, "2");
  // The same method starts and cancels: called while the countdown runs, it takes the start back.
  gm(0)->HostStartOrCancel();
  ASSERT_TRUE(cluster.until(
      [&] { return !kop::test::matchField(gm(1), "hostStart") && !kop::test::matchField(gm(0), "hostStart"); }, 1));
  // Fewer than two seconds of the countdown were left at the cancel, so one that had kept running
  // would have set gameStart within these three.
  cluster.run(3);
  EXPECT_FALSE(kop::test::matchField(gm(0), "gameStart"));
  EXPECT_TRUE(c[0]->net().currentRoom()->isOpen);
  EXPECT_TRUE(lobby(*c[1], "LobbyButtonGroup/ButtonLeave")->interactable());
  EXPECT_FALSE(lobby(*c[1], "CountdownPanel")->visible());
  EXPECT_FALSE(gm(1)->slotAt(match::E_Team::ROBBER, 0)->locked());
  EXPECT_EQ(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->text, "Start");
}

TEST_F(LobbyTest, HostAloneCanStartOnlyInDebugMode) {
  enter(1, 4, true);
  ASSERT_TRUE(cluster.take(*c[0], false));
  cluster.run(1.5);
  EXPECT_FALSE(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->interactable());
  kop::test::MatchRigging::setDebugMode(*gm(0), true);
  // A single frame is enough for the button to pick up the new mode, without a slot refresh.
  cluster.frame();
  EXPECT_TRUE(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->interactable());
}

TEST_F(LobbyTest, SeventhRobberIsSentAwayAndUntilThenRobberSlotsShowEmpty) {
  // A room of ten has six robber places, so six can be taken in the normal way and the seventh
  // robber is one too many.
  enter(7, 10);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(cluster.take(*c[i], false));
  // The last one saw a free place too: the side and the avatar, past the count check.
  auto& g = *c[6];
  g.net().setLocalPlayerProperties({{"Role", std::string("Robber")}, {"DoneSelectRole", std::string("Yes")}});
  ASSERT_TRUE(g.instantiate("CharRobber", {}));
  auto* master = gm(0);
  // The surplus avatar must have reached the host's world before the slots are updated; with only
  // six there, the update would simply fill them.
  ASSERT_TRUE(cluster.until([&] { return c[0]->world().findAllByTag("Robber").size() == 7; }, 2));
  master->UpdateAvatarSlot(0);
  // With seven avatars for six places the host shows none of them, rather than six and a missing
  // one. The slots fill again once the surplus player has left the room.
  EXPECT_EQ(kop::test::filledSlots(master, match::E_Team::ROBBER), 0);
  EXPECT_EQ(master->slotAt(match::E_Team::ROBBER, 0)->nameText(), "Empty");
  ASSERT_TRUE(cluster.until([&] { return !g.net().inRoom(); }, 2));
  ASSERT_TRUE(cluster.until([&] { return kop::test::filledSlots(master, match::E_Team::ROBBER) == 6; }, 3));
}

TEST_F(LobbyTest, KickedPlayerIsToldInTheMainMenuAndLandsOnTheFindRoomPage) {
  enter(2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  // The options work on the player shown in the slot, so the host has to see BOB there before the
  // menu is opened.
  ASSERT_TRUE(cluster.until([&] { return kop::test::filledSlots(gm(0), match::E_Team::POLICE) == 1; }, 3));
  gm(0)->slotAt(match::E_Team::POLICE, 0)->OpenOptions();
  EXPECT_TRUE(gm(0)->slotAt(match::E_Team::POLICE, 0)->part("OptionGroup/KickPlayer")->visible());
  gm(0)->slotAt(match::E_Team::ROBBER, 0)->OpenOptions();  // one menu at a time; no kick on the master's own slot
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::POLICE, 0)->menuOpen());
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->part("OptionGroup/KickPlayer")->visible());
  // Opening the robber slot's menu closed this one, so it is opened again before the kick.
  gm(0)->slotAt(match::E_Team::POLICE, 0)->OpenOptions();
  gm(0)->slotAt(match::E_Team::POLICE, 0)->KickPlayer();

  auto& b = *c[1];
  ASSERT_TRUE(cluster.until([&] { return b.sceneName() == "MainMenu" && LobbyCluster::menu(b); }, 3));
  const auto& last = LobbyCluster::notices(b).back();
  EXPECT_EQ(last.title, "System");
  EXPECT_EQ(last.text, "You were removed from the room by the host.");
  // The preference carries the kick across the scene change. It is still set when the menu appears
  // and is gone 0.4 s later, once the menu has used it to choose the page.
  EXPECT_EQ(b.world().prefs().getString(ui::prefs::kIsBanned), "Yes");
  cluster.run(0.4);
  EXPECT_FALSE(b.world().prefs().hasKey(ui::prefs::kIsBanned));
  EXPECT_TRUE(LobbyCluster::menuNode(b, "FindRoomPage")->visible());
  EXPECT_FALSE(LobbyCluster::menuNode(b, "MainGroup")->visible());
  EXPECT_TRUE(cluster.until([&] { return b.net().inLobby(); }));
}

TEST_F(LobbyTest, MasterLeavingHandsTheLobbyToTheNextPlayer) {
  enter(3);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.take(*c[2], false));
  c[0]->net().leaveRoom();
  ASSERT_TRUE(cluster.until([&] { return c[1]->net().isMasterClient(); }, 3));
  // Leaves time for the new host's calls to arrive while their feed lines are still up. Lines do
  // disappear: another test waits 3.7 s for its feed to be empty, so a much longer run would break
  // the checks on them.
  cluster.run(2.5);
  EXPECT_TRUE(lobby(*c[1], "LobbyButtonGroup/ButtonStart")->visible());
  EXPECT_EQ(lobby(*c[2], "HostText")->text, "Host: BOB");
  auto hasLine = [](match::GameManager* m, const std::string& text) {
    for (const auto& l : kop::test::matchField<nlohmann::json>(m, "ConnectionInfoList"))
      if (l == text) return true;
    return false;
  };
  EXPECT_TRUE(hasLine(gm(2), "BOB is now the host"));
  EXPECT_TRUE(hasLine(gm(2), "ALICE has left the game"));
  // Two robbers were in the room; with ALICE gone, only CAROL's slot stays filled.
  EXPECT_EQ(kop::test::filledSlots(gm(2), match::E_Team::ROBBER), 1);
  EXPECT_EQ(kop::test::filledSlots(gm(1), match::E_Team::POLICE), 1);
}

TEST_F(LobbyTest, EmptySlotOffersTheSwapUnlessTheRoomIsFull) {
  // Two players in a room of three, with two robber places and one police place, so the room has
  // space until DAVE joins.
  enter(2, 3);
  ASSERT_TRUE(cluster.take(*c[0], false));
  cluster.run(1.2);
  auto* police = gm(0)->slotAt(match::E_Team::POLICE, 0);
  police->OpenOptions();
  EXPECT_TRUE(police->part("OptionGroup/SwapRole")->visible());
  gm(0)->slotAt(match::E_Team::ROBBER, 1)->OpenOptions();  // own side: nothing offered
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 1)->part("OptionGroup/SwapRole")->visible());

  gm(0)->slotAt(match::E_Team::POLICE, 0)->OpenOptions();
  gm(0)->slotAt(match::E_Team::POLICE, 0)->SwapRole();
  // The swap counts as done only when the police avatar exists and the robber one is gone;
  // checking just the first would let a leftover avatar pass.
  ASSERT_TRUE(cluster.until(
      [&] { return c[0]->world().findAllByTag("Police").size() == 1 && c[0]->world().findAllByTag("Robber").empty(); },
      3));

  auto& d = cluster.add("DAVE");
  ASSERT_TRUE(cluster.join(d, code));  // the room is full now
  // ALICE is police now, so this empty robber slot belongs to the other side and would offer the
  // swap if the room were not full.
  gm(0)->slotAt(match::E_Team::ROBBER, 0)->OpenOptions();
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->part("OptionGroup/SwapRole")->visible());
  EXPECT_TRUE(LobbyCluster::noticed(*c[0], "The room is full, you cannot swap sides."));
}

TEST_F(LobbyTest, MuteAndUnmuteAddressTheSlotsNickname) {
  enter(2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  c[0]->world().prefs().setString(ui::prefs::kVoiceHearing, "true");
  ASSERT_TRUE(cluster.until([&] { return kop::test::filledSlots(gm(0), match::E_Team::POLICE) == 1; }, 3));
  auto* slot = gm(0)->slotAt(match::E_Team::POLICE, 0);
  // The cast is to a reference, so it throws if the client runs with another voice service, and
  // the test fails here instead of checking nothing.
  auto& voice = dynamic_cast<kop::test::RecordingVoiceChat&>(net::voiceChat(*c[0]));
  // Bob is not in the channel's audio yet: the mute does not take, and the slot still offers it.
  slot->Mute();
  slot->OpenOptions();
  EXPECT_TRUE(slot->part("OptionGroup/Mute")->visible());
  EXPECT_FALSE(slot->part("OptionGroup/Unmute")->visible());
  slot->CloseOptions();

  voice.addParticipant("BOB");
  slot->Mute();
  slot->OpenOptions();
  EXPECT_TRUE(slot->part("OptionGroup/Unmute")->visible());
  slot->Unmute();
  // Only the last two calls are compared, so it does not matter whether the first mute, which did
  // not take, was recorded too.
  EXPECT_EQ(std::vector<std::string>(voice.calls.end() - 2, voice.calls.end()),
            (std::vector<std::string>{"mute BOB", "unmute BOB"}));
  gm(0)->slotAt(match::E_Team::ROBBER, 0)->OpenOptions();  // own slot: no voice buttons
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->part("OptionGroup/Mute")->visible());
}

TEST_F(LobbyTest, QuickchatBubbleShowsOverTheAddressedSlotOnly) {
  enter(2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  auto* bobView = c[1]->view(match::kGameManagerViewId);
  const int alice = c[0]->net().localActor();
  // Only the first call names a slot that exists. "Pets" is not a side, and place 7 lies beyond
  // the two robber slots of a room of four; both must be dropped without touching another slot.
  bobView->rpcTo(match::calls::kAvatarPopupQuickchat, alice, std::string("Police"), 0, std::string("Over here!"));
  bobView->rpcTo(match::calls::kAvatarPopupQuickchat, alice, std::string("Pets"), 0, std::string("ignored"));
  bobView->rpcTo(match::calls::kAvatarPopupQuickchat, alice, std::string("Robber"), 7, std::string("no such place"));
  auto* slot = gm(0)->slotAt(match::E_Team::POLICE, 0);
  ASSERT_TRUE(cluster.until([&] { return slot->quickchatShown(); }, 2));
  // Gives the two invalid calls time to arrive as well, so the checks on the robber slots are not
  // made too early.
  cluster.run(0.3);
  EXPECT_TRUE(slot->part("QuickchatCanvas")->visible());
  EXPECT_EQ(slot->part("QuickchatCanvas/Bubble/QuickchatText")->text, "Over here!");
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, i)->quickchatShown());
  EXPECT_FALSE(gm(1)->slotAt(match::E_Team::POLICE, 0)->quickchatShown());  // sent to Alice only
  gm(0)->CloseQuickchat("Police", 0);
  EXPECT_FALSE(slot->quickchatShown());
  EXPECT_FALSE(slot->part("QuickchatCanvas")->visible());
  EXPECT_EQ(slot->part("QuickchatCanvas/Bubble/QuickchatText")->text, "");

  // The talking icon shows only while the player hears voices.
  slot->OnTalking(true);
  EXPECT_FALSE(slot->part("TalkingIcon")->visible());
  c[0]->world().prefs().setString(ui::prefs::kVoiceHearing, "true");
  // The preference is read when the call comes in, so the talking state is reported again after
  // the change.
  slot->OnTalking(true);
  EXPECT_TRUE(slot->part("TalkingIcon")->visible());
  slot->OnTalking(false);
  EXPECT_FALSE(slot->part("TalkingIcon")->visible());
}

TEST_F(LobbyTest, MakeHostHandsTheMasterRoleToTheSlotsPlayer) {
  enter(2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.until([&] { return kop::test::filledSlots(gm(0), match::E_Team::POLICE) == 1; }, 3));
  gm(0)->slotAt(match::E_Team::ROBBER, 0)->OpenOptions();  // the host's own slot: no kick, no hand-over
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->part("OptionGroup/AssignHost")->visible());
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->part("OptionGroup/KickPlayer")->visible());
  auto* bobSlot = gm(0)->slotAt(match::E_Team::POLICE, 0);
  bobSlot->OpenOptions();
  EXPECT_TRUE(bobSlot->part("OptionGroup/AssignHost")->visible());
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::ROBBER, 0)->menuOpen());  // opening one menu closed the other
  bobSlot->MakeHost();
  EXPECT_FALSE(bobSlot->menuOpen());
  ASSERT_TRUE(cluster.until([&] { return c[1]->net().isMasterClient(); }, 3));
  // The role has already moved on BOB's client; the extra time lets the buttons and the host's
  // name follow on both clients.
  cluster.run(2.5);
  EXPECT_TRUE(lobby(*c[1], "LobbyButtonGroup/ButtonStart")->visible());
  EXPECT_FALSE(lobby(*c[0], "LobbyButtonGroup/ButtonStart")->visible());
  EXPECT_EQ(lobby(*c[0], "HostText")->text, "Host: BOB");
  // The former host can no longer kick.
  gm(0)->slotAt(match::E_Team::POLICE, 0)->OpenOptions();
  EXPECT_FALSE(gm(0)->slotAt(match::E_Team::POLICE, 0)->part("OptionGroup/KickPlayer")->visible());
}

TEST_F(LobbyTest, RoomCodeIsMaskedUntilShownAndCopiesToTheClipboard) {
  enter(1);
  auto* m = gm(0);
  EXPECT_EQ(lobby(*c[0], "RoomInfoPanel/RoomCodeText")->text, "-----");
  // The copy button comes and goes with the readable code, so a masked code cannot be copied from
  // the panel.
  EXPECT_FALSE(lobby(*c[0], "RoomInfoPanel/ButtonCopyCode")->visible());
  m->ToggleRoomCode();
  EXPECT_EQ(lobby(*c[0], "RoomInfoPanel/RoomCodeText")->text, code);
  EXPECT_TRUE(lobby(*c[0], "RoomInfoPanel/ButtonCopyCode")->visible());
  m->CopyRoomCode();
  EXPECT_EQ(c[0]->os().text(), code);
  EXPECT_TRUE(LobbyCluster::noticed(*c[0], "Room code copied!"));
}

TEST_F(LobbyTest, ChooseForMeTakesASideOnceAndShowsThePanelAgainWhenBothAreFull) {
  enter(3);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  auto* m = gm(2);
  // Changes the limits on CAROL's client only. The room really has two places per side, but with
  // one each she counts ALICE and BOB as filling both, so the choice made for her must fail.
  kop::test::MatchRigging::setPlaces(*m, 1, 1);  // both sides full for Carol
  cluster.run(1);
  EXPECT_EQ(lobby(*c[2], "SidePickPanel/ChooseForMeText")->text, "Choose for me (9)");
  ASSERT_TRUE(cluster.until([&] { return LobbyCluster::noticed(*c[2], "Picking a side for you..."); }, 10));
  EXPECT_FALSE(lobby(*c[2], "SidePickPanel")->visible());
  // The panel hides when the choice starts and has to come back when no side could be taken, or
  // the player would be left without a way to choose.
  ASSERT_TRUE(cluster.until([&] { return lobby(*c[2], "SidePickPanel")->visible(); }, 2.5));
  EXPECT_FALSE(m->localPlayer().alive());
  // Longer than the ten-second countdown, so a second automatic choice would have happened within
  // it.
  cluster.run(12);  // fired once: it waits for the player now
  EXPECT_FALSE(m->localPlayer().alive());
}

// The field maps a clip name to the number of times it has played. A clip that never played has no
// entry, and reading a missing key of a const JSON object is not allowed, so it is looked up first
// and counted as 0.
int animationPlays(match::GameManager* m, const char* clip) {
  const auto plays = kop::test::matchField<nlohmann::json>(m, "uiAnimations");
  return plays.contains(clip) ? plays[clip].get<int>() : 0;
}

TEST_F(LobbyTest, HostIsRemindedToStartOnceEveryPlaceIsFilledUntilTheMatchStarts) {
  enter(2, 2, true);  // private: nothing starts by itself
  const std::string reminder = "sounds/Placeholder_NotifyHostStart";
  ASSERT_TRUE(cluster.take(*c[0], false));
  cluster.run(1.5);
  EXPECT_EQ(kop::test::timesPlayed(*c[0], reminder), 0);  // a place is free
  ASSERT_TRUE(cluster.take(*c[1], true));
  cluster.run(1.5);  // the slot refresh after the side is taken finds every place filled
  EXPECT_TRUE(kop::test::matchField(gm(0), "onStartWarning"));
  EXPECT_EQ(kop::test::timesPlayed(*c[0], reminder), 1);
  EXPECT_EQ(animationPlays(gm(0), "Notified"), 1);
  gm(0)->DelaySoundStart();  // already reminding: no second reminder on top
  // The first reminder has played, and six seconds at one every three add two more, which makes 3.
  // A second chain started by the extra call above would push the count higher.
  cluster.run(6);
  EXPECT_EQ(kop::test::timesPlayed(*c[0], reminder), 3);  // every 3 s
  gm(1)->DelaySoundStart();                               // the guest is never reminded
  cluster.run(3);
  EXPECT_EQ(kop::test::timesPlayed(*c[1], reminder), 0);
  EXPECT_FALSE(kop::test::matchField(gm(1), "onStartWarning"));
  EXPECT_EQ(animationPlays(gm(1), "Notified"), 0);

  gm(0)->HostStartOrCancel();
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(0), "gameStart"); }, 5));
  // Reminders may still play during the countdown, so the count is taken once the match has
  // started. The ten seconds after it would hold at least three more if the chain went on.
  const int atStart = kop::test::timesPlayed(*c[0], reminder);
  cluster.run(10);
  EXPECT_EQ(kop::test::timesPlayed(*c[0], reminder), atStart);
  EXPECT_FALSE(kop::test::matchField(gm(0), "onStartWarning"));
}

TEST_F(LobbyTest, SidePickPanelPlaysItsEntranceEachTimeItShows) {
  enter(3);
  EXPECT_EQ(animationPlays(gm(2), "RoleSelectionUI"), 1);  // on entering the scene
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  // CAROL's client now counts one place per side, so her attempt to become a robber below is
  // refused and brings the panel back.
  kop::test::MatchRigging::setPlaces(*gm(2), 1, 1);
  cluster.run(1);        // the others' sides reach Carol
  gm(2)->SpawnRobber();  // full: the panel shows again
  EXPECT_TRUE(lobby(*c[2], "SidePickPanel")->visible());
  EXPECT_EQ(animationPlays(gm(2), "RoleSelectionUI"), 2);
}

TEST_F(LobbyTest, DisableButtonPreferenceFollowsTheAutomaticStart) {
  // Only ALICE enters here. BOB is added by hand so that the old preference can be set on his
  // client before he joins.
  enter(1, 2);
  c.push_back(&cluster.add("BOB"));
  auto& prefs = c[1]->world().prefs();
  prefs.setString(ui::prefs::kDisableButton, "true");  // left over from an earlier room
  ASSERT_TRUE(cluster.join(*c[1], code));
  EXPECT_FALSE(prefs.hasKey(ui::prefs::kDisableButton));  // deleted on entering the scene
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(1), "autoStartEnable"); }, 6));
  EXPECT_EQ(prefs.getString(ui::prefs::kDisableButton), "true");
  // An update of the slots clears the preference again, even though it was set when the automatic
  // start armed.
  gm(1)->UpdateAvatarSlot(0);
  EXPECT_EQ(prefs.getString(ui::prefs::kDisableButton), "");
}

// Counts the recorded operations of one kind on one clip. With an output other than the recorder
// the cast gives null and the result is 0, so a check that expects a play or a pause still fails.
int musicOps(client::ClientContext& c, kop::test::RecordingAudioOutput::Op op, const std::string& clip) {
  const auto* out = dynamic_cast<const kop::test::RecordingAudioOutput*>(&c.audioOutput());
  int n = 0;
  if (out)
    for (const auto& call : out->calls()) n += call.op == op && call.clip == clip;
  return n;
}

TEST_F(LobbyTest, BackInTheLobbyTheMatchMusicIsPausedAndAPlayingLobbySongIsNotRestarted) {
  using Op = kop::test::RecordingAudioOutput::Op;
  const std::string lobbySong = "sounds/PS_BGM_LobbySong", mainTheme = "sounds/PS_BGM_MainTheme";
  enter(2, 2, true);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  cluster.run(1.5);
  gm(0)->HostStartOrCancel();
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField(gm(0), "gameStart"); }, 5));
  cluster.run(2);
  ASSERT_EQ(c[0]->audio().getSongName(), "PS_BGM_MainTheme");

  // The match is reloaded while its music plays: the lobby takes over from it without stopping it.
  const int mainStops = musicOps(*c[0], Op::StopMusic, mainTheme);
  // Taken before the restart because earlier scenes have already played music; the checks below
  // look at the change since this point. Clips carry the "sounds/" prefix here, while getSongName
  // returns the bare name.
  const int lobbyPlays = musicOps(*c[0], Op::PlayMusic, lobbySong);
  gm(0)->RestartGame();
  ASSERT_TRUE(cluster.until([&] { return c[0]->audio().getSongName() == "PS_BGM_LobbySong"; }, 5));
  cluster.run(1);
  EXPECT_EQ(musicOps(*c[0], Op::PlayMusic, lobbySong), lobbyPlays + 1);
  EXPECT_EQ(musicOps(*c[0], Op::StopMusic, mainTheme), mainStops);
  EXPECT_EQ(musicOps(*c[0], Op::PauseMusic, mainTheme), 1);

  // Entering the lobby again with its song already playing leaves the song as it is.
  const auto lobbyOps = [&] {
    return musicOps(*c[0], Op::PlayMusic, lobbySong) + musicOps(*c[0], Op::StopMusic, lobbySong) +
           musicOps(*c[0], Op::PauseMusic, lobbySong);
  };
  // Plays, stops and pauses of the lobby song are added up, so an equal sum after the second
  // restart means that none of the three happened.
  const int before = lobbyOps();
  gm(0)->RestartGame();
  cluster.run(4);  // the reload, and the lobby's music 2 s after it
  EXPECT_EQ(lobbyOps(), before);
  EXPECT_EQ(c[0]->audio().getSongName(), "PS_BGM_LobbySong");
}

TEST_F(LobbyTest, LateJoinerSeesThePlayersAlreadyInTheRoomBeforeItPicksASide) {
  enter(2);
  ASSERT_TRUE(cluster.take(*c[0], false));
  ASSERT_TRUE(cluster.take(*c[1], true));
  cluster.run(2);
  c.push_back(&cluster.add("CAROL"));
  ASSERT_TRUE(cluster.join(*c[2], code));
  cluster.run(2);
  // CAROL has no avatar of her own yet, so the filled slots below cannot come from the refresh
  // that a player's own avatar brings.
  ASSERT_FALSE(gm(2)->localPlayer().alive());
  EXPECT_EQ(kop::test::filledSlots(gm(2), match::E_Team::ROBBER), 1);
  EXPECT_EQ(kop::test::filledSlots(gm(2), match::E_Team::POLICE), 1);
  EXPECT_EQ(gm(2)->slotAt(match::E_Team::ROBBER, 0)->nameText(), "ALICE");
  EXPECT_EQ(gm(2)->slotAt(match::E_Team::POLICE, 0)->nameText(), "BOB");
}

}  // namespace
}  // namespace kop::lobby
