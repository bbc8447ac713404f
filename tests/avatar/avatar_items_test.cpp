// Items in a started match with several clients on the in-process hub: the master's waves of item boxes,
// pickup by touch, each item's effect as every client sees it, the interplay of the disguises, and the hits of
// the thrown items decided on the victim's own client.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "avatar/avatar_calls.h"
#include "avatar/balls.h"
#include "avatar/flashbang_effect.h"
#include "avatar/mud_floor.h"
#include "avatar/pickup_life.h"
#include "avatar/player_animator_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/controllers.h"
#include "economy/catalogs/catalogs.h"
#include "engine/camera.h"
#include "items_fixture.h"
#include "match/items/item_box.h"
#include "match/items/item_random_spawner.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;
using test::fieldsOf;
using test::ItemsMatch;
using test::kStreet;

class AvatarItemsTest : public ::testing::Test {
 public:
  AvatarCluster cluster;
  ItemsMatch m{cluster};
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(m.enter()); }

  client::ClientContext& a() { return *m.a; }
  client::ClientContext& b() { return *m.b; }
  client::ClientContext& c() { return *m.c; }
  match::ItemRandomSpawner* spawner(client::ClientContext& on) {
    return on.controllers().get<match::ItemRandomSpawner>();
  }
  std::vector<engine::GameObject*> boxes(client::ClientContext& on) {
    std::vector<engine::GameObject*> out;
    for (auto* v : on.networkedViews())
      if (auto* box = v->gameObject().getComponent<match::ItemBox>(); box && v->gameObject().activeSelf())
        out.push_back(&v->gameObject());
    return out;
  }
};

TEST_F(AvatarItemsTest, OnlyTheMasterPutsOutWavesOfBoxesThatEveryClientSees) {
  ASSERT_NE(spawner(a()), nullptr);
  EXPECT_EQ(fieldsOf(*spawner(a()))["waves"], 1);
  EXPECT_EQ(fieldsOf(*spawner(b()))["waves"], 0);
  EXPECT_EQ(fieldsOf(*spawner(c()))["waves"], 0);
  const int wave = static_cast<int>(boxes(a()).size());
  EXPECT_GE(wave, 1);
  EXPECT_LE(wave, 4);  // at most spawnAmount, fewer after two unlucky draws
  ASSERT_TRUE(cluster.until([&] { return static_cast<int>(boxes(b()).size()) == wave; }));
  // The boxes shrink away 1.5 s before the next wave comes.
  cluster.run(19.4);
  EXPECT_EQ(boxes(a()).size(), 0u);
  EXPECT_EQ(boxes(b()).size(), 0u);
  cluster.run(0.6);
  EXPECT_EQ(fieldsOf(*spawner(a()))["waves"], 2);
  EXPECT_EQ(fieldsOf(*spawner(b()))["waves"], 0);
}

TEST_F(AvatarItemsTest, ATouchFillsAnEmptySlotOnceAndAFullSlotLeavesTheBox) {
  auto onBob = boxes(b());
  ASSERT_GE(onBob.size(), 1u);
  const Vec3 at = onBob[0]->position();
  ASSERT_TRUE(cluster.place(b(), at));
  ASSERT_TRUE(cluster.until([&] { return m.keys(b(), b())["hasItem"] == true; }));
  auto* slot = m.on<ItemSlot>(b(), b());
  const std::string got = fieldsOf(*slot)["item"];
  EXPECT_NE(got, "");
  // Gone on every client, and no second item from it.
  ASSERT_TRUE(cluster.until([&] {
    for (auto* ctx : {&a(), &b(), &c()})
      for (auto* o : boxes(*ctx))
        if ((o->position() - at).length() < 0.01f) return false;
    return true;
  }));
  EXPECT_EQ(fieldsOf(*slot)["item"], got);

  // CAROL already holds a banana: the next box stays for others.
  ASSERT_TRUE(m.give(c(), "Banana"));
  auto rest = boxes(c());
  if (rest.empty()) GTEST_SKIP() << "the wave held one box";
  const Vec3 other = rest[0]->position();
  ASSERT_TRUE(cluster.place(c(), other));
  cluster.run(0.5);
  EXPECT_EQ(fieldsOf(*m.on<ItemSlot>(c(), c()))["item"], "Banana");
  int left = 0;
  for (auto* o : boxes(a())) left += (o->position() - other).length() < 0.01f ? 1 : 0;
  EXPECT_EQ(left, 1);
}

