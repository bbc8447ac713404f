// The avatar across clients: the state stream, remote interpolation, owner-only calls and characters.
#include <gtest/gtest.h>

#include <set>

#include "avatar/avatar_calls.h"

#include "avatar/player_animator_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "avatar/world_ui.h"
#include "avatar_cluster.h"
#include "economy/catalogs/catalogs.h"
#include "engine/rigidbody.h"
#include "net/service/stream_state.h"
#include "support/match_state.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

class AvatarNetworkTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;
  client::ClientContext* b = nullptr;
  PlayerControllerNet* alice = nullptr;       // on a, owned by a
  PlayerControllerNet* aliceOnBob = nullptr;  // the copy on b

  void SetUp() override {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
    alice = cluster.spawn(*a, E_Team::ROBBER);
    ASSERT_NE(alice, nullptr);
    aliceOnBob = cluster.copyOn(*b, *alice);
    ASSERT_NE(aliceOnBob, nullptr);
    cluster.frame();
  }
};

TEST_F(AvatarNetworkTest, StreamCarriesSevenItemsInOrderAndTheCopyAppliesThem) {
  alice->gameObject().setPosition({4, -5, 0});
  alice->FlipRight();
  alice->body()->setVelocity({3, -2});
  test::childOf(*alice, "EmoteQuickchatCanvas")->setLocalScale({0.02f, 0.03f, 0.04f});
  test::childOf(*alice, "EmoteQuickchatCanvas/Quickchat")->setLocalScale({-1, 2, 1});
  test::childOf(*alice, "CanvasReleasedBar")->setLocalScale({-0.01f, 0.05f, 0.01f});

  net::ValueList packet;
  client::StreamWriter out(packet);
  alice->writeStream(out);
  ASSERT_EQ(packet.size(), 7u);
  for (const auto& v : packet) ASSERT_TRUE(std::holds_alternative<Vec3>(v));
  auto item = [&](int i) { return std::get<Vec3>(packet[static_cast<size_t>(i)]); };
  EXPECT_EQ(item(0), (Vec3{4, -5, 0}));              // position
  EXPECT_EQ(item(1), (Vec3{-1, 1, 1}));              // avatar scale
  EXPECT_EQ(item(2), (Vec3{-0.01f, 0.01f, 0.01f}));  // name label
  EXPECT_EQ(item(3), (Vec3{-0.01f, 0.05f, 0.01f}));  // release bar
  EXPECT_EQ(item(4), (Vec3{3, -2, 0}));              // velocity
  EXPECT_EQ(item(5), (Vec3{0.02f, 0.03f, 0.04f}));   // emote bubble
  EXPECT_EQ(item(6), (Vec3{-1, 2, 1}));              // quick-chat bubble

  client::StreamReader in(packet);
  aliceOnBob->readStream(in, 100.0);
  EXPECT_EQ(test::vecField(*aliceOnBob, "latestPos"), (Vec3{4, -5, 0}));
  EXPECT_EQ(test::vecField(*aliceOnBob, "latestScale"), (Vec3{-1, 1, 1}));
  EXPECT_EQ(test::childOf(*aliceOnBob, "CanvasPlayerName")->localScale(), item(2));
  EXPECT_EQ(test::childOf(*aliceOnBob, "CanvasReleasedBar")->localScale(), item(3));
  EXPECT_EQ(test::childOf(*aliceOnBob, "EmoteQuickchatCanvas")->localScale(), item(5));
  EXPECT_EQ(test::childOf(*aliceOnBob, "EmoteQuickchatCanvas/Quickchat")->localScale(), item(6));
  EXPECT_EQ(aliceOnBob->body()->velocity(), (Vec2{3, -2}));
  EXPECT_EQ(test::fieldsOf(*aliceOnBob)["currentPacketTime"].get<double>(), 100.0);
  EXPECT_EQ(test::fieldsOf(*aliceOnBob)["currentTime"].get<float>(), 0);

  // A short packet is dropped whole.
  net::ValueList shortPacket(packet.begin(), packet.begin() + 6);
  shortPacket[0] = Vec3{50, 50, 0};
  client::StreamReader bad(shortPacket);
  aliceOnBob->readStream(bad, 101.0);
  EXPECT_EQ(test::vecField(*aliceOnBob, "latestPos"), (Vec3{4, -5, 0}));
  EXPECT_EQ(test::fieldsOf(*aliceOnBob)["currentPacketTime"].get<double>(), 100.0);
}

