// Connecting: welcome, refusals and the concurrent-user limit, ping and server time, time-outs.
#include <gtest/gtest.h>

#include "harness.h"

namespace kop::net::test {
namespace {

// Follows one client from connect to disconnect. The second connect() must return false without
// disturbing the first, which still reaches the welcome.
TEST(Connection, WelcomeReachesTheMasterAndDisconnectIsReportedFromService) {
  World w;
  TestClient& c = w.add();
  ASSERT_TRUE(c->connect("app", "eu", "1.0"));
  EXPECT_FALSE(c->connect("app", "eu", "1.0")) << "a second connect while connecting";
  EXPECT_EQ(c->state(), ClientState::Connecting);
  EXPECT_FALSE(c->isConnected());
  ASSERT_TRUE(w.runUntil([&] { return c->isConnected(); }));
  EXPECT_EQ(c.rec.log, std::vector<std::string>{"master"});
  EXPECT_EQ(w.hub.service().usersOf("app"), 1);

  c->disconnect();
  EXPECT_EQ(c->state(), ClientState::Disconnected);
  EXPECT_TRUE(c.rec.disconnects.empty()) << "callbacks only come from service()";
  // A single step is enough: step() services every client before it advances the hub, so the
  // disconnect made above is reported here.
  w.step();
  EXPECT_EQ(c.rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::DisconnectByClientLogic});
  // The server learns of the departure through the hub, so its user count is read only after about
  // ten more frames.
  w.run(0.1);
  EXPECT_EQ(w.hub.service().usersOf("app"), 0) << "the server forgot the user";
}

TEST(Connection, RefusalsCarryTheirCause) {
  struct Case {
    std::string appId, region;
    DisconnectCause cause;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"other-app", "eu", DisconnectCause::InvalidAppId, "InvalidAppId"},
      {"app", "mars", DisconnectCause::InvalidRegion, "InvalidRegion"},
  };
  LocalHubDef def;
  // Only "app" is admitted. The "mars" case uses that listed id, so the region alone can be what
  // gets it refused.
  def.service.appIds = {"app"};
  World w(def);
  for (const auto& k : cases) {
    // Each case gets a fresh client, so disconnects[0] belongs to this case and not to an earlier
    // one.
    TestClient& c = w.add();
    c->connect(k.appId, k.region, "1.0");
    ASSERT_TRUE(w.runUntil([&] { return !c.rec.disconnects.empty(); })) << k.name;
    EXPECT_EQ(c.rec.disconnects[0], k.cause);
    EXPECT_STREQ(disconnectCauseName(c.rec.disconnects[0]), k.name);
    EXPECT_FALSE(c.rec.saw("master")) << k.name;
  }
}

TEST(Connection, ConcurrentUserLimitIsPerApplicationId) {
  LocalHubDef def;
  def.service.ccuLimits = {{"app-1", 2}};
  World w(def);
  TestClient& a = w.connected("app-1");
  // The returned reference is dropped, but the World owns the client and keeps it connected, so it
  // still takes the second of the two places.
  w.connected("app-1");
  TestClient& third = w.add();
  third->connect("app-1", "eu", "1.0");
  ASSERT_TRUE(w.runUntil([&] { return !third.rec.disconnects.empty(); }));
  EXPECT_EQ(third.rec.disconnects[0], DisconnectCause::MaxCcuReached);
  EXPECT_STREQ(disconnectCauseName(third.rec.disconnects[0]), "MaxCcuReached");

  // Another id has its own count (here: no limit); the full id admits again once someone leaves.
  w.connected("app-2");
  a->disconnect();
  // The server has to process the departure before the third client tries again; until then the
  // count may still be full.
  w.run(0.1);
  third->connect("app-1", "eu", "1.0");
  EXPECT_TRUE(w.runUntil([&] { return third->isConnected(); }));
}

TEST(Connection, PingAndServerTimeFollowTheLink) {
  LocalHubDef def;
  def.latencyMin = def.latencyMax = 0.05;  // 100 ms round trip
  World w(def);
  TestClient& c = w.connected();
  // Packets are picked up only when a frame runs, which can lengthen the measured ping. Frames of
  // 5 ms instead of the default 10 keep that error small against the 10 ms tolerance.
  w.run(3.0, 0.005);
  EXPECT_NEAR(c->pingMs(), 100, 10);
  EXPECT_NEAR(c->serverTime(), w.hub.now(), 0.01);
}

