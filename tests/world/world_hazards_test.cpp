// The map's hazards and moving objects as a table of (object, avatar state) -> effect, on the maps that place
// them: ice on the harbour, the car, the park keeper, the no-pass lane, the computer and the blackboard of the
// night market.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "avatar/avatar_calls.h"
#include "engine/rigidbody.h"
#include "engine/ui_node.h"
#include "world/ice_floor.h"
#include "world/lamp_checker.h"
#include "world/vehicle.h"
#include "world/walker.h"
#include "world_cluster.h"

namespace kop::world {
namespace {

using test::fieldsOf;
using test::WorldCluster;

// One player on `map`, its avatar taken and at rest.
class OnMap {
 public:
  // A constructor cannot use ASSERT, so the outcome goes into ok, which a test must check before
  // it uses avatar. The assignment inside the condition stores the avatar while testing it; if
  // create fails, take is not called and avatar stays null. The second that follows lets the
  // avatar come to rest.
  explicit OnMap(const char* map, bool police = false) : cluster(map) {
    me = &cluster.add("ALICE");
    ok = cluster.create(*me) && (avatar = cluster.take(*me, police)) != nullptr;
    cluster.run(1.0);
  }
  void fall() {
    (void)avatar->view()->rpc(avatar::calls::kPlayerFall, net::RpcTarget::All, 3.0f);
    // Gives the call time to take effect, so a caller can rely on the avatar falling when this
    // returns.
    cluster.run(0.1);
  }
  Vec3 at() const { return avatar->gameObject().position(); }
  // The two pointers below refer to objects reached through this cluster, so use them only while
  // this OnMap lives.
  WorldCluster cluster;
  client::ClientContext* me = nullptr;
  avatar::PlayerControllerNet* avatar = nullptr;
  bool ok = false;
};

TEST(Hazards, IcePushesAStandingAvatarAndLeavesAFallingOneAlone) {
  struct Case {
    const char* name;
    bool falling;
    bool pushed;
  };
  // Each case builds its own OnMap, so the fall of one cannot affect the other.
  for (const Case& c : {Case{"standing", false, true}, Case{"falling", true, false}}) {
    OnMap m("Map02");
    ASSERT_TRUE(m.ok) << c.name;
    auto* ice = WorldCluster::mapObject(*m.me, "Ice");
    ASSERT_TRUE(ice && ice->getComponent<IceFloor>()) << c.name;
    if (c.falling) m.fall();
    WorldCluster::put(*m.me, ice->position());
    // The start is read after this short run, so the jump onto the ice is not counted as drift.
    m.cluster.run(0.05);
    const Vec3 start = m.at();
    m.cluster.run(0.3);
    const float scale = m.avatar->body()->gravityScale();
    const float drift = (m.at() - start).length();
    if (c.pushed) {
      // The floor's draw decides the sign of the scale, so only its size is compared here.
      EXPECT_EQ(std::abs(scale), kIceGravityScale) << c.name;
      EXPECT_GT(drift, 0.3f) << c.name;
      // The push follows the floor's draw: +20 pulls along the gravity (down), -20 against it.
      EXPECT_EQ(m.at().y < start.y, ice->getComponent<IceFloor>()->randomSlide() == 0) << c.name;
    } else {
      EXPECT_EQ(scale, 0.f) << c.name;
      EXPECT_LT(drift, 0.01f) << c.name;
    }
    // This check runs for both cases: the pushed avatar has to lose its scale again, the falling
    // one has to keep its zero.
    WorldCluster::put(*m.me, ice->position() + Vec3{0, 12, 0});  // off the ice
    m.cluster.run(0.2);
    EXPECT_EQ(m.avatar->body()->gravityScale(), 0.f) << c.name << ": leaving the ice";
  }
}

TEST(Hazards, TheCarKnocksDownAnAvatarThatIsNotFallingAlready) {
  for (bool fallingFirst : {false, true}) {
    OnMap m("Map07");
    ASSERT_TRUE(m.ok);
    auto cars = m.me->world().findComponents<Vehicle>();
    ASSERT_EQ(cars.size(), 2u);
    auto* car = cars.front();
    if (fallingFirst) m.fall();
    // Read after the fall, so that only hits from here on are counted.
    const int before = car->knockdowns();
    // Stand where the car will be in a moment: just ahead of it on its lane.
    for (int i = 0; i < 30 && car->knockdowns() == before; ++i) {
      // The car moves on each frame, so the avatar is put back on it each frame until a hit is
      // counted. For the avatar that is already falling the count should not change, and all 30
      // tries are used.
      WorldCluster::put(*m.me, car->gameObject().position());
      m.cluster.frame();
    }
    m.cluster.run(0.1);
    if (fallingFirst) {
      EXPECT_EQ(car->knockdowns(), before) << "a falling avatar is not knocked down again";
    } else {
      // Exactly one more: the loop ends at the first hit, and the 0.1 seconds after it would show
      // a second hit on the avatar now lying there.
      EXPECT_EQ(car->knockdowns(), before + 1);
      EXPECT_TRUE(fieldsOf(*m.avatar)["isFalling"].get<bool>());
    }
  }
}

TEST(Hazards, AWalkerBumpedByAPlayerStandsThreeSecondsThenGoesOnToTheSamePoint) {
  OnMap m("Map07");
  ASSERT_TRUE(m.ok);
  SimpleObjectWaypoint* keeper = nullptr;
  for (auto* w : m.me->world().findComponents<SimpleObjectWaypoint>())
    if (w->gameObject().name() == "Park keeper") keeper = w;
  ASSERT_NE(keeper, nullptr);
  // The bump has to meet a keeper that is really walking, otherwise the stop checked below could
  // be a pause it was already in.
  ASSERT_TRUE(m.cluster.until([&] { return keeper->canMove() && keeper->running(); }, 5));
  const int heading = keeper->targetIndex();
  const Vec3 where = keeper->gameObject().position();
  WorldCluster::put(*m.me, where + Vec3{0, -0.6f, 0});  // into its body
  ASSERT_TRUE(m.cluster.until([&] { return !keeper->canMove(); }, 1));
  EXPECT_FALSE(keeper->running());
  // The player moves well away so that it cannot bump the keeper again and disturb the three
  // seconds being measured.
  WorldCluster::put(*m.me, where + Vec3{0, 8, 0});
  const Vec3 stopped = keeper->gameObject().position();
  // The two runs lie either side of the three seconds: at 2.8 the keeper still stands, at 3.2 it
  // may move again.
  m.cluster.run(2.8);
  EXPECT_FALSE(keeper->canMove());
  EXPECT_LT((keeper->gameObject().position() - stopped).length(), 0.01f) << "stands still";
  m.cluster.run(0.4);
  EXPECT_TRUE(keeper->canMove());
  // The index taken before the bump still holds, so a stop does not count as reaching the point.
  EXPECT_EQ(keeper->targetIndex(), heading) << "on towards the same point";
}

TEST(Hazards, ALoopingWalkerWithOnePointStaysOnIt) {
  OnMap m("Map01");
  ASSERT_TRUE(m.ok);
  WalkerDef def;
  // With a single point, stepping on from index 0 has to come back to 0 and not run past the end
  // of the list.
  def.waypoints = {{5, -5}};
  auto& o = m.me->world().create("Lonely walker");
  auto& walker = o.addComponent<SimpleObjectWaypoint>(def);
  m.cluster.run(5);
  EXPECT_LT((o.position().xy() - Vec2{5, -5}).length(), 0.01f);
  EXPECT_EQ(walker.targetIndex(), 0);
}

TEST(Hazards, TheMarketAislesShopperWalksARandomRoute) {
  OnMap m("Map07");
  ASSERT_TRUE(m.ok);
  SimpleObjectWaypoint* shopper = nullptr;
  for (auto* w : m.me->world().findComponents<SimpleObjectWaypoint>())
    if (w->gameObject().name() == "Shopper") shopper = w;
  ASSERT_NE(shopper, nullptr);
  EXPECT_TRUE(fieldsOf(*shopper)["randomMove"].get<bool>());
  std::set<int> visited;
  for (int i = 0; i < 60; ++i) {
    m.cluster.run(1);
    // The set keeps distinct targets, so a point that stays the target for several seconds counts
    // once.
    visited.insert(shopper->targetIndex());
  }
  EXPECT_GE(visited.size(), 3u) << "it draws its points at random";
}

TEST(Hazards, TheNoPassLaneHidesTheCarriersThrowButtonUntilItLeaves) {
  OnMap m("Map07");
  ASSERT_TRUE(m.ok);
  auto* robber = m.avatar->gameObject().getComponent<avatar::RobberNet>();
  // Called directly, so the test needs no round of picking something up before the button shows.
  robber->ShowButtonThrow();
  // The robber holds the button weakly; lock gives a pointer that keeps it alive for the checks
  // below.
  auto button = robber->btnThrow.lock();
  ASSERT_TRUE(button && button->visible());
  auto* lane = WorldCluster::mapObject(*m.me, "NoPass");
  ASSERT_NE(lane, nullptr);
  WorldCluster::put(*m.me, lane->position());
  m.cluster.run(0.2);
  EXPECT_FALSE(button->visible()) << "inside the lane";
  WorldCluster::put(*m.me, lane->position() + Vec3{8, 0, 0});
  m.cluster.run(0.2);
  EXPECT_TRUE(button->visible()) << "out of the lane";
}

TEST(Hazards, TheComputerOpensTheSidesHologramAndTheBlackboardItsButton) {
  for (bool police : {false, true}) {
    OnMap m("Map07", police);
    ASSERT_TRUE(m.ok);
    engine::GameObject* screen = nullptr;
    // The search has to return objects that are switched off too, since the hologram is inactive
    // until the avatar reaches the computer.
    for (auto* h : m.me->world().findAllByTag("Hologram", true))
      if (h->name() == (police ? "Police hologram" : "Robber hologram")) screen = h;
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->activeSelf());
    WorldCluster::put(*m.me, WorldCluster::mapObject(*m.me, "Computer")->position());
    m.cluster.run(0.2);
    EXPECT_TRUE(screen->activeSelf());
    // One move tests two things: leaving the computer closes the hologram, and arriving at the
    // blackboard shows the interact button.
    WorldCluster::put(*m.me, WorldCluster::mapObject(*m.me, "Blackboard")->position());
    m.cluster.run(0.2);
    EXPECT_FALSE(screen->activeSelf()) << "closed on leaving the computer";
    auto interact = m.avatar->controls().buttonInteract.lock();
    ASSERT_TRUE(interact);
    EXPECT_TRUE(interact->visible()) << "at the blackboard";
    WorldCluster::put(*m.me, WorldCluster::mapObject(*m.me, "Blackboard")->position() + Vec3{0, 6, 0});
    m.cluster.run(0.2);
    EXPECT_FALSE(interact->visible());
  }
}

TEST(Hazards, TheSpotlightShowsOnlyOnTheNightMarketWhileTheEventIsOn) {
  // The three calls take the conditions apart: event on and right map, event off, wrong map. Only
  // the first may show the light.
  EXPECT_TRUE(spotlightShown(1, "Map07"));
  EXPECT_FALSE(spotlightShown(0, "Map07"));
  EXPECT_FALSE(spotlightShown(1, "Map01"));
  OnMap m("Map07");
  ASSERT_TRUE(m.ok);
  engine::GameObject* spot = nullptr;
  for (auto* d : m.me->world().findAllByTag("Decoration", true))
    if (d->name() == "Spotlight") spot = d;
  ASSERT_NE(spot, nullptr);
  // Nothing in this test turns the event on, so the spotlight is in the map but inactive.
  EXPECT_FALSE(spot->activeSelf());
}

}  // namespace
}  // namespace kop::world
