// Rooms: the lobby's room list, creating and joining, failures, properties, the master client, scenes,
// leaving and the paused incoming queue.
#include <gtest/gtest.h>

#include "harness.h"

namespace kop::net::test {
namespace {

// Options for a public room with six properties, four of them shown in the lobby. mapScene and
// manualAssign are left out of lobbyKeys, so only players inside the room see them.
RoomOptions listed(int maxPlayers = 4) {
  RoomOptions o;
  o.maxPlayers = maxPlayers;
  o.properties = {{"roomDisplayName", std::string("ANNA ROOM")},
                  {"rName", std::string("ANNA")},
                  {"ver", std::string("1.0")},
                  {"mapScene", std::string("BankStreet")},
                  {"mapSceneName", std::string("Bank Street")},
                  {"manualAssign", false}};
  o.lobbyKeys = {"roomDisplayName", "rName", "ver", "mapSceneName"};
  return o;
}

// Follows one lobby client through a room's life. The first list is complete; later ones hold just
// the rooms that changed, so back()[0] is the latest change to AAAAA.
TEST(Rooms, LobbyGetsTheFullListThenDeltasWithTheRemovedFlag) {
  World w;
  TestClient& host = w.host("AAAAA", listed());
  RoomOptions hidden = listed();
  hidden.isVisible = false;
  w.host("PRIVA", hidden);
  // Enters the lobby after both rooms exist, so the very first list has to hold AAAAA and leave
  // out PRIVA.
  TestClient& lobby = w.inLobby();

  ASSERT_EQ(lobby.rec.roomLists.size(), 1u);
  ASSERT_EQ(lobby.rec.roomLists[0].size(), 1u) << "a private room is never listed";
  const RoomListEntry& e = lobby.rec.roomLists[0][0];
  EXPECT_EQ(e.name, "AAAAA");
  EXPECT_EQ(e.playerCount, 1);
  EXPECT_EQ(e.maxPlayers, 4);
  EXPECT_TRUE(e.isOpen);
  EXPECT_FALSE(e.removed);
  // Four of the six properties, as named in lobbyKeys.
  EXPECT_EQ(e.properties.size(), 4u) << "only lobby-listed keys";
  EXPECT_FALSE(e.properties.count("mapScene"));

  TestClient& guest = w.joiner("AAAAA");
  ASSERT_EQ(lobby.rec.roomLists.back().size(), 1u);
  EXPECT_EQ(lobby.rec.roomLists.back()[0].playerCount, 2);

  host->setRoomOpen(false);
  w.run(0.05);
  EXPECT_FALSE(lobby.rec.roomLists.back()[0].isOpen);
  // The callback carries the change and roomList() the merged result; both must agree.
  EXPECT_FALSE(lobby->roomList()[0].isOpen);

  host->setRoomVisible(false);
  w.run(0.05);
  EXPECT_TRUE(lobby.rec.roomLists.back()[0].removed) << "hiding a room removes it from the list";
  EXPECT_TRUE(lobby->roomList().empty());
  // Showing the room again sends it as a normal entry, so a client that dropped it can add it
  // back.
  host->setRoomVisible(true);
  w.run(0.05);
  EXPECT_FALSE(lobby.rec.roomLists.back()[0].removed);

  // The two departures may arrive as one update or as two (one player left, then removed), so the
  // test asks for more lists than before, not for an exact number, and reads the last.
  size_t before = lobby.rec.roomLists.size();
  host->leaveRoom();
  guest->leaveRoom();
  w.run(0.05);
  ASSERT_GT(lobby.rec.roomLists.size(), before);
  EXPECT_TRUE(lobby.rec.roomLists.back()[0].removed) << "the last player left";
  EXPECT_EQ(lobby.rec.roomLists.back()[0].name, "AAAAA");
  EXPECT_TRUE(lobby->roomList().empty());
}

TEST(Rooms, JoinFailuresCarryCodeAndText) {
  LocalHubDef def;
  // FULL1, SHUT1 and HIDE1 use up all three places, which the last case in the table needs.
  def.service.maxRooms = 3;
  World w(def);
  // Room for two: the host and the joiner fill it.
  w.host("FULL1", listed(2));
  w.joiner("FULL1");
  TestClient& closed = w.host("SHUT1", listed());
  closed->setRoomOpen(false);
  RoomOptions hidden = listed();
  hidden.isVisible = false;
  w.host("HIDE1", hidden);
  // The server must have handled the closing before the cases run, or SHUT1 would still accept
  // players.
  w.run(0.05);

  struct Case {
    const char* what;
    // Returns whether the client sent the request. The refusal itself comes later, through the
    // callback named in the next field.
    std::function<bool(RoomClient&)> request;
    const char* callback;
    JoinError code;
    const char* text;
  };
  // The server is already at its room limit for all of these. The taken name and the size of 11
  // still get their own codes, so those two checks come before the limit.
  const std::vector<Case> cases = {
      {"full", [](RoomClient& c) { return c.joinRoom("FULL1"); }, "join-failed", JoinError::RoomFull, "Game full"},
      {"closed", [](RoomClient& c) { return c.joinRoom("SHUT1"); }, "join-failed", JoinError::RoomClosed,
       "Game closed"},
      {"missing", [](RoomClient& c) { return c.joinRoom("NONE1"); }, "join-failed", JoinError::RoomNotFound,
       "Game does not exist"},
      {"random with only full, closed or private rooms", [](RoomClient& c) { return c.joinRandomRoom(); },
       "random-failed", JoinError::NoMatchFound, "No match found"},
      {"name taken", [](RoomClient& c) { return c.createRoom("FULL1", listed()); }, "create-failed",
       JoinError::NameTaken, "A game with the specified name already exists"},
      {"over the size cap", [](RoomClient& c) { return c.createRoom("BIG01", listed(11)); }, "create-failed",
       JoinError::InvalidOptions, "Invalid room name or size"},
      {"server room limit", [](RoomClient& c) { return c.createRoom("NEW01", listed()); }, "create-failed",
       JoinError::ServerFull, "The server cannot hold more rooms"},
  };
  TestClient& c = w.inLobby();
  for (const auto& k : cases) {
    // Cleared for each case because the log is compared as a whole: one failure callback and
    // nothing else, such as a change of lobby.
    c.rec.log.clear();
    c.rec.failures.clear();
    ASSERT_TRUE(k.request(*c.net)) << k.what;
    ASSERT_TRUE(w.runUntil([&] { return !c.rec.failures.empty(); })) << k.what;
    EXPECT_EQ(c.rec.log, std::vector<std::string>{k.callback}) << k.what;
    EXPECT_EQ(c.rec.failures[0].first, k.code) << k.what;
    EXPECT_EQ(c.rec.failures[0].second, k.text) << k.what;
    EXPECT_TRUE(c->inLobby()) << k.what << ": a failure leaves the player in the lobby";
  }
  // The private room is reachable by its name.
  ASSERT_TRUE(c->joinRoom("HIDE1"));
  // Being hidden keeps a room from the list and from random joins, not from a join by name.
  EXPECT_TRUE(w.runUntil([&] { return c->inRoom(); }));
  // Once the closed room opens again, a random join lands there: the only open, listed room with space.
  closed->setRoomOpen(true);
  w.run(0.05);
  TestClient& lucky = w.inLobby();
  ASSERT_TRUE(lucky->joinRandomRoom());
  ASSERT_TRUE(w.runUntil([&] { return lucky->inRoom(); }));
  EXPECT_EQ(lucky->currentRoom()->name, "SHUT1");
}

TEST(Rooms, RoomsAreSeparatePerApplicationIdAndRegion) {
  World w;
  w.host("SAME1", listed());
  // Added bare and connected by hand, because this client needs a region other than the host's.
  TestClient& otherRegion = w.add();
  otherRegion->connect("app", "asia", "1.0");
  ASSERT_TRUE(w.runUntil([&] { return otherRegion->isConnected(); }));
  otherRegion->joinRoom("SAME1");
  ASSERT_TRUE(w.runUntil([&] { return !otherRegion.rec.failures.empty(); }));
  // The name exists in the other region, yet here it counts as missing, not as full or closed.
  EXPECT_EQ(otherRegion.rec.failures[0].first, JoinError::RoomNotFound);
  // ...and can hold a room of the same name.
  otherRegion->createRoom("SAME1", listed());
  EXPECT_TRUE(w.runUntil([&] { return otherRegion->inRoom(); }));
  TestClient& otherApp = w.inLobby("app-2");
  // Two rooms called SAME1 are open under the first application id, and this first list still
  // shows neither.
  EXPECT_TRUE(otherApp.rec.roomLists[0].empty());
}

TEST(Rooms, RoomViewPlayersAndPropertiesMatchOnEveryClient) {
  World w;
  TestClient& host = w.host("ROOM1", listed());
  // The host takes its name before the guest joins, the guest only after joining. One name must
  // therefore come with the join and the other as an update, and both clients must end up with
  // both.
  host->setNickname("ANNA");
  TestClient& guest = w.joiner("ROOM1");
  guest->setNickname("BO");
  w.run(0.05);

  for (TestClient* c : {&host, &guest}) {
    const RoomView* room = (*c)->currentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "ROOM1");
    EXPECT_EQ(room->playerCount, 2);
    EXPECT_EQ(room->maxPlayers, 4);
    EXPECT_EQ(room->properties.at("mapScene"), Value(std::string("BankStreet")));
    ASSERT_EQ((*c)->players().size(), 2u);
    EXPECT_EQ((*c)->player(1)->nickname, "ANNA");
    EXPECT_EQ((*c)->player(2)->nickname, "BO");
    EXPECT_TRUE((*c)->player(1)->isMaster);
  }
  EXPECT_TRUE(guest->localPlayer()->isLocal);
  EXPECT_EQ(guest->localActor(), 2);
  EXPECT_TRUE(host.rec.saw("created"));
  // Creating a room reports both creation and joining; a guest only joins.
  EXPECT_FALSE(guest.rec.saw("created"));
  EXPECT_TRUE(host.rec.saw("entered 2"));