// Each item used by BOB: what BOB's client and ALICE's client show while it acts, and when it is over.
TEST_F(AvatarItemsTest, EachItemActsForItsTimeAndEveryClientSeesIt) {
  struct Case {
    const char* item;
    std::function<bool(AvatarItemsTest&)> during;
    double over;  // seconds after use when it is over (0: nothing to wait for)
    std::function<bool(AvatarItemsTest&)> after;
  };
  auto key = [](AvatarItemsTest& t, client::ClientContext& viewer, const char* k) {
    return t.m.keys(viewer, t.b())[k];
  };
  const std::vector<Case> cases = {
      {"Radar",
       [&](AvatarItemsTest& t) {
         return key(t, t.b(), "radarActivated") == true && t.b().world().camera().orthographicSize > 5.5f;
       },
       6.5, [](AvatarItemsTest& t) { return t.b().world().camera().orthographicSize <= 5.01f; }},
      {"Boots",
       [&](AvatarItemsTest& t) {
         return key(t, t.b(), "isItemDashingButtonDown") == true && key(t, t.b(), "dashTimer") == 0.f;
       },
       0.5, [&](AvatarItemsTest& t) { return key(t, t.b(), "playerState") == "NORMAL"; }},
      {"Undercover", [&](AvatarItemsTest& t) { return key(t, t.a(), "onUndercover") == true; }, 10.6,
       [&](AvatarItemsTest& t) {
         return key(t, t.a(), "onUndercover") == false && key(t, t.b(), "onUndercover") == false;
       }},
      {"Caught Immune",
       [&](AvatarItemsTest& t) {
         auto* col = t.m.on<PlayerCollisionNet>(t.a(), t.b());
         return key(t, t.a(), "onCaughtImmune") == true && col && col->invulnerable();
       },
       5.5, [&](AvatarItemsTest& t) { return !t.m.on<PlayerCollisionNet>(t.a(), t.b())->invulnerable(); }},
      {"Prop Undercover", [&](AvatarItemsTest& t) { return key(t, t.a(), "propUndercover") == true; }, 10.6,
       [&](AvatarItemsTest& t) { return key(t, t.a(), "propUndercover") == false; }},
      {"Invisible", [&](AvatarItemsTest& t) { return key(t, t.a(), "charInvisible") == true; }, 6.6,
       [&](AvatarItemsTest& t) { return key(t, t.a(), "charInvisible") == false; }},
      {"Banana", [](AvatarItemsTest& t) { return ItemsMatch::count<Banana>(t.a()) == 1; }, 0, nullptr},
      {"Cauliflower", [](AvatarItemsTest& t) { return ItemsMatch::count<Cauliflower>(t.a()) == 1; }, 2.0,
       [](AvatarItemsTest& t) { return ItemsMatch::count<Cauliflower>(t.a()) == 0; }},
      {"Flashbang", [](AvatarItemsTest& t) { return ItemsMatch::count<Flashbang>(t.a()) == 1; }, 3.6,
       [](AvatarItemsTest& t) { return ItemsMatch::count<Flashbang>(t.a()) == 0; }},
      {"Cat Stun", [](AvatarItemsTest& t) { return ItemsMatch::count<CatStun>(t.a()) == 1; }, 5.0,
       [](AvatarItemsTest& t) { return ItemsMatch::count<CatStun>(t.a()) == 0; }},
      {"Sticky Trail", [](AvatarItemsTest& t) { return ItemsMatch::count<MudFloor>(t.a()) == 5; }, 4.0,
       [](AvatarItemsTest& t) { return ItemsMatch::count<MudFloor>(t.a()) == 0; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.item);
    ASSERT_TRUE(cluster.place(b(), kStreet));
    ASSERT_TRUE(m.give(b(), k.item));
    EXPECT_EQ(m.keys(b(), b())["hasItem"], true);
    ASSERT_TRUE(m.use(b()));
    EXPECT_TRUE(cluster.until([&] { return k.during(*this); }, 2));
    if (k.after) {
      cluster.run(k.over);
      EXPECT_TRUE(cluster.until([&] { return k.after(*this); }, 2));
    }
    EXPECT_EQ(m.keys(b(), b())["hasItem"], false);
    cluster.run(3.5);  // any fall of the avatar is over
  }
}

TEST_F(AvatarItemsTest, AnItemThatCannotStartStaysInTheSlot) {
  ASSERT_TRUE(m.give(b(), "Radar"));
  ASSERT_TRUE(m.use(b()));
  ASSERT_TRUE(m.give(b(), "Radar"));
  EXPECT_FALSE(m.use(b()));  // a radar does not stack
  EXPECT_EQ(m.keys(b(), b())["hasItem"], true);
  // A new item replaces the held one, a lockpick included.
  ASSERT_TRUE(m.give(b(), "Lockpick"));
  EXPECT_EQ(m.keys(b(), b())["hasLockpick"], true);
  ASSERT_TRUE(m.give(b(), "Banana"));
  EXPECT_EQ(m.keys(b(), b())["hasLockpick"], false);
  EXPECT_FALSE(m.give(b(), "No Such Item"));
  EXPECT_FALSE(m.on<ItemSlot>(a(), b())->EnableItem("Banana"));  // a copy has no slot to fill
}

TEST_F(AvatarItemsTest, ABananaTripsWhoeverStepsOnItAndEveryClientAgrees) {
  ASSERT_TRUE(cluster.place(b(), kStreet));
  m.face(b(), 1);  // facing right: the banana lands 2 units behind, at x - 2
  ASSERT_TRUE(m.give(b(), "Banana"));
  ASSERT_TRUE(m.use(b()));
  ASSERT_TRUE(cluster.until([&] { return ItemsMatch::count<Banana>(c()) == 1; }));
  const Vec3 banana = m.cluster.avatarOf(b(), b())->position() + Vec3{-2, 0, 0};
  ASSERT_TRUE(cluster.place(c(), banana + Vec3{-3, 0, 0}));
  const int before = m.keys(c(), c())["fallCount"];
  c().world().input().setAxis("Horizontal", 1);
  ASSERT_TRUE(cluster.until([&] { return m.keys(c(), c())["isFalling"] == true; }, 3));
  c().world().input().setAxis("Horizontal", 0);
  ASSERT_TRUE(cluster.until([&] {
    return m.keys(a(), c())["fallCount"] == before + 1 && m.keys(b(), c())["fallCount"] == before + 1 &&
           ItemsMatch::count<Banana>(a()) == 0 && ItemsMatch::count<Banana>(b()) == 0;
  }));
  EXPECT_EQ(m.keys(c(), c())["fallCount"], before + 1);
  EXPECT_EQ(m.keys(b(), b())["fallCount"], 0);  // the thrower walked on
}

TEST_F(AvatarItemsTest, AFlashbangBlindsThePlayersInItsAreaOnly) {
  ASSERT_TRUE(cluster.place(a(), kStreet + Vec3{8, 0, 0}));
  ASSERT_TRUE(cluster.place(c(), kStreet + Vec3{-5, 0, 0}));
  ASSERT_TRUE(cluster.place(b(), kStreet));
  ASSERT_TRUE(m.give(b(), "Flashbang"));
  ASSERT_TRUE(m.use(b()));  // no input: thrown ahead (left), it rolls to a stop near CAROL
  cluster.run(2.5);
  EXPECT_EQ(m.keys(c(), c())["blindCount"], 0);  // the fuse runs for the item's 3 s
  ASSERT_TRUE(cluster.until([&] { return m.keys(c(), c())["blindCount"] == 1; }, 1));
  auto* flash = c().controllers().get<FlashbangEffect>();
  ASSERT_NE(flash, nullptr);
  EXPECT_TRUE(flash->explode);
  ASSERT_TRUE(cluster.until([&] { return m.keys(a(), c())["blindCount"] == 1; }));
  EXPECT_EQ(m.keys(a(), a())["blindCount"], 0);
  EXPECT_FALSE(a().controllers().get<FlashbangEffect>()->explode);
  // The overlay fades away once the stay time is over.
  cluster.run(3.5);
  EXPECT_FALSE(flash->explode);
  EXPECT_EQ(fieldsOf(*flash)["alpha"], 0.f);
}

TEST_F(AvatarItemsTest, TheStickyTrailSlowsWhoeverWalksOnItAndAFallStopsIt) {
  ASSERT_TRUE(cluster.place(b(), kStreet));
  const float speed = m.keys(b(), b())["MOVE_SPEED"];
  ASSERT_TRUE(m.give(b(), "Sticky Trail"));
  ASSERT_TRUE(m.use(b()));
  cluster.run(0.1);
  // A fall after the first patch stops the trail.
  m.on<PlayerControllerNet>(b(), b())->PlayerFall(1);
  cluster.run(1.0);
  EXPECT_EQ(m.keys(b(), b())["stickyEnable"], false);
  EXPECT_LT(m.keys(b(), b())["stickyCount"].get<int>(), 5);
  // Standing on a patch halves the speed, leaving it restores it.
  engine::GameObject* patch = nullptr;
  for (auto* v : b().networkedViews())
    if (v->gameObject().getComponent<MudFloor>()) patch = &v->gameObject();
  ASSERT_NE(patch, nullptr);
  ASSERT_TRUE(cluster.place(b(), patch->position()));
  cluster.run(0.1);
  EXPECT_EQ(m.keys(b(), b())["isSlow"], true);
  EXPECT_FLOAT_EQ(m.keys(b(), b())["MOVE_SPEED"].get<float>(), speed * 0.5f);
  ASSERT_TRUE(cluster.place(b(), patch->position() + Vec3{0, 4, 0}));
  cluster.run(0.1);
  EXPECT_EQ(m.keys(b(), b())["isSlow"], false);
  EXPECT_FLOAT_EQ(m.keys(b(), b())["MOVE_SPEED"].get<float>(), speed);
}

// The interplay of the disguises, the catch and falls, one case per row.
TEST_F(AvatarItemsTest, DisguisesInteractWithEachOtherWithTheCatchAndWithFalls) {
  auto keyOn = [&](client::ClientContext& viewer, const char* k) { return m.keys(viewer, b())[k]; };
  struct Row {
    const char* what;
    std::function<void()> act;
    std::function<bool()> holds;
  };
  const std::vector<Row> rows = {
      {"invisibility ends a prop disguise",
       [&] {
         m.give(b(), "Prop Undercover");
         m.use(b());
         cluster.run(0.3);
         m.give(b(), "Invisible");
         m.use(b());
         cluster.run(0.3);
       },
       [&] { return keyOn(a(), "propUndercover") == false && keyOn(a(), "charInvisible") == true; }},
      {"invisibility holds back the end of immunity",
       [&] {
         m.give(b(), "Caught Immune");
         m.use(b());
         m.give(b(), "Invisible");
         m.use(b());
         cluster.run(5.5);  // immunity's time is up, invisibility (6 s) still runs
       },
       [&] { return keyOn(a(), "onCaughtImmune") == true && m.on<PlayerCollisionNet>(a(), b())->invulnerable(); }},
      {"undercover ends a prop disguise",
       [&] {
         m.give(b(), "Prop Undercover");
         m.use(b());
         cluster.run(0.3);
         m.give(b(), "Undercover");
         m.use(b());
         cluster.run(0.5);
       },
       [&] { return keyOn(a(), "propUndercover") == false && keyOn(a(), "onUndercover") == true; }},
      {"a fall ends a prop disguise",
       [&] {
         m.give(b(), "Prop Undercover");
         m.use(b());
         cluster.run(0.3);
         m.on<PlayerControllerNet>(b(), b())->PlayerFall(0.5);
         cluster.run(0.3);
       },
       [&] { return keyOn(a(), "propUndercover") == false && keyOn(b(), "propUndercover") == false; }},
      {"an immune robber cannot be caught",
       [&] {
         m.give(b(), "Caught Immune");
         m.use(b());
         cluster.run(0.2);
         cluster.place(b(), kStreet);
         cluster.place(a(), kStreet + Vec3{0.3f, 0, 0});
         cluster.run(0.5);
       },
       [&] { return !m.on<RobberNet>(b(), b())->isCaught; }},
      {"an undercover robber is still caught, and the disguise ends",
       [&] {
         m.give(b(), "Undercover");
         m.use(b());
         cluster.run(0.5);
         cluster.place(b(), kStreet);
         cluster.place(a(), kStreet + Vec3{0.3f, 0, 0});
         cluster.run(0.5);
       },
       [&] { return m.on<RobberNet>(b(), b())->isCaught && keyOn(a(), "onUndercover") == false; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(cluster.place(a(), kStreet + Vec3{10, 0, 0}));
    ASSERT_TRUE(cluster.place(b(), kStreet));
    r.act();
    EXPECT_TRUE(cluster.until(r.holds, 2));
    cluster.run(12);  // everything this row started has run out; the catch comes last
  }
}

TEST_F(AvatarItemsTest, LookCallsFromAnotherPlayerAreDropped) {
  auto* bobOnCarol = m.on<PlayerControllerNet>(c(), b());
  ASSERT_NE(bobOnCarol, nullptr);
  bobOnCarol->view()->rpc(calls::kEnableInvisible, net::RpcTarget::All);
  bobOnCarol->view()->rpc(calls::kEnableInvulnerable, net::RpcTarget::All, std::string());
  bobOnCarol->view()->rpc(calls::kBlindByFlashbang, net::RpcTarget::All);
  cluster.run(0.3);
  for (auto* viewer : {&a(), &b(), &c()}) {
    EXPECT_EQ(m.keys(*viewer, b())["charInvisible"], false);
    EXPECT_EQ(m.keys(*viewer, b())["blindCount"], 0);
    EXPECT_FALSE(m.on<PlayerCollisionNet>(*viewer, b())->invulnerable());
  }
}

}  // namespace
}  // namespace kop::avatar

namespace kop::avatar {
namespace {

using test::AvatarCluster;
using test::fieldsOf;
using test::ItemsMatch;
using test::kStreet;

// A player who joins while a disguise runs sees it; one who joins after it ended sees the avatar as it is.
TEST(AvatarDisguiseLateJoin, ALateJoinerSeesTheDisguiseThatRuns) {
  AvatarCluster cluster;
  ItemsMatch m{cluster};
  auto& a = cluster.add("ALICE");
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.create(a));
  ASSERT_TRUE(cluster.join(b));
  ASSERT_NE(cluster.take(a, E_Team::POLICE), nullptr);
  ASSERT_NE(cluster.take(b, E_Team::ROBBER), nullptr);
  ASSERT_TRUE(m.give(b, "Prop Undercover"));
  ASSERT_TRUE(m.use(b));
  cluster.run(0.5);
  ASSERT_TRUE(m.give(b, "Caught Immune"));
  ASSERT_TRUE(m.use(b));
  cluster.run(0.5);
  const auto own = fieldsOf(*m.on<AvatarDisguise>(b, b));

  auto& d = cluster.add("DAVE");
  ASSERT_TRUE(cluster.join(d));
  auto* bobOnDave = cluster.copyOn(d, *m.on<PlayerControllerNet>(b, b));
  ASSERT_NE(bobOnDave, nullptr);
  cluster.run(0.3);
  const auto seen = fieldsOf(*m.on<AvatarDisguise>(d, b));
  EXPECT_EQ(seen["propIndex"], own["propIndex"]);
  EXPECT_EQ(seen["lookImmune"], true);
  EXPECT_TRUE(m.on<PlayerCollisionNet>(d, b)->invulnerable());
  EXPECT_EQ(m.keys(d, b)["propUndercover"], true);

  // Both run out: every client, the late joiner included, shows BOB as himself again.
  cluster.run(10.5);
  for (auto* viewer : {&a, &b, &d}) {
    EXPECT_EQ(m.keys(*viewer, b)["propUndercover"], false);
    EXPECT_EQ(m.keys(*viewer, b)["onCaughtImmune"], false);
    EXPECT_FALSE(m.on<PlayerCollisionNet>(*viewer, b)->invulnerable());
  }
}

class AvatarItemsEdgeTest : public ::testing::Test {
 public:
  AvatarCluster cluster;
  ItemsMatch m{cluster};
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(m.enter()); }
};

// Boots in mud come back to the unslowed speed, and leaving the mud keeps it, as an ordinary dash does.
TEST_F(AvatarItemsEdgeTest, BootsInMudEndAtTheUnslowedSpeedAndADashBlocksThem) {
  auto& b = *m.b;
  auto* bob = m.on<PlayerControllerNet>(b, b);
  ASSERT_TRUE(cluster.place(b, kStreet));
  const float speed = m.keys(b, b)["MOVE_SPEED"];
  bob->enterMud();
  EXPECT_FLOAT_EQ(m.keys(b, b)["MOVE_SPEED"].get<float>(), speed * 0.5f);
  ASSERT_TRUE(m.give(b, "Boots"));
  ASSERT_TRUE(m.use(b));
  EXPECT_FLOAT_EQ(m.keys(b, b)["MOVE_SPEED"].get<float>(), 20.f);
  cluster.run(0.4);
  EXPECT_FLOAT_EQ(m.keys(b, b)["MOVE_SPEED"].get<float>(), speed);
  EXPECT_EQ(m.keys(b, b)["isSlow"], true);
  bob->leaveMud();
  EXPECT_FLOAT_EQ(m.keys(b, b)["MOVE_SPEED"].get<float>(), speed);
  EXPECT_EQ(m.keys(b, b)["dashTimer"], 0.f);  // the boots start no cooldown

  // Boots picked up during a dash do nothing when pressed, and stay in the slot.
  bob->StartDash();
  ASSERT_TRUE(m.give(b, "Boots"));
  cluster.run(0.4);
  EXPECT_FALSE(m.use(b));
  EXPECT_EQ(m.keys(b, b)["hasItem"], true);
}

// A cat lands level with CAROL: she is stunned without turning; ALICE, to its right, turns left.
TEST_F(AvatarItemsEdgeTest, ACatStunsEveryoneNearItAndTurnsThemTowardsIt) {
  auto& a = *m.a;
  auto& b = *m.b;
  auto& c = *m.c;
  ASSERT_TRUE(cluster.place(b, kStreet));
  m.face(b, 1);
  ASSERT_TRUE(m.give(b, "Cat Stun"));
  ASSERT_TRUE(m.use(b));
  engine::GameObject* cat = nullptr;
  ASSERT_TRUE(cluster.until([&] {
    for (auto* v : b.networkedViews())
      if (auto* s = v->gameObject().getComponent<CatStun>(); s && s->alreadyIdle) cat = &v->gameObject();
    return cat != nullptr;
  }));
  const Vec3 at = cat->position();
  ASSERT_TRUE(cluster.place(c, at + Vec3{0, 1, 0}));
  ASSERT_TRUE(cluster.place(a, at + Vec3{1.5f, 0, 0}));
  m.face(a, 1);
  const bool carolFacing = m.keys(c, c)["isFacingRight"];
  ASSERT_TRUE(cluster.until([&] { return m.keys(c, c)["catStunCount"] == 1 && m.keys(a, a)["catStunCount"] == 1; }, 3));
  EXPECT_EQ(m.keys(c, c)["isFacingRight"], carolFacing);
  EXPECT_EQ(m.keys(a, a)["isFacingRight"], false);
  EXPECT_EQ(m.keys(a, a)["isFalling"], true);
  EXPECT_EQ(m.keys(b, b)["catStunCount"], 0);  // the thrower stood far off
  ASSERT_TRUE(cluster.until([&] { return m.keys(b, c)["catStunCount"] == 1 && m.keys(b, c)["fallCount"] == 1; }));
}

// A cauliflower knocks down the first avatar it meets; a wall stops it without a hit.
TEST_F(AvatarItemsEdgeTest, ACauliflowerKnocksDownTheFirstAvatarItMeets) {
  auto& a = *m.a;
  auto& b = *m.b;
  ASSERT_TRUE(cluster.place(b, kStreet));
  ASSERT_TRUE(cluster.place(a, kStreet + Vec3{-4, 0, 0}));
  ASSERT_TRUE(m.give(b, "Cauliflower"));
  ASSERT_TRUE(m.use(b));  // no input: straight ahead, to the left, at ALICE
  ASSERT_TRUE(cluster.until([&] { return m.keys(a, a)["isFalling"] == true; }, 2));
  EXPECT_EQ(ItemsMatch::count<Cauliflower>(b), 0);
  ASSERT_TRUE(cluster.until([&] { return m.keys(*m.c, a)["fallCount"] == 1; }));
  // The thrower's sharpshooter count went up (ALICE is of the other side).
  EXPECT_EQ(fieldsOf(*m.on<PlayerStatisticNet>(b, b))["sharpShooterHit"], 1);
}

}  // namespace
}  // namespace kop::avatar

