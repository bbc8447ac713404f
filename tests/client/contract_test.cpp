// The client contract with several contexts on one in-process hub: networked objects, typed remote
// calls, buffered replay, streams, scene loads, scene views and the controllers registry.
#include <gtest/gtest.h>

#include "client/net_view.h"
#include "cluster.h"
#include "engine/world.h"

namespace kop::client {
namespace {

using test::Cluster;

// The probe's calls, declared as a folder declares its own.
#define KOP_PROBE_CALLS(X) X(Ping, int, std::string) X(Flag, bool) X(Move, Vec3) X(Nothing)
namespace calls {
KOP_PROBE_CALLS(KOP_DECLARE_REMOTE_CALL)
}  // namespace calls

// Records what reaches it; one per "Probe" object (a second one on request).
struct Probe : engine::Component, NetStreamed {
  std::vector<std::string> calls;
  std::vector<double> packetTimes;
  Vec3 streamed;
  std::string_view typeName() const override { return "Probe"; }

  void awake() override {
    auto* v = gameObject().getComponent<NetView>();
    v->registerRpc(calls::kPing, this, &Probe::Ping);
    v->registerRpc(calls::kFlag, this, &Probe::Flag);
    v->registerRpc(calls::kMove, this, &Probe::Move);
    v->registerRpc(calls::kNothing, this, &Probe::Nothing);
    v->addStreamed(this);
  }
  void Ping(int n, const std::string& s) { calls.push_back("Ping " + std::to_string(n) + " " + s); }
  void Flag(bool b) { calls.push_back(std::string("Flag ") + (b ? "true" : "false")); }
  void Move(Vec3 p) { calls.push_back("Move " + std::to_string(p.x)); }
  void Nothing() { calls.push_back("Nothing"); }

