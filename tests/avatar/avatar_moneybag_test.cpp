// The money bag with several clients on the in-process hub: pickup on the owner's and the other clients,
// the carry and its reward, the drop at a catch, the pass with its aiming, the thrower's 1.3 s, the life of
// an uncaught pass, and the bag's state stream.
#include <gtest/gtest.h>

#include "avatar/money_bag.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "avatar/throwable_net.h"
#include "avatar_cluster.h"
#include "engine/rigidbody.h"
#include "engine/sprite_renderer.h"
#include "engine/ui_tree.h"
#include "support/match_state.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

constexpr Vec3 kStreet{10, -15, 0};  // Map01's open street, away from the bags' spawn points

// ALICE (master, police) owns the bags put out at the start; BOB and CAROL are robbers.
class AvatarMoneyBagTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;
  client::ClientContext* b = nullptr;
  client::ClientContext* c = nullptr;

  void SetUp() override {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    c = &cluster.add("CAROL");
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
    ASSERT_TRUE(cluster.join(*c));
    ASSERT_NE(cluster.take(*a, E_Team::POLICE), nullptr);
    ASSERT_NE(cluster.take(*b, E_Team::ROBBER), nullptr);
    ASSERT_NE(cluster.take(*c, E_Team::ROBBER), nullptr);
    ASSERT_TRUE(cluster.startMatch(*a));
    ASSERT_TRUE(cluster.until([&] { return everyClientHolds(3); }, 2)) << "Map01 has three bag spawn points";
  }

  std::vector<MoneyBag*> bags(client::ClientContext& on) { return on.world().findComponents<MoneyBag>(); }
  bool everyClientHolds(size_t n) {
    for (auto* ctx : {a, b, c})
      if (bags(*ctx).size() != n) return false;
    return true;
  }
  bool carriesEverywhere(client::ClientContext& owner, bool carries) {
    return cluster.everywhere<RobberNet>(owner, [carries](RobberNet& r) { return r.isCarryMoneyBag == carries; });
  }
  RobberNet* robber(client::ClientContext& on, client::ClientContext& owner) {
    return AvatarCluster::part<RobberNet>(on, owner);
  }
  engine::UiNode* throwButton(client::ClientContext& on) { return on.world().ui().find(kThrowButtonPath); }

  // `who` walks onto the first bag; true once every client has it carrying and no bag is left.
  bool pickUp(client::ClientContext& who) {
    auto all = bags(*a);
    if (all.empty()) return false;
    cluster.place(who, all.front()->gameObject().position());
    return cluster.until([&] { return carriesEverywhere(who, true) && everyClientHolds(0); }, 2);
  }
  // BOB carries and stands in the street with CAROL `distance` units to his right, aimed at.
  bool carryWithCarolAt(float distance) {
    if (!pickUp(*b) || !cluster.place(*b, kStreet) || !cluster.place(*c, kStreet + Vec3{distance, 0, 0})) return false;
    auto* aim = AvatarCluster::part<ThrowableNet>(*b, *b);
    if (!cluster.until([&] { return aim->_target.alive() && throwButton(*b)->interactable(); }, 1)) return false;
    cluster.run(0.1);  // the aiming line follows the target's copy a frame behind
    return true;
  }
  bool clockRunsEverywhere() {
    for (auto* ctx : {a, b, c})
      if (!kop::test::matchField(AvatarCluster::gm(*ctx), "startMoneybag")) return false;
    return true;
  }
  // The bag drawn on the avatar of `owner`, on every client.
  bool bagShownOn(client::ClientContext& owner) {
    return cluster.everywhere<RobberNet>(owner, [](RobberNet& r) { return r.moneybagDisplay->activeSelf(); });
  }
  MoneyBag* thrownBag(client::ClientContext& on) {
    for (auto* bag : bags(on))
      if (bag->state == MoneyBagState::THROW) return bag;
    return nullptr;
  }
};