namespace kop::avatar {
namespace {

// The map's ball: the master puts it out at the map's "Ball" point; the others follow its owner's motion.
TEST_F(AvatarItemsEdgeTest, TheBallMovesOnItsOwnerAndEveryCopyFollows) {
  auto& a = *m.a;
  auto& b = *m.b;
  a.world().create("BallPoint").setTag("Ball");
  a.world().findAllByTag("Ball").front()->setPosition(kStreet + Vec3{0, 3, 0});
  auto ballOn = [](client::ClientContext& on) -> engine::GameObject* {
    for (auto* v : on.networkedViews())
      if (v->gameObject().getComponent<Balls>()) return &v->gameObject();
    return nullptr;
  };
  ASSERT_TRUE(cluster.until([&] { return ballOn(a) && ballOn(b); }, 3));
  cluster.run(1.5);
  EXPECT_EQ(ItemsMatch::count<Balls>(a), 1);  // one ball, however often the master looks
  ballOn(a)->getComponent<engine::Rigidbody>()->setVelocity({4, 0});
  cluster.run(0.5);
  const float moved = ballOn(a)->position().x - kStreet.x;
  EXPECT_GT(moved, 0.5f);
  ASSERT_TRUE(cluster.until([&] { return (ballOn(b)->position() - ballOn(a)->position()).length() < 0.05f; }, 5));
  EXPECT_NE(ballOn(b)->getComponent<engine::Rigidbody>()->bodyType(), engine::BodyType::Dynamic);
}

}  // namespace
}  // namespace kop::avatar