  // A counter that moves on every write keeps the state changing, as a moving avatar's does; a still one
  // (ticking off) leaves the stream to its keyframes.
  bool ticking = true;
  int written = 0;
  void writeStream(StreamWriter& out) override { out << gameObject().position() << 7 << (ticking ? ++written : 0); }
  void readStream(StreamReader& in, double serverTime) override {
    int seven = 0, counter = 0;
    in >> streamed >> seven >> counter;
    if (in.ok() && seven == 7) packetTimes.push_back(serverTime);
  }
};

void registerProbe(ClientContext& ctx) {
  ctx.resources().add("Probe", [](ClientContext&, engine::GameObject& o) { o.addComponent<Probe>(); });
  ctx.resources().add("TwoProbes", [](ClientContext&, engine::GameObject& o) {
    o.addComponent<Probe>();
    o.addComponent<Probe>();
  });
}

// The copy of the object with `viewId` on `ctx`, or nullptr.
Probe* probeOn(ClientContext& ctx, int viewId) {
  auto* v = ctx.view(viewId);
  return v ? v->gameObject().getComponent<Probe>() : nullptr;
}

int viewIdOf(engine::ObjectHandle h) { return h->getComponent<NetView>()->viewId(); }

class ContractTest : public ::testing::Test {
 protected:
  Cluster cluster{"contract"};
  ClientContext* a = nullptr;
  ClientContext* b = nullptr;
  void SetUp() override {
    a = &cluster.add("ALICE", registerProbe);
    b = &cluster.add("BOB", registerProbe);
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
  }
};

TEST_F(ContractTest, InstantiatedObjectAppearsOnEveryClientWithItsOwner) {
  auto h = a->instantiate("Probe", {3, 4, 0});
  ASSERT_TRUE(h);  // built synchronously on the creator
  int id = viewIdOf(h);
  EXPECT_TRUE(a->view(id)->isMine());
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  NetView* remote = b->view(id);
  EXPECT_FALSE(remote->isMine());
  EXPECT_EQ(remote->ownerNickname(), "ALICE");
  EXPECT_EQ(remote->resource(), "Probe");
  EXPECT_EQ(remote->gameObject().position(), (Vec3{3, 4, 0}));

  EXPECT_FALSE(a->instantiate("NoSuchTemplate", {}));  // refused before anything is sent
}

TEST_F(ContractTest, TypedCallsRunOnEveryClientAndAllRunsOnTheSenderAtOnce) {
  int id = viewIdOf(a->instantiate("Probe", {}));
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  auto& view = *a->view(id);
  view.rpc(calls::kPing, net::RpcTarget::All, 7, "hi");
  EXPECT_EQ(probeOn(*a, id)->calls, std::vector<std::string>{"Ping 7 hi"});  // before any frame
  view.rpc(calls::kFlag, net::RpcTarget::AllViaServer, true);
  view.rpc(calls::kMove, net::RpcTarget::All, Vec3{2, 0, 0});
  view.rpc(calls::kNothing, net::RpcTarget::All);
  EXPECT_EQ(probeOn(*a, id)->calls.size(), 3u);  // the via-server call waits for the echo
  cluster.run(0.5);
  std::vector<std::string> bobSaw = {"Ping 7 hi", "Flag true", "Move 2.000000", "Nothing"};
  EXPECT_EQ(probeOn(*b, id)->calls, bobSaw);
  EXPECT_EQ(probeOn(*a, id)->calls.size(), 4u);
}

TEST_F(ContractTest, MismatchedOrUnknownCallsAreDroppedAndLaterCallsStillWork) {
  int id = viewIdOf(a->instantiate("Probe", {}));
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  const std::vector<std::pair<std::string, net::ValueList>> bad = {
      {"Ping", {}},                                    // too few
      {"Ping", {int32_t(1), std::string("x"), true}},  // too many
      {"Ping", {std::string("x"), int32_t(1)}},        // types swapped
      {"Flag", {1.5f}},                                // float for bool
      {"Move", {int32_t(3)}},                          // int for Vec3
      {"Nothing", {int32_t(1)}},                       // arguments for none
      {"NoSuchMethod", {}},
  };
  for (const auto& [method, args] : bad) a->net().rpc(id, method, net::RpcTarget::All, args);
  a->view(id)->rpc(calls::kFlag, net::RpcTarget::All, false);
  cluster.run(0.5);
  EXPECT_EQ(probeOn(*a, id)->calls, std::vector<std::string>{"Flag false"});
  EXPECT_EQ(probeOn(*b, id)->calls, std::vector<std::string>{"Flag false"});
}

TEST_F(ContractTest, CallRegisteredOnTwoComponentsRunsOnEach) {
  int id = viewIdOf(a->instantiate("TwoProbes", {}));
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  a->view(id)->rpc(calls::kFlag, net::RpcTarget::All, true);
  cluster.run(0.3);
  for (auto* ctx : {a, b}) {
    auto probes = ctx->view(id)->gameObject().getComponents<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->calls.size(), 1u);
    EXPECT_EQ(probes[1]->calls.size(), 1u);
  }
  // A component removed from the object no longer gets the call; the other one still does.
  auto probes = b->view(id)->gameObject().getComponents<Probe>();
  Probe* kept = probes[1];
  b->view(id)->gameObject().destroyComponent(*probes[0]);
  cluster.run(0.1);
  a->view(id)->rpc(calls::kFlag, net::RpcTarget::All, false);
  cluster.run(0.3);
  EXPECT_EQ(kept->calls, (std::vector<std::string>{"Flag true", "Flag false"}));
  EXPECT_EQ(b->view(id)->gameObject().getComponents<Probe>().size(), 1u);
}

TEST_F(ContractTest, LateJoinerGetsObjectsAndOnlyTheBufferedCalls) {
  int id = viewIdOf(a->instantiate("Probe", {1, 1, 0}));
  a->view(id)->rpc(calls::kPing, net::RpcTarget::AllBuffered, 1, "kept");
  a->view(id)->rpc(calls::kFlag, net::RpcTarget::All, true);  // not kept
  a->view(id)->rpc(calls::kPing, net::RpcTarget::AllBuffered, 2, "kept");
  cluster.run(0.3);
  auto& c = cluster.add("CAROL", registerProbe);
  ASSERT_TRUE(cluster.join(c));
  ASSERT_TRUE(cluster.until([&] { return probeOn(c, id) && probeOn(c, id)->calls.size() == 2; }));
  cluster.run(0.3);
  EXPECT_EQ(probeOn(c, id)->calls, (std::vector<std::string>{"Ping 1 kept", "Ping 2 kept"}));
  EXPECT_EQ(c.view(id)->gameObject().position(), (Vec3{1, 1, 0}));
}

TEST_F(ContractTest, ObjectsGoWhenDestroyedAndWhenTheirOwnerLeaves) {
  int kept = viewIdOf(b->instantiate("Probe", {}));
  auto gone = b->instantiate("Probe", {});
  int goneId = viewIdOf(gone);
  ASSERT_TRUE(cluster.until([&] { return a->view(kept) && a->view(goneId); }));
  EXPECT_TRUE(b->destroyNetworked(gone));
  ASSERT_TRUE(cluster.until([&] { return a->view(goneId) == nullptr; }));
  EXPECT_NE(a->view(kept), nullptr);

  int mine = viewIdOf(a->instantiate("Probe", {}));
  ASSERT_TRUE(b->net().leaveRoom());
  ASSERT_TRUE(cluster.until([&] { return a->view(kept) == nullptr; }));
  EXPECT_NE(a->view(mine), nullptr);  // the remaining player's objects stay
  cluster.run(0.2);
  EXPECT_EQ(a->networkedViews().size(), 1u);
  EXPECT_TRUE(b->networkedViews().empty());  // the leaver keeps no copies either
}

TEST_F(ContractTest, OwnerStreamsAtTheStreamRateWithServerSendTimes) {
  auto h = a->instantiate("Probe", {});
  int id = viewIdOf(h);
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  cluster.run(0.5);
  probeOn(*b, id)->packetTimes.clear();
  h->setPosition({5, -2, 0});
  cluster.run(1.0);
  auto* remote = probeOn(*b, id);
  EXPECT_EQ(remote->streamed, (Vec3{5, -2, 0}));
  // 20 per second by default (one frame of slack either way).
  EXPECT_GE(remote->packetTimes.size(), 18u);
  EXPECT_LE(remote->packetTimes.size(), 21u);
  for (size_t i = 1; i < remote->packetTimes.size(); ++i) EXPECT_GT(remote->packetTimes[i], remote->packetTimes[i - 1]);
  EXPECT_GT(remote->packetTimes.front(), 0);
  EXPECT_TRUE(probeOn(*a, id)->packetTimes.empty());  // the owner never reads its own state

  // Still: a keyframe a second instead of twenty states, and the copy keeps the last position.
  probeOn(*a, id)->ticking = false;
  cluster.run(0.2);
  remote->packetTimes.clear();
  cluster.run(2.0);
  EXPECT_GE(remote->packetTimes.size(), 1u);
  EXPECT_LE(remote->packetTimes.size(), 3u);
  EXPECT_EQ(remote->streamed, (Vec3{5, -2, 0}));
}

TEST_F(ContractTest, MasterSceneLoadReachesEveryClientAndClearsOldCopies) {
  int id = viewIdOf(a->instantiate("Probe", {}));
  ASSERT_TRUE(cluster.until([&] { return b->view(id) != nullptr; }));
  ASSERT_TRUE(a->net().destroyAllObjects());
  ASSERT_TRUE(a->net().loadScene("Map02"));
  ASSERT_TRUE(cluster.until([&] { return a->sceneName() == "Map02" && b->sceneName() == "Map02"; }));
  EXPECT_EQ(b->view(id), nullptr);
  // The new scene is built: the built-in map has a waiting point and spawn points of both sides.
  for (auto* ctx : {a, b}) {
    EXPECT_EQ(ctx->world().findAllByTag("WaitingPoint").size(), 1u);
    EXPECT_FALSE(ctx->world().findAllByTag("SpawnRobber").empty());
    EXPECT_FALSE(ctx->world().findAllByTag("SpawnPolice").empty());
  }
  // Objects created after the load land in the new scene on every client.
  int fresh = viewIdOf(b->instantiate("Probe", {}));
  ASSERT_TRUE(cluster.until([&] { return a->view(fresh) != nullptr; }));
}

TEST_F(ContractTest, SceneViewCarriesCallsToSceneControllers) {
  for (auto* ctx : {a, b}) {
    auto& obj = ctx->world().create("GameManager");
    ctx->addSceneView(obj, 1);
    obj.addComponent<Probe>();
  }
  EXPECT_TRUE(a->sceneView(1)->isMine());  // the master's
  EXPECT_FALSE(b->sceneView(1)->isMine());
  b->sceneView(1)->rpc(calls::kPing, net::RpcTarget::MasterClient, 5, "to master");
  b->sceneView(1)->rpc(calls::kFlag, net::RpcTarget::AllViaServer, true);
  cluster.run(0.3);
  auto calls = [](ClientContext* c) { return c->sceneView(1)->gameObject().getComponent<Probe>()->calls; };
  EXPECT_EQ(calls(a), (std::vector<std::string>{"Ping 5 to master", "Flag true"}));
  EXPECT_EQ(calls(b), (std::vector<std::string>{"Flag true"}));
}

TEST(Controllers, SecondInstanceIsRefusedAndTheFirstStaysUntilItGoes) {
  struct GameManager {};
  struct MenuManager {};
  Controllers reg;
  GameManager first, second;
  EXPECT_EQ(reg.get<GameManager>(), nullptr);
  EXPECT_TRUE(reg.registerInstance(&first, "GameManager", [] { return nlohmann::json{{"gameStart", false}}; }));
  EXPECT_FALSE(reg.registerInstance(&second));
  EXPECT_EQ(reg.get<GameManager>(), &first);
  reg.unregisterInstance(&second);  // the refused one leaving changes nothing
  EXPECT_EQ(reg.get<GameManager>(), &first);
  MenuManager menu;
  {
    ControllerRegistration<MenuManager> scoped(reg, &menu, "MenuManager");
    EXPECT_TRUE(scoped.ok());
    EXPECT_EQ(reg.describeAll().dump(), R"({"GameManager":{"gameStart":false},"MenuManager":{}})");
  }
  EXPECT_EQ(reg.get<MenuManager>(), nullptr);
  reg.unregisterInstance(&first);
  EXPECT_EQ(reg.get<GameManager>(), nullptr);
  EXPECT_TRUE(reg.registerInstance(&second));  // a newcomer after the old one went
}

TEST(Controllers, EachContextHasItsOwn) {
  Cluster cluster{"controllers"};
  auto& a = cluster.add("ALICE");
  auto& b = cluster.add("BOB");
  struct UserDataManager {};
  UserDataManager ua, ub;
  EXPECT_TRUE(a.controllers().registerInstance(&ua));
  EXPECT_TRUE(b.controllers().registerInstance(&ub));
  EXPECT_EQ(a.controllers().get<UserDataManager>(), &ua);
  EXPECT_EQ(b.controllers().get<UserDataManager>(), &ub);
}

}  // namespace
}  // namespace kop::client