TEST_F(AvatarNetworkTest, RemoteCopyInterpolatesOverTheIntervalBetweenTheLastTwoPackets) {
  cluster.hub.setLinkCut(1, true);  // Alice's own packets stop; the test feeds the copy itself
  cluster.run(0.2);                 // once those already on their way have landed
  auto feed = [&](Vec3 pos, double serverTime) {
    net::ValueList packet{pos,
                          Vec3{1, 1, 1},
                          Vec3{0.01f, 0.01f, 0.01f},
                          Vec3{0.01f, 0.01f, 0.01f},
                          Vec3{},
                          Vec3{0.01f, 0.01f, 0.01f},
                          Vec3{1, 1, 1}};
    client::StreamReader in(packet);
    aliceOnBob->readStream(in, serverTime);
  };
  auto x = [&] { return aliceOnBob->gameObject().position().x; };
  feed({20, -10, 0}, 50.0);
  feed({20, -10, 0}, 50.5);  // from wherever the copy is, over 0.5 s
  cluster.run(0.25);
  EXPECT_LT(x(), test::vecField(*aliceOnBob, "positionAtLastPacket").x);
  EXPECT_GT(x(), 20);
  cluster.run(0.35);
  EXPECT_NEAR(x(), 20, 1e-3);

  feed({30, -10, 0}, 51.0);  // 10 units over a 0.5 s interval
  cluster.run(0.25);
  EXPECT_NEAR(x(), 25, 0.25);
  cluster.run(0.25);
  EXPECT_NEAR(x(), 30, 1e-3);
  cluster.run(0.5);
  EXPECT_NEAR(x(), 30, 1e-3);  // and stays there

  feed({30, -10, 0}, 51.0);  // a repeated server time must not divide by zero
  cluster.frame();
  EXPECT_NEAR(x(), 30, 1e-3);
}

TEST_F(AvatarNetworkTest, RemoteCopyEndsWhereTheOwnerStopped) {
  const Vec3 start = alice->gameObject().position();
  a->world().input().setAxis("Vertical", -1);
  a->world().input().setAxis("Horizontal", -1);
  cluster.run(0.5);
  a->world().input().setAxis("Vertical", 0);
  a->world().input().setAxis("Horizontal", 0);
  cluster.run(0.5);
  const Vec3 owner = alice->gameObject().position();
  ASSERT_GT((owner - start).length(), 2);
  // Within the wire's grid for positions.
  EXPECT_NEAR(aliceOnBob->gameObject().position().x, owner.x, net::stream::kCoarseGrid / 2);
  EXPECT_NEAR(aliceOnBob->gameObject().position().y, owner.y, net::stream::kCoarseGrid / 2);
  EXPECT_EQ(aliceOnBob->gameObject().localScale().x, 1);  // facing left, from the stream
  alice->FlipRight();
  cluster.run(0.2);
  EXPECT_EQ(aliceOnBob->gameObject().localScale().x, -1);
  EXPECT_FALSE(test::fieldsOf(*aliceOnBob)["isFacingRight"].get<bool>());  // the copy's own facing logic never ran
}