TEST(Connection, SilenceIsATimeOutOnEitherSide) {
  LocalHubDef def;
  def.service.serverTimeout = 5;
  World w(def);
  // A client that never speaks after hello: the server drops it and says why.
  RoomClientDef mute;
  // An interval this long never comes due during the test, so the client sends no pings.
  mute.pingInterval = 1e9;
  TestClient& quiet = w.add(mute);
  quiet->connect("app", "eu", "1.0");
  ASSERT_TRUE(w.runUntil([&] { return quiet->isConnected(); }));
  // A client whose link goes dead: the server times it out, and the client gives up on the server.
  TestClient& cutOff = w.connected();
  w.hub.setLinkCut(cutOff.link, true);
  // The server alone waits 5 s, which is also the default limit of runUntil(), so the wait is
  // given 15 s to cover both time-outs.
  ASSERT_TRUE(w.runUntil([&] { return !quiet.rec.disconnects.empty() && !cutOff.rec.disconnects.empty(); }, 15));
  EXPECT_EQ(quiet.rec.disconnects[0], DisconnectCause::ServerTimeout);
  EXPECT_EQ(cutOff.rec.disconnects[0], DisconnectCause::ClientTimeout);
  EXPECT_EQ(w.hub.service().peerCount(), 0u);
}

// Requests the protocol table forbids are refused on the client; sent, they would get the client dropped.
TEST(Connection, RequestsOutsideTheTableAreRefusedBeforeSending) {
  World w;
  TestClient& c = w.add();
  EXPECT_FALSE(c->connect("", "eu", "1.0"));
  EXPECT_FALSE(c->connect(std::string(65, 'a'), "eu", "1.0"));
  EXPECT_EQ(c->state(), ClientState::Disconnected);
  // setNickname() is checked through its effect: the 33-character name is dropped and the nickname
  // stays empty.
  c->setNickname(std::string(33, 'N'));
  EXPECT_EQ(c->nickname(), "");
  ASSERT_TRUE(c->connect("app", "eu", "1.0"));
  ASSERT_TRUE(w.runUntil([&] { return c->isConnected(); }));
  EXPECT_FALSE(c->createRoom("", {}));
  EXPECT_FALSE(c->createRoom("R1", RoomOptions{1, true, true, {}, {}}));
  ASSERT_TRUE(c->createRoom("R1", {}));
  ASSERT_TRUE(w.runUntil([&] { return c->inRoom(); }));
  EXPECT_FALSE(c->rpc(1, std::string(65, 'm'), RpcTarget::All));
  EXPECT_FALSE(c->rpc(1, "Many", RpcTarget::All, ValueList(33, int32_t(1))));
  EXPECT_FALSE(c->setLocalPlayerProperties({{"k", std::string(1025, 'x')}}));
  EXPECT_TRUE(c.rec.rpcs.empty()) << "a refused All call does not run locally either";
  // Gives a request that was sent by mistake time to reach the server and have its consequence
  // come back, so that the two checks below mean something.
  w.run(0.1);
  EXPECT_TRUE(c->inRoom());
  EXPECT_TRUE(c.rec.disconnects.empty());
}

TEST(Connection, AClientMayOutliveItsHub) {
  // The hub is held by pointer instead of inside a World, because a World destroys its clients
  // before its hub and this test needs the opposite order.
  auto hub = std::make_unique<LocalHub>();
  RoomClient client(hub->createEndpoint());
  Recorder rec;
  client.addListener(&rec);
  client.connect("app", "eu", "1.0");
  for (double t = 0.01; t < 0.1; t += 0.01) {
    hub->advance(t);
    client.service(t);
  }
  ASSERT_TRUE(client.isConnected());
  hub.reset();
  // One call jumps the clock from about 0.1 to 20 s, so the client sees nearly 20 s of silence at
  // once.
  client.service(20.0);  // nothing answers any more
  EXPECT_EQ(rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::ClientTimeout});
}

TEST(Connection, ServerShutdownTellsEveryone) {
  World w;
  TestClient& a = w.connected();
  TestClient& b = w.connected();
  w.hub.service().shutdown(w.now);
  // The shutdown notice still has to cross the hub, and each client reports it only from its own
  // service() call.
  w.run(0.1);
  EXPECT_EQ(a.rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::ServerShutdown});
  EXPECT_EQ(b.rec.disconnects, std::vector<DisconnectCause>{DisconnectCause::ServerShutdown});
}

}  // namespace
}  // namespace kop::net::test