  // Each player writes its own properties; a merge, seen by everyone.
  guest->setLocalPlayerProperties({{"Role", std::string("Police")}, {"DoneSelectRole", std::string("Yes")}});
  // Sends the first write out before the second one, so the result shows a merge: Role changes
  // from Police to Robber and DoneSelectRole stays.
  w.run(0.05);
  guest->setLocalPlayerProperties({{"Role", std::string("Robber")}});
  host->setRoomOpen(false);
  // The guest isn't the master; room properties may be written by it all the same.
  guest->setRoomProperties({{"extra", int32_t(3)}});
  w.run(0.05);
  for (TestClient* c : {&host, &guest}) {
    const auto& props = (*c)->player(2)->properties;
    EXPECT_EQ(props.at("Role"), Value(std::string("Robber")));
    EXPECT_EQ(props.at("DoneSelectRole"), Value(std::string("Yes")));
    // Writes by player 2 must not show up on player 1.
    EXPECT_TRUE((*c)->player(1)->properties.empty());
    EXPECT_FALSE((*c)->currentRoom()->isOpen);
    EXPECT_EQ((*c)->currentRoom()->properties.at("extra"), Value(int32_t(3)));
  }
  EXPECT_TRUE(host.rec.saw("player-props 2"));
}

// Actors are numbered in order of joining: a is 1, b is 2, c is 3. The master moves from 1 to 3 by
// request, then back to 1 when 3 leaves.
TEST(Rooms, MasterHandOverAndSwitchOnLeave) {
  World w;
  TestClient& a = w.host("ROOM1", listed(4));
  TestClient& b = w.joiner("ROOM1");
  TestClient& c = w.joiner("ROOM1");

  // Refused by the client itself, so the return value is enough; the run after it shows that
  // nothing reached the others.
  EXPECT_FALSE(b->setMasterClient(3)) << "only the master may hand over";
  w.run(0.05);
  EXPECT_EQ(c->masterActor(), 1);

  ASSERT_TRUE(a->setMasterClient(3));
  w.run(0.05);
  for (TestClient* x : {&a, &b, &c}) {
    EXPECT_EQ((*x)->masterActor(), 3);
    // Exactly one switch on each client, including the old master and the new one.
    EXPECT_EQ(x->rec.masterSwitches, std::vector<int>{3});
  }
  EXPECT_TRUE(c->isMasterClient());
  EXPECT_FALSE(a->isMasterClient());

  // The master leaves: the remaining player with the lowest actor number takes over.
  c->leaveRoom();
  w.run(0.05);
  for (TestClient* x : {&a, &b}) {
    // Actors 1 and 2 remain, so 1 takes over.
    EXPECT_EQ((*x)->masterActor(), 1);
    EXPECT_EQ(x->rec.masterSwitches.back(), 1);
    EXPECT_TRUE(x->rec.saw("player-left 3"));
  }
  EXPECT_EQ(c.rec.log.back(), "master") << "back on the master server after onLeftRoom";
  EXPECT_TRUE(c.rec.saw("left"));
  EXPECT_EQ(c->currentRoom(), nullptr);
}

TEST(Rooms, SceneLoadsReachEveryoneAndLateJoiners) {
  World w;
  TestClient& host = w.host("ROOM1", listed());
  TestClient& guest = w.joiner("ROOM1");
  EXPECT_FALSE(guest->loadScene("Harbour")) << "only the master asks";
  ASSERT_TRUE(host->loadScene("Harbour"));
  w.run(0.05);
  // The master gets the callback like everyone else and should load the scene from it.
  EXPECT_EQ(host.rec.scenes, std::vector<std::string>{"Harbour"});
  EXPECT_EQ(guest.rec.scenes, std::vector<std::string>{"Harbour"});

  TestClient& late = w.joiner("ROOM1");
  EXPECT_EQ(late.rec.scenes, std::vector<std::string>{"Harbour"});
  // The log keeps callbacks in order, so the entry after "joined" shows that the scene comes
  // before anything else the newcomer hears.
  auto joined = std::find(late.rec.log.begin(), late.rec.log.end(), "joined");
  EXPECT_EQ(*(joined + 1), "scene Harbour") << "right after joining";

  NetworkSettings noSync;
  noSync.automaticallySyncScene = false;
  guest->applySettings(noSync);
  host->loadScene("BankStreet");
  w.run(0.05);
  // Still just Harbour: with syncing off the second load isn't reported to this client.
  EXPECT_EQ(guest.rec.scenes.size(), 1u);
}

TEST(Rooms, PausedIncomingStaysQueuedAndResumesInOrder) {
  World w;
  TestClient& host = w.host("ROOM1", listed());
  TestClient& guest = w.joiner("ROOM1");
  guest->pauseIncoming();
  for (const char* m : {"First", "Second", "Third"}) host->rpc(1, m, RpcTarget::AllViaServer);
  host->setRoomProperties({{"k", true}});
  w.run(0.2);
  EXPECT_TRUE(guest.rec.rpcs.empty());
  // Three calls and one property change. The pings aren't counted, as they aren't held back.
  EXPECT_EQ(guest->queuedIncoming(), 4u);
  EXPECT_TRUE(guest->isConnected()) << "pings still flow while paused";
  EXPECT_FALSE(guest->currentRoom()->properties.count("k")) << "state follows delivered messages only";
  guest->resumeIncoming();
  // A single step delivers the whole queue in the order it was sent, so the property change comes
  // last.
  w.step();
  EXPECT_EQ(guest.rec.rpcMethods(), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(guest.rec.log.back(), "room-props");
  EXPECT_TRUE(guest->currentRoom()->properties.count("k"));
}

// Calls made just before leaving must still reach the others, ahead of the news that the player
// left.
TEST(Rooms, LeavingFlushesWhatWasSentBefore) {
  World w;
  TestClient& host = w.host("ROOM1", listed());
  TestClient& guest = w.joiner("ROOM1");
  guest->rpc(1, "Goodbye", RpcTarget::AllViaServer);
  guest->setLocalPlayerProperties({{"Role", std::string("")}});
  ASSERT_TRUE(guest->leaveRoom());
  // True at once, before the server has answered, so the client stops acting as a room member
  // straight away.
  EXPECT_FALSE(guest->inRoom());
  w.run(0.05);
  EXPECT_EQ(host.rec.rpcMethods(), std::vector<std::string>{"Goodbye"});
  EXPECT_TRUE(host.rec.saw("player-props 2"));
  EXPECT_TRUE(host.rec.saw("player-left 2"));
  // AllViaServer sends the call back to its sender as well, but by then the guest has left and the
  // echo is dropped.
  EXPECT_TRUE(guest.rec.rpcs.empty()) << "the echo came after leaving";
  // Leaving keeps the connection, so the lobby can be entered without connecting again.
  ASSERT_TRUE(guest->joinLobby());
  EXPECT_TRUE(w.runUntil([&] { return guest->inLobby(); }));
}

}  // namespace
}  // namespace kop::net::test