TEST_F(AvatarMoneyBagTest, PoliceLeavesTheBagAndARobberPicksItUpForEveryClientRemovingTheOthers) {
  auto first = bags(*a).front()->gameObject().position();
  ASSERT_TRUE(cluster.place(*a, first));
  cluster.run(0.3);
  EXPECT_TRUE(everyClientHolds(3));
  for (auto* bag : bags(*a)) EXPECT_FALSE(bag->taken);
  ASSERT_TRUE(cluster.place(*a, kStreet + Vec3{0, 1, 0}));

  // The robber's own client does not own the bag: it hides its copy at the touch and leaves the rest to the
  // owner, who announces the pickup to everyone.
  MoneyBag* onBob = nullptr;
  for (auto* bag : bags(*b))
    if ((bag->gameObject().position() - first).length() < 0.1f) onBob = bag;
  ASSERT_NE(onBob, nullptr);
  AvatarCluster::avatarOf(*b, *b)->setPosition(first);
  cluster.frame();
  cluster.frame();
  EXPECT_TRUE(onBob->taken);
  EXPECT_FALSE(onBob->gameObject().activeSelf());
  ASSERT_TRUE(cluster.until([&] { return carriesEverywhere(*b, true) && everyClientHolds(0); }, 2));
  ASSERT_TRUE(cluster.until([&] { return clockRunsEverywhere() && bagShownOn(*b); }, 1));
  for (auto* ctx : {a, b, c})
    EXPECT_TRUE(kop::test::matchField(AvatarCluster::gm(*ctx), "moneyBagTaken")) << ctx->nickname();
  EXPECT_TRUE(throwButton(*b)->visible());
  EXPECT_FALSE(throwButton(*c)->visible());
  EXPECT_TRUE(AvatarCluster::part<ThrowableNet>(*b, *b)->enabled());

  // Fifteen seconds of carrying earn one promotion and the achievement, once.
  cluster.run(15);
  ASSERT_TRUE(cluster.until(
      [&] {
        return cluster.everywhere<PlayerRankNet>(*b, [](PlayerRankNet& r) { return r.rankLevel == 1; }) &&
               cluster.everywhere<PlayerStatisticNet>(*b, [](PlayerStatisticNet& s) { return s.moreKeshForMe; });
      },
      1));
  cluster.run(1);
  EXPECT_EQ(AvatarCluster::part<PlayerRankNet>(*b, *b)->rankLevel, 1);

  // Caught, the carrier drops the bag: the clock stops, and the jailing puts fresh bags out.
  ASSERT_TRUE(cluster.place(*b, kStreet));
  AvatarCluster::avatarOf(*a, *a)->setPosition(kStreet);
  ASSERT_TRUE(cluster.until([&] { return carriesEverywhere(*b, false); }, 1));
  EXPECT_TRUE(cluster.until(
      [&] {
        for (auto* ctx : {a, b, c})
          if (kop::test::matchField(AvatarCluster::gm(*ctx), "startMoneybag") ||
              robber(*ctx, *b)->moneybagDisplay->activeSelf())
            return false;
        return true;
      },
      1));
  EXPECT_FALSE(throwButton(*b)->visible());
  ASSERT_TRUE(cluster.until([&] { return everyClientHolds(3); }, 3));
  EXPECT_FALSE(kop::test::matchField(AvatarCluster::gm(*a), "moneyBagTaken"));  // the master takes the next pickup
}

TEST_F(AvatarMoneyBagTest, PassFliesToTheAimedRobberWhoCarriesItNext) {
  ASSERT_TRUE(carryWithCarolAt(5));
  auto* aim = AvatarCluster::part<ThrowableNet>(*b, *b);
  EXPECT_EQ(aim->_target.get(), AvatarCluster::avatarOf(*b, *c));
  EXPECT_EQ(aim->_lineRenderer.from, kStreet);
  EXPECT_EQ(aim->_lineRenderer.to, (kStreet + Vec3{5, 0, 0}));
  EXPECT_TRUE(aim->_lineRenderer.visible);

  ASSERT_TRUE(b->world().ui().press(kThrowButtonPath));
  auto* bag = thrownBag(*b);
  ASSERT_NE(bag, nullptr);
  EXPECT_GT(bag->gameObject().getComponent<engine::Rigidbody>()->velocity().x, 19.f);  // throwDistance 20
  EXPECT_FALSE(robber(*b, *b)->isCarryMoneyBag);
  EXPECT_FALSE(throwButton(*b)->visible());
  EXPECT_FALSE(aim->enabled());
  ASSERT_TRUE(cluster.until([&] { return carriesEverywhere(*c, true) && everyClientHolds(0); }, 2));
  EXPECT_TRUE(carriesEverywhere(*b, false));
  EXPECT_TRUE(cluster.until([&] { return clockRunsEverywhere() && bagShownOn(*c) && !bagShownOn(*b); }, 1));
  EXPECT_TRUE(throwButton(*c)->visible());
}

TEST_F(AvatarMoneyBagTest, NoTargetInRangeOrACaughtOneLeavesTheThrowButtonUnusable) {
  ASSERT_TRUE(carryWithCarolAt(5));
  auto* aim = AvatarCluster::part<ThrowableNet>(*b, *b);
  ASSERT_TRUE(cluster.place(*c, kStreet + Vec3{10.5f, 0, 0}));  // beyond the 10-unit range
  ASSERT_TRUE(cluster.until([&] { return !throwButton(*b)->interactable(); }, 1));
  EXPECT_FALSE(aim->_target.alive());
  EXPECT_EQ(aim->_lineRenderer.from, aim->_lineRenderer.to);
  EXPECT_FALSE(aim->ThrowMoneyBag());
  EXPECT_TRUE(robber(*b, *b)->isCarryMoneyBag);
}

