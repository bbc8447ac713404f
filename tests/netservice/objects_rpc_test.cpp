// Networked objects, remote calls to each target, buffering and its clean-up, state streams.
#include <gtest/gtest.h>

#include <deque>

#include "harness.h"

namespace kop::net::test {
namespace {

constexpr int kMatch = 1;  // a scene object's view id, present on every client without creation

// Puts two clients into ROOM1 before a test body starts: a hosts it, as actor 1 and master, and b
// joins as actor 2. A derived fixture passes its own LocalHubDef up, so latency and limits are set
// when w is built, before a client connects.
class ObjectsTest : public ::testing::Test {
 protected:
  explicit ObjectsTest(LocalHubDef def = {}) : w(std::move(def)) {}
  void SetUp() override {
    a = &w.host("ROOM1", {});
    b = &w.joiner("ROOM1");
  }
  World w;
  // Both point at clients that w hands out by reference and stay in use after later joiners
  // arrive, so w has to keep its clients at fixed addresses.
  TestClient* a = nullptr;
  TestClient* b = nullptr;
};

TEST_F(ObjectsTest, CreatedAtOnceByTheOwnerAndSeenByOthersWithItsData) {
  int robber = (*a)->createObject("CharRobber", Vec3(1, 2, 0), Vec3(0, 0, 90), {std::string("ANNA"), int32_t(3)});
  int bag = (*a)->createObject("MoneyBag", Vec3(), Vec3());
  // An id is the creator's actor number times 1000 plus a running count: actor 1 gets 1 * 1000 + 1
  // = 1001, then 1002, and actor 2 starts at 2001 below. Clients can thus number objects without
  // asking the server and not collide.
  EXPECT_EQ(robber, 1001);
  EXPECT_EQ(bag, 1002);
  EXPECT_EQ(a->rec.created.size(), 2u) << "the creator has it before the call returns";
  EXPECT_TRUE((*a)->isMine(robber));
  w.run(0.05);
  ASSERT_EQ(b->rec.created.size(), 2u);
  const NetObject& seen = b->rec.created[0];
  EXPECT_EQ(seen.viewId, robber);
  EXPECT_EQ(seen.owner, 1);
  EXPECT_EQ(seen.resource, "CharRobber");
  EXPECT_EQ(seen.position, Vec3(1, 2, 0));
  EXPECT_EQ(seen.rotation, Vec3(0, 0, 90));
  EXPECT_EQ(seen.data, (ValueList{std::string("ANNA"), int32_t(3)}));
  EXPECT_FALSE((*b)->isMine(robber));
  EXPECT_EQ((*b)->ownerOf(robber), 1);
  EXPECT_EQ((*b)->createObject("CharPolice", Vec3(), Vec3()), 2001) << "ids come from the creator's own range";
}

// The steps build on one another: objects made early are looked up again after c leaves and after
// the bulk destroys, so moving a step changes which of them should still exist.
TEST_F(ObjectsTest, DestroyRightsAndCleanUpOnLeave) {
  int mine = (*a)->createObject("CharRobber", Vec3(), Vec3());
  int theirs = (*b)->createObject("CharPolice", Vec3(), Vec3());
  int theirs2 = (*b)->createObject("ItemBox", Vec3(), Vec3());
  w.run(0.05);
  EXPECT_FALSE((*b)->destroyObject(mine)) << "neither owner nor master";
  EXPECT_TRUE((*a)->destroyObject(theirs)) << "the master may";
  EXPECT_EQ(a->rec.destroyed, std::vector<int>{theirs}) << "gone locally at once";
  w.run(0.05);
  EXPECT_EQ(b->rec.destroyed, std::vector<int>{theirs});
  EXPECT_EQ((*b)->object(theirs), nullptr);

  TestClient& c = w.joiner("ROOM1");
  int cs = c->createObject("CharRobber", Vec3(), Vec3());
  w.run(0.05);
  // Three are mine and theirs2, sent to c on joining, plus cs, which c made itself; theirs was
  // destroyed before c came.
  EXPECT_EQ(c.rec.created.size(), 3u) << "a late joiner gets the objects that exist";
  c->leaveRoom();
  w.run(0.05);
  for (TestClient* x : {a, b}) {
    EXPECT_EQ((*x)->object(cs), nullptr) << "a leaver's objects go on every client";
    EXPECT_EQ(x->rec.destroyed.back(), cs);
  }
  EXPECT_NE((*a)->object(theirs2), nullptr);
  EXPECT_FALSE((*b)->destroyPlayerObjects(1)) << "another player's, and not the master";
  int spare = (*b)->createObject("ItemBox", Vec3(), Vec3());
  w.run(0.05);
  EXPECT_TRUE((*b)->destroyPlayerObjects(2)) << "one's own";
  w.run(0.05);
  EXPECT_EQ((*a)->object(theirs2), nullptr);
  EXPECT_EQ((*a)->object(spare), nullptr);
  EXPECT_NE((*a)->object(mine), nullptr);
  // The first ItemBox went with b's other objects, so a new one takes over the variable;
  // destroyAllObjects() then has something from both players to remove.
  theirs2 = (*b)->createObject("ItemBox", Vec3(), Vec3());
  w.run(0.05);
  EXPECT_TRUE((*a)->destroyAllObjects());
  EXPECT_FALSE((*b)->destroyAllObjects()) << "master only";
  w.run(0.05);
  EXPECT_EQ((*b)->object(mine), nullptr);
  EXPECT_EQ((*b)->object(theirs2), nullptr);
}

// Runs the table row by row against actors 1 to 3 and compares who ran the call with the row's
// receivers. The count must be exactly one or none, so an All call that ran locally and again from
// an echo would fail with 2.
TEST_F(ObjectsTest, EachCallTargetReachesExactlyItsReceivers) {
  TestClient& c = w.joiner("ROOM1");
  struct Case {
    TestClient* sender;
    RpcTarget target;
    int toActor;
    std::vector<int> receivers;  // actor numbers that run it, the sender included where it does
  };
  // The MasterClient rows cover a sender that is not the master and the master calling itself; the
  // last Player row has b, actor 2, addressing itself. A self-addressed call still runs once on
  // the sender.
  const std::vector<Case> cases = {
      {b, RpcTarget::All, 0, {1, 2, 3}},
      {b, RpcTarget::AllBuffered, 0, {1, 2, 3}},
      {b, RpcTarget::AllViaServer, 0, {1, 2, 3}},
      {b, RpcTarget::MasterClient, 0, {1}},
      {a, RpcTarget::MasterClient, 0, {1}},
      {a, RpcTarget::Player, 3, {3}},
      {b, RpcTarget::Player, 2, {2}},
  };
  std::vector<TestClient*> all = {a, b, &c};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    for (TestClient* x : all) x->rec.rpcs.clear();
    std::string method = "Call" + std::to_string(i);
    ValueList args = {int32_t(i), std::string("x"), Vec3(1, 2, 3)};
    bool sent = k.target == RpcTarget::Player ? (*k.sender)->rpcToPlayer(kMatch, method, k.toActor, args)
                                              : (*k.sender)->rpc(kMatch, method, k.target, args);
    ASSERT_TRUE(sent) << method;
    w.run(0.05);
    for (TestClient* x : all) {
      int actor = (*x)->localActor();
      bool expected = std::count(k.receivers.begin(), k.receivers.end(), actor) > 0;
      ASSERT_EQ(x->rec.rpcs.size(), expected ? 1u : 0u) << method << " on actor " << actor;
      if (!expected) continue;
      EXPECT_EQ(x->rec.rpcs[0].method, method);
      EXPECT_EQ(x->rec.rpcs[0].args, args);
      EXPECT_EQ(x->rec.rpcs[0].senderActor, (*k.sender)->localActor());
    }
  }
}

TEST_F(ObjectsTest, AllRunsOnTheSenderBeforeReturningViaServerOnlyOnTheEcho) {
  (*a)->rpc(kMatch, "Local", RpcTarget::All);
  ASSERT_EQ(a->rec.rpcMethods(), std::vector<std::string>{"Local"}) << "ran before rpc() returned";
  (*a)->rpc(kMatch, "LocalBuffered", RpcTarget::AllBuffered);
  EXPECT_EQ(a->rec.rpcs.size(), 2u);
  (*a)->rpc(kMatch, "Echoed", RpcTarget::AllViaServer);
  EXPECT_EQ(a->rec.rpcs.size(), 2u) << "via server waits for the echo";
  // One step is too short for the trip to the server and back, so a third call here would mean
  // that it ran locally.
  w.step();
  EXPECT_EQ(a->rec.rpcs.size(), 2u) << "the echo is not back yet";
  w.run(0.05);
  EXPECT_EQ(a->rec.rpcMethods(), (std::vector<std::string>{"Local", "LocalBuffered", "Echoed"}));
}

class JitterTest : public ObjectsTest {
 protected:
  // Static because it runs to make the base constructor's argument, before any part of this object
  // exists.
  static LocalHubDef jitter() {
    LocalHubDef def;
    def.latencyMin = 0.01;
    def.latencyMax = 0.2;
    def.seed = 42;
    return def;
  }
  JitterTest() : ObjectsTest(jitter()) {}
};

// The order in which a ran the calls is the reference for b and c. A sender does not run its own
// AllViaServer call early, so it too follows the server's order.
TEST_F(JitterTest, ViaServerCallsArriveInOneOrderOnEveryClient) {
  TestClient& c = w.joiner("ROOM1");
  std::vector<TestClient*> all = {a, b, &c};
  for (TestClient* x : all) x->rec.rpcs.clear();
  for (int round = 0; round < 15; ++round) {
    for (size_t i = 0; i < all.size(); ++i)
      (*all[i])->rpc(kMatch, "P" + std::to_string(i) + "-" + std::to_string(round), RpcTarget::AllViaServer);
    w.step(0.013);
  }
  // Long enough for the slowest call to go up and come back, 0.2 + 0.2 s, so that 15 rounds of 3
  // calls give the full 45.
  w.run(1.0);
  std::vector<std::string> order = a->rec.rpcMethods();
  ASSERT_EQ(order.size(), 45u);
  EXPECT_EQ(b->rec.rpcMethods(), order);
  EXPECT_EQ(c.rec.rpcMethods(), order);
  // The jitter did reorder the senders' calls (otherwise the test shows nothing).
  std::vector<std::string> sendOrder;
  for (int round = 0; round < 15; ++round)
    for (size_t i = 0; i < all.size(); ++i) sendOrder.push_back("P" + std::to_string(i) + "-" + std::to_string(round));
  EXPECT_NE(order, sendOrder);
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(a->rec.rpcs[i - 1].sentServerTime, a->rec.rpcs[i].sentServerTime);
}

// Five calls with different fates: SetHolder and SceneState stay, Open goes with doomed, FromB
// goes with its sender although bagOfA lives on, and NotKept was not buffered. The late joiner
// gets what is left, in sending order.
TEST_F(ObjectsTest, BufferedCallsReplayAfterTheirObjectAndDieWithItOrItsSender) {
  int bagOfA = (*a)->createObject("MoneyBag", Vec3(), Vec3());
  int doomed = (*a)->createObject("ItemBox", Vec3(), Vec3());
  w.run(0.05);
  (*a)->rpc(bagOfA, "SetHolder", RpcTarget::AllBuffered, {int32_t(1)});
  (*a)->rpc(doomed, "Open", RpcTarget::AllBuffered);
  (*b)->rpc(bagOfA, "FromB", RpcTarget::AllBuffered);
  (*a)->rpc(kMatch, "SceneState", RpcTarget::AllBuffered, {int32_t(90)});
  (*a)->rpc(bagOfA, "NotKept", RpcTarget::All);
  // The calls have to reach the server's buffer before the destroy and the leave, or those two
  // would have nothing to clean out.
  w.run(0.05);
  (*a)->destroyObject(doomed);
  (*b)->leaveRoom();
  w.run(0.05);

  TestClient& late = w.joiner("ROOM1");
  EXPECT_EQ(late.rec.rpcMethods(), (std::vector<std::string>{"SetHolder", "SceneState"}))
      << "destroyed object's and leaver's calls are gone; plain All is never kept";
  // Index of a line in the recorder's log, which holds objects and calls in one sequence. An
  // absent line gives the log's size, so a missing object line fails the comparison below.
  auto at = [&](const std::string& line) {
    return std::find(late.rec.log.begin(), late.rec.log.end(), line) - late.rec.log.begin();
  };
  EXPECT_LT(at("object " + std::to_string(bagOfA)), at("rpc SetHolder")) << "replayed after its object";
  EXPECT_EQ(late.rec.rpcs[0].args, ValueList{int32_t(1)});
  EXPECT_EQ(late.rec.rpcs[0].senderActor, 1);
}

// The flag belongs to the moment of sending, not of replay. Asking at replay who the master is
// would give false for StopCount and true for FromB, both wrong, as b is the master by then.
TEST_F(ObjectsTest, ABufferedCallKeepsWhetherItsSenderWasTheMasterAfterTheMasterChanges) {
  (*a)->rpc(kMatch, "StopCount", RpcTarget::AllBuffered);  // A is the master
  (*b)->rpc(kMatch, "FromB", RpcTarget::AllBuffered);
  w.run(0.05);
  ASSERT_TRUE((*a)->setMasterClient(2));
  w.run(0.05);
  ASSERT_EQ((*b)->masterActor(), 2);
  (*b)->rpc(kMatch, "FromTheNewMaster", RpcTarget::AllBuffered);
  w.run(0.05);

  TestClient& late = w.joiner("ROOM1");
  ASSERT_EQ(late.rec.rpcMethods(), (std::vector<std::string>{"StopCount", "FromB", "FromTheNewMaster"}));
  EXPECT_TRUE(late.rec.rpcs[0].senderWasMaster) << "A was the master when it sent it, though B is now";
  EXPECT_FALSE(late.rec.rpcs[1].senderWasMaster);
  EXPECT_TRUE(late.rec.rpcs[2].senderWasMaster);
  const auto live = std::find_if(b->rec.rpcs.begin(), b->rec.rpcs.end(),
                                 [](const RpcCall& c) { return c.method == "StopCount"; });
  ASSERT_NE(live, b->rec.rpcs.end());
  EXPECT_TRUE(live->senderWasMaster) << "live calls carry it too";
}

// a floods the buffer while b sends a handful of calls. A new ChangePlayerDesign or
// SetPlayerPosition replaces the earlier one and goes to the end, while AddKupang keeps its place,
// so of b's 2 + 6 + 1 calls three are left.
TEST_F(ObjectsTest, OnePlayersBufferedFloodLeavesAnothersLookForLateJoiners) {
  int avatarOfA = (*a)->createObject("Robber", Vec3(), Vec3());
  int avatarOfB = (*b)->createObject("Robber", Vec3(), Vec3());
  w.run(0.05);
  (*b)->rpc(avatarOfB, "ChangePlayerDesign", RpcTarget::AllBuffered, {int32_t(1)});
  (*b)->rpc(avatarOfB, "AddKupang", RpcTarget::AllBuffered, {int32_t(1)});
  w.run(0.05);
  // 600 calls in batches under the rate limit; state calls among them replace each other.
  for (int i = 0; i < 600; ++i) {
    (*a)->rpc(avatarOfA, "Spam", RpcTarget::AllBuffered, {int32_t(i)});
    if (i % 100 == 0) (*b)->rpc(avatarOfB, "SetPlayerPosition", RpcTarget::AllBuffered, {Vec3(float(i), 0, 0)});
    if (i % 50 == 49) w.run(0.2);
  }
  (*b)->rpc(avatarOfB, "ChangePlayerDesign", RpcTarget::AllBuffered, {int32_t(4)});
  w.run(0.2);
  ASSERT_TRUE(a->rec.disconnects.empty()) << "the flood stayed under the rate limit";

  TestClient& late = w.joiner("ROOM1");
  std::vector<std::string> ofB;
  int spam = 0;
  for (const auto& call : late.rec.rpcs) {
    if (call.method == "Spam") ++spam;
    if (call.senderActor == 2) ofB.push_back(call.method);
  }
  // 512 shared among 10 players is 51 in whole numbers, so 549 of the 600 calls are not replayed.
  EXPECT_EQ(spam, 512 / 10) << "the flooder keeps only its share";
  EXPECT_EQ(ofB, (std::vector<std::string>{"AddKupang", "SetPlayerPosition", "ChangePlayerDesign"}))
      << "the newest look and position, after the history they build on";
  EXPECT_EQ(late.rec.rpcs.back().args, ValueList{int32_t(4)});
}

class SmallLimitsTest : public ObjectsTest {
 protected:
  static LocalHubDef limits() {
    LocalHubDef def;
    def.service.maxBufferedCallsPerRoom = 20;  // a share of 2 for each player of a room of 10
    def.service.maxObjectsPerRoom = 2;
    return def;
  }
  SmallLimitsTest() : ObjectsTest(limits()) {}
};

TEST_F(SmallLimitsTest, BufferAndObjectLimitsHoldWithoutLosingLiveTraffic) {
  for (const char* m : {"One", "Two", "Three"}) (*a)->rpc(kMatch, m, RpcTarget::AllBuffered);
  (*a)->createObject("A", Vec3(), Vec3());
  (*a)->createObject("B", Vec3(), Vec3());
  // The id comes back as usual because the object is made locally before the server has answered;
  // the refusal arrives during w.run() and removes it again.
  int third = (*a)->createObject("C", Vec3(), Vec3());
  w.run(0.05);
  EXPECT_EQ(b->rec.rpcMethods(), (std::vector<std::string>{"One", "Two", "Three"})) << "all relayed live";
  EXPECT_EQ(b->rec.created.size(), 2u);
  EXPECT_EQ((*a)->object(third), nullptr) << "the refused creation is undone on its creator";
  EXPECT_EQ(a->rec.destroyed, std::vector<int>{third});
  TestClient& late = w.joiner("ROOM1");
  // The earliest calls keep their places: with a share of 20 / 10 = 2, Three is not stored and
  // does not push One out.
  EXPECT_EQ(late.rec.rpcMethods(), (std::vector<std::string>{"One", "Two"}));
}

// With latency held at 0.04 s the server's time can be foretold from the sending time, so stamps
// are checked as numbers. c's slower link delays the arrival, not the stamp.
TEST(Streams, OwnerStreamsAreStampedWithServerTimeAndRelayedToOthers) {
  LocalHubDef def;
  def.latencyMin = def.latencyMax = 0.04;
  World w(def);
  TestClient& a = w.host("ROOM1", {});
  TestClient& b = w.joiner("ROOM1");
  TestClient& c = w.joiner("ROOM1");
  w.hub.setLinkLatency(c.link, 0.15, 0.15);  // a slower receiver gets the same stamps, later
  int avatar = a->createObject("CharRobber", Vec3(), Vec3());
  w.run(0.4);
  EXPECT_FALSE(b->sendStream(avatar, {Vec3(9, 9, 9)})) << "only the owner streams";
  std::vector<double> sentAt;
  for (int i = 0; i < 5; ++i) {
    sentAt.push_back(w.now);
    ASSERT_TRUE(a->sendStream(avatar, {Vec3(float(i), 0, 0), Vec3(1, 1, 1)}));
    w.run(0.05, 0.01);
  }
  w.run(0.4);
  EXPECT_TRUE(a.rec.streams.empty()) << "not echoed to the owner";
  for (TestClient* x : {&b, &c}) {
    ASSERT_EQ(x->rec.streams.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const StreamPacket& p = x->rec.streams[i];
      EXPECT_EQ(p.viewId, avatar);
      EXPECT_EQ(p.senderActor, 1);
      EXPECT_EQ(p.values[0], Value(Vec3(float(i), 0, 0)));
      // Stamped when the server relayed it: one link latency after the owner sent it.
      EXPECT_NEAR(p.serverTime, sentAt[i] + 0.04, 0.011);
    }
  }
}

}  // namespace
}  // namespace kop::net::test