// A standing avatar leaves the stream to its keyframes: the copy hears from it about once a second, where a
// running one is heard twenty times a second.
TEST_F(AvatarNetworkTest, AStandingAvatarGoesQuietOnTheWire) {
  auto packetsIn = [&](double seconds) {
    std::set<double> times;
    for (double t = 0; t < seconds; t += AvatarCluster::kFrame) {
      cluster.frame();
      times.insert(test::fieldsOf(*aliceOnBob)["currentPacketTime"].get<double>());
    }
    return times.size();
  };
  a->world().input().setAxis("Vertical", -1);
  a->world().input().setAxis("Horizontal", -1);
  cluster.run(0.1);
  EXPECT_GE(packetsIn(0.4), 7u) << "running";
  a->world().input().setAxis("Vertical", 0);
  a->world().input().setAxis("Horizontal", 0);
  cluster.run(0.5);  // the body comes to rest and the last moving states land
  EXPECT_LE(packetsIn(3.0), 4u) << "standing: the keyframes alone";
}

TEST_F(AvatarNetworkTest, FallIsTheOwnersAloneAndDropsTheHeldKupangEverywhere) {
  aliceOnBob->PlayerFall(3);
  EXPECT_FALSE(test::fieldsOf(*aliceOnBob)["isFalling"].get<bool>());
  EXPECT_TRUE(test::fieldsOf(*aliceOnBob)["canMove"].get<bool>());
  cluster.run(0.2);
  EXPECT_FALSE(test::fieldsOf(*alice)["isFalling"].get<bool>());

  auto* statsA = alice->gameObject().getComponent<PlayerStatisticNet>();
  auto* statsB = aliceOnBob->gameObject().getComponent<PlayerStatisticNet>();
  alice->view()->rpc(calls::kAddKupang, net::RpcTarget::AllBuffered, 5);
  ASSERT_TRUE(cluster.until([&] { return statsB->kupangCollected == 5; }, 1));
  EXPECT_EQ(statsA->kupangCollected, 5);
  EXPECT_TRUE(statsB->kupangDisplayGO->activeSelf());
  EXPECT_EQ(statsB->kupangDisplayGO->child(1)->getComponent<WorldText>()->text, "5");

  // BOB's officer stands right there (a fall comes from someone with something near the avatar).
  auto* officer = cluster.spawn(*b, E_Team::POLICE);
  ASSERT_NE(officer, nullptr);
  officer->gameObject().setPosition(aliceOnBob->gameObject().position() + Vec3{0.5f, 0, 0});
  ASSERT_NE(cluster.copyOn(*a, *officer), nullptr);
  cluster.run(0.5);
  aliceOnBob->view()->rpc(calls::kPlayerFall, net::RpcTarget::All, 3.0f);
  EXPECT_FALSE(test::fieldsOf(*aliceOnBob)["isFalling"].get<bool>());  // ran on b at once, did nothing there
  ASSERT_TRUE(cluster.until([&] { return test::fieldsOf(*alice)["isFalling"].get<bool>(); }, 1));
  EXPECT_EQ(statsA->kupangCollected, 0);
  ASSERT_TRUE(cluster.until([&] { return statsB->kupangCollected == 0; }, 1));
  EXPECT_FALSE(statsB->kupangDisplayGO->activeSelf());
  EXPECT_NE(b->world().find("PuffSmoke"), nullptr);
}