namespace kop::avatar {
namespace {

// Undercover used while invisible keeps the invisible look until invisibility ends, then shows the police
// look for the rest of its time, on every client.
TEST_F(AvatarItemsEdgeTest, UndercoverUsedWhileInvisibleShowsOnceInvisibilityEnds) {
  auto& a = *m.a;
  auto& b = *m.b;
  const auto& catalogs = a.catalogs();
  const std::string invisible = catalogs.sharedCharacters.animatorLists.at(0)->runTimeAnimController;
  const std::string police = catalogs.policeCharacters.animatorLists.at(0)->runTimeAnimController;
  auto lookOn = [&](client::ClientContext& viewer) {
    return m.on<PlayerControllerNet>(viewer, b)->animatorPart()->animatorController;
  };
  ASSERT_TRUE(m.give(b, "Invisible"));
  ASSERT_TRUE(m.use(b));
  cluster.run(0.3);
  ASSERT_TRUE(m.give(b, "Undercover"));
  ASSERT_TRUE(m.use(b));
  cluster.run(0.5);
  EXPECT_EQ(lookOn(a), invisible);
  EXPECT_EQ(lookOn(b), invisible);
  cluster.run(6.0);  // invisibility (6 s) is over, undercover (10 s) runs on
  EXPECT_EQ(lookOn(a), police);
  EXPECT_EQ(lookOn(b), police);
  EXPECT_EQ(m.keys(a, b)["charInvisible"], false);
  cluster.run(4.5);
  EXPECT_NE(lookOn(a), police);
  EXPECT_NE(lookOn(a), invisible);
}

}  // namespace
}  // namespace kop::avatar