namespace kop::net::test {
namespace {

// A transport the test speaks through as if it were the server.
struct ScriptedServer final : ClientTransport {
  std::deque<TransportEvent> toClient;
  std::vector<wire::Bytes> fromClient;
  void open() override { toClient.push_back({TransportEvent::Kind::Connected, wire::Channel::Reliable, {}, {}}); }
  void send(wire::Channel, wire::Bytes b) override { fromClient.push_back(std::move(b)); }
  void close() override {}
  // Hands out one event per call in the order queued. The front is moved out before pop_front()
  // destroys it.
  bool poll(TransportEvent& out) override {
    if (toClient.empty()) return false;
    out = std::move(toClient.front());
    toClient.pop_front();
    return true;
  }
  template <class T>
  void say(const T& m) {
    toClient.push_back({TransportEvent::Kind::Data, T::kChannel, wire::encode(m), {}});
  }
};

// The client gets a good state, one that is too old, bytes that are no message, and a batch with a
// good and a broken state. The broken entry must not cost the good one beside it.
TEST(Streams, AnOlderPacketThanOneDeliveredIsDroppedAndServerGarbageIgnored) {
  auto owned = std::make_unique<ScriptedServer>();
  // Taken before the move below: the client becomes the owner, and the reference stays good
  // because moving a unique_ptr leaves the object where it is.
  ScriptedServer& server = *owned;
  RoomClient client(std::move(owned));
  Recorder rec;
  client.addListener(&rec);
  client.connect("app", "eu", "1.0");
  server.say(wire::Welcome{wire::kProtocolVersion, 0});
  server.say(wire::JoinedRoom{"R", 4, true, true, false, {}, {}, 2, 1, {{1, "A", {}}, {2, "B", {}}}, ""});
  server.say(wire::ObjectCreated{1001, 1, "CharRobber", Vec3(), Vec3(), {}});
  stream::StateEncoder owner(0.0);  // every state a keyframe, so a dropped one breaks no chain
  auto state = [&](int32_t v) { return *owner.encode({v}, 0); };
  wire::Bytes one = state(1), zero = state(0), two = state(2);
  server.say(wire::StreamBatch{5.0, {{1001, one}}});
  server.say(wire::StreamBatch{4.0, {{1001, zero}}});  // overtaken on the way
  server.toClient.push_back({TransportEvent::Kind::Data, wire::Channel::Reliable, {0xc1, 0x00}, {}});
  server.say(wire::StreamBatch{6.0, {{1001, two}, {1001, {0x00}}}});  // the second state does not decode
  client.service(0.1);
  // After the pause from 5.0 to 6.0 the copy first gets its held state one stream interval back, so
  // interpolation paces the change over one interval.
  ASSERT_EQ(rec.streams.size(), 3u);
  EXPECT_EQ(rec.streams[0].values[0], Value(int32_t(1)));
  EXPECT_EQ(rec.streams[1].values[0], Value(int32_t(1)));
  // 6.0 less one interval of 0.05 s. Without this copy of value 1, interpolation would spread the
  // change from 1 to 2 over the whole second since 5.0.
  EXPECT_NEAR(rec.streams[1].serverTime, 5.95, 1e-9);
  EXPECT_EQ(rec.streams[2].values[0], Value(int32_t(2)));
  EXPECT_EQ(rec.streams[2].senderActor, 1);
  EXPECT_TRUE(client.inRoom()) << "a bad message from the server is ignored, not fatal";
}

// The batch carries one time and each entry adds its own offset in milliseconds, so two states of
// one object get different times: 8.0 s + 2 ms = 8.002 and 8.0 s + 47 ms = 8.047.
TEST(Streams, EachStateOfABatchIsTimedByWhenTheServerGotItAndKeepsItsOrder) {
  auto owned = std::make_unique<ScriptedServer>();
  ScriptedServer& server = *owned;
  RoomClient client(std::move(owned));
  Recorder rec;
  client.addListener(&rec);
  client.connect("app", "eu", "1.0");
  server.say(wire::Welcome{wire::kProtocolVersion, 0});
  server.say(wire::JoinedRoom{"R", 4, true, true, false, {}, {}, 3, 1, {{1, "A", {}}, {2, "B", {}}, {3, "C", {}}}, ""});
  server.say(wire::ObjectCreated{1001, 1, "CharRobber", Vec3(), Vec3(), {}});
  server.say(wire::ObjectCreated{2001, 2, "CharCop", Vec3(), Vec3(), {}});
  stream::StateEncoder a(0.0), b(0.0);
  wire::Bytes a1 = *a.encode({int32_t(1)}, 0), a2 = *a.encode({int32_t(2)}, 0), b1 = *b.encode({int32_t(7)}, 0);
  // Object 1001's owner sent twice within one tick (a late packet and a punctual one), 2001's owner once.
  server.say(wire::StreamBatch{8.0, {{1001, a1, 2}, {2001, b1, 31}, {1001, a2, 47}}});
  client.service(0.1);
  ASSERT_EQ(rec.streams.size(), 3u);
  EXPECT_NEAR(rec.streams[0].serverTime, 8.002, 1e-9);
  EXPECT_NEAR(rec.streams[1].serverTime, 8.031, 1e-9);
  EXPECT_NEAR(rec.streams[2].serverTime, 8.047, 1e-9);
  EXPECT_EQ(rec.streams[2].values[0], Value(int32_t(2))) << "the newer state of 1001 comes last";
  // A state the server got before one already delivered (an older batch overtaken) is dropped.
  server.say(wire::StreamBatch{8.0, {{1001, *a.encode({int32_t(3)}, 0), 40}}});
  // The batch time is 8.0 as before, so it cannot decide the matter alone: with the offset the
  // state lies at 8.040, behind the 8.047 last delivered for 1001.
  client.service(0.2);
  EXPECT_EQ(rec.streams.size(), 3u);
}

}  // namespace
}  // namespace kop::net::test