TEST_F(AvatarNetworkTest, CharacterChoiceReachesEveryCopyAndLateJoiners) {
  alice->view()->rpc(calls::kChangePlayerDesign, net::RpcTarget::AllBuffered, 2);
  auto* c = &cluster.add("CAROL");
  ASSERT_TRUE(cluster.join(*c));
  auto* aliceOnCarol = cluster.copyOn(*c, *alice);
  ASSERT_NE(aliceOnCarol, nullptr);
  cluster.run(0.2);
  for (auto* copy : {alice, aliceOnBob, aliceOnCarol}) {
    EXPECT_EQ(test::fieldsOf(*copy)["playerVariant"].get<int>(), 2);
    EXPECT_EQ(copy->animatorPart()->animatorController, "characters/ROB03");
    EXPECT_EQ(copy->animatorPart()->originalAnimatorController, "characters/ROB03");
    EXPECT_EQ(copy->animatorPart()->animator->animationSet()->name, "characters/ROB03");
    EXPECT_EQ(copy->characterLook()->code, "ROB03");
  }

  // An index outside the list only refreshes the slots.
  auto* gmB = AvatarCluster::gm(*b);
  const int refreshes = kop::test::matchField<int>(gmB, "slotRefreshRequests");
  alice->view()->rpc(calls::kChangePlayerDesign, net::RpcTarget::All, 7);
  ASSERT_TRUE(cluster.until([&] { return kop::test::matchField<int>(gmB, "slotRefreshRequests") > refreshes; }, 1));
  EXPECT_EQ(test::fieldsOf(*aliceOnBob)["playerVariant"].get<int>(), 2);
  EXPECT_EQ(aliceOnBob->animatorPart()->animatorController, "characters/ROB03");

  // The special character: its look comes from the special list; the variant is the regular list's size.
  alice->view()->rpc(calls::kChangePlayerSpecialDesign, net::RpcTarget::All, 0);
  ASSERT_TRUE(cluster.until([&] { return aliceOnBob->isSpecialUser(); }, 1));
  EXPECT_EQ(test::fieldsOf(*aliceOnBob)["playerVariant"].get<int>(), 3);
  EXPECT_EQ(aliceOnBob->characterLook()->code, "SROB01");
  EXPECT_EQ(aliceOnBob->animatorPart()->animatorController, "characters/SROB01");
}

TEST_F(AvatarNetworkTest, CharacterCallsSentByAnotherClientChangeNothingOnTheOwners) {
  aliceOnBob->view()->rpc(calls::kChangePlayerDesign, net::RpcTarget::All, 2);
  aliceOnBob->view()->rpc(calls::kChangePlayerSpecialDesign, net::RpcTarget::All, 0);
  cluster.run(0.3);
  EXPECT_EQ(test::fieldsOf(*alice)["playerVariant"].get<int>(), 0);
  EXPECT_FALSE(alice->isSpecialUser());
  EXPECT_EQ(alice->characterLook()->code, "ROB01");
  EXPECT_EQ(alice->animatorPart()->animatorController, "characters/ROB01");
}

TEST_F(AvatarNetworkTest, PlacementMovesTheOwnerAndStartsItsMatchState) {
  alice->StartDash();  // its cooldown is running; the placement clears it
  alice->gameObject().getComponent<RobberNet>()->isCaught = true;
  a->world().physics().setIgnoreLayerCollision("Robber", "Police", true);
  // Only the master client places avatars: Bob's placement is dropped.
  aliceOnBob->view()->rpc(calls::kSetPlayerPosition, net::RpcTarget::AllViaServer, Vec3{10, -12, 0});
  cluster.run(0.3);
  EXPECT_GT((alice->gameObject().position() - Vec3{10, -12, 0}).length(), 1);
  EXPECT_GT(test::fieldsOf(*alice)["dashTimer"].get<float>(), 0);

  alice->view()->rpc(calls::kSetPlayerPosition, net::RpcTarget::AllViaServer, Vec3{10, -12, 0});
  EXPECT_GT((alice->gameObject().position() - Vec3{10, -12, 0}).length(), 1);  // moves on the echo only
  ASSERT_TRUE(cluster.until([&] { return test::fieldsOf(*alice)["dashTimer"].get<float>() == 0; }, 1));
  EXPECT_NEAR(alice->gameObject().position().x, 10, 1e-3);
  EXPECT_NEAR(alice->gameObject().position().y, -12, 1e-3);
  EXPECT_FALSE(alice->gameObject().getComponent<RobberNet>()->isCaught);
  const auto& physics = a->world().physics();
  EXPECT_FALSE(physics.ignoresLayerCollision(physics.findLayer("Robber"), physics.findLayer("Police")));
  EXPECT_TRUE(alice->gameObject().getComponent<PlayerStatisticNet>()->startTimeBonus);
  EXPECT_FALSE(aliceOnBob->gameObject().getComponent<PlayerStatisticNet>()->startTimeBonus);
  cluster.run(0.3);
  EXPECT_NEAR(aliceOnBob->gameObject().position().x, 10, 1e-3);  // the copy follows by the stream
}

}  // namespace
}  // namespace kop::avatar