TEST_F(AvatarMoneyBagTest, ThrowerCannotCatchItsOwnPassForOnePointThreeSeconds) {
  ASSERT_TRUE(carryWithCarolAt(9));
  auto* bob = AvatarCluster::avatarOf(*b, *b);
  b->world().input().tap("Throw");  // the keyboard passes too
  cluster.frame();
  auto* bag = thrownBag(*b);
  ASSERT_NE(bag, nullptr);
  auto* body = bag->gameObject().getComponent<engine::Rigidbody>();
  // The owner holds the pass still, and touches the thrower with it again and again (each placement lasts
  // a few physics steps, which do not run on every frame).
  auto touchAgain = [&] {
    body->setVelocity({});
    bag->gameObject().setPosition(bob->position() + Vec3{0, 4, 0});
    cluster.run(0.05);
    body->setVelocity({});
    bag->gameObject().setPosition(bob->position() + Vec3{0.3f, 0, 0});
    cluster.run(0.05);
  };
  touchAgain();
  cluster.run(0.6);
  touchAgain();
  cluster.run(0.2);
  EXPECT_FALSE(robber(*b, *b)->isCarryMoneyBag);
  EXPECT_NE(thrownBag(*b), nullptr);

  cluster.run(0.6);  // past 1.3 s
  touchAgain();
  ASSERT_TRUE(cluster.until([&] { return carriesEverywhere(*b, true) && everyClientHolds(0); }, 1));
}

TEST_F(AvatarMoneyBagTest, UncaughtPassDisappearsAfterFiveSecondsAndTheMasterPutsBagsOut) {
  ASSERT_TRUE(carryWithCarolAt(9));
  ASSERT_TRUE(AvatarCluster::part<ThrowableNet>(*b, *b)->ThrowMoneyBag());
  ASSERT_TRUE(cluster.place(*c, {40, -14.5f, 0}));  // the receiver runs off
  ASSERT_TRUE(cluster.until(
      [&] {
        for (auto* ctx : {a, b, c})
          if (!thrownBag(*ctx)) return false;
        return true;
      },
      1));
  cluster.run(4.0);
  EXPECT_NE(thrownBag(*b), nullptr);  // still lying there before its 5 s
  ASSERT_TRUE(cluster.until(
      [&] {
        for (auto* ctx : {a, b, c})
          if (thrownBag(*ctx) || bags(*ctx).size() != 3) return false;
        return true;
      },
      2));
  EXPECT_TRUE(carriesEverywhere(*b, false));
  EXPECT_TRUE(carriesEverywhere(*c, false));
  for (auto* bag : bags(*a)) EXPECT_EQ(bag->state, MoneyBagState::GROUND);
}

TEST_F(AvatarMoneyBagTest, CopiesOfABagInterpolateBetweenTheOwnersStateMessages) {
  auto* own = bags(*a).front();
  MoneyBag* copy = nullptr;
  for (auto* bag : bags(*b))
    if (bag->gameObject().getComponent<client::NetView>()->viewId() ==
        own->gameObject().getComponent<client::NetView>()->viewId())
      copy = bag;
  ASSERT_NE(copy, nullptr);
  const Vec3 from = copy->gameObject().position();

  auto send = [&](Vec3 pos, double at) {
    own->gameObject().setPosition(pos);
    net::ValueList packet;
    client::StreamWriter out(packet);
    own->writeStream(out);
    client::StreamReader in(packet);
    copy->readStream(in, at);
  };
  send(from, 10.0);
  send(from + Vec3{2, 0, 0}, 10.1);
  EXPECT_EQ(copy->latestPos, (from + Vec3{2, 0, 0}));
  EXPECT_DOUBLE_EQ(copy->lastPacketTime, 10.0);
  EXPECT_DOUBLE_EQ(copy->currentPacketTime, 10.1);
  const float dt = static_cast<float>(b->world().clock().deltaTime());  // update() adds the last frame time
  copy->currentTime = -dt;
  copy->update();  // no time has passed: still at the recorded position
  EXPECT_LT((copy->gameObject().position() - from).length(), 1e-4f);
  copy->currentTime = 0.05f - dt;  // half the 0.1 s between the two messages
  copy->update();
  EXPECT_NEAR(copy->gameObject().position().x, from.x + 1, 1e-3);
}

}  // namespace
}  // namespace kop::avatar
