// Capture, jail and release with several clients on the in-process hub: the catch and the jailing on every
// client, what protects a robber, the rescue through the bars (placement and cancellation), the lockpick
// escape through each side, invulnerability and the grab.
#include <gtest/gtest.h>

#include "avatar/avatar_calls.h"

#include <string>

#include "avatar/item_lockpick.h"
#include "avatar/item_slot.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "avatar/world_ui.h"
#include "avatar_cluster.h"
#include "economy/catalogs/catalogs.h"
#include "engine/collider.h"
#include "engine/physics.h"
#include "engine/sprite_renderer.h"
#include "engine/tiled_map.h"
#include "engine/ui_tree.h"
#include "match/map_points.h"
#include "support/match_state.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

// Map01: an open street, and the jail (inside x 33.625..42.375, y -27.375..-20.625, bars 0.25 thick).
constexpr Vec3 kStreet{12, -14.5f, 0};
// Eight units from kStreet at the same height, so an officer parked here is out of contact with a
// robber there, even with the 3 x 1.5 box of a caught robber.
constexpr Vec3 kStreetFar{20, -14.5f, 0};
// These are the inner faces of the bars. The thickness lies outward, so the outer face of the
// bottom bars is at -27.375 - 0.25 = -27.625.
constexpr float kJailLeft = 33.625f, kJailRight = 42.375f, kJailTop = -20.625f, kJailBottom = -27.375f;
constexpr float kBars = 0.25f;
// A prisoner pressed against the bottom bars (jail box 3.5 x 2), and a free avatar pressed against them
// from outside (body box 0.4 x 0.4).
// x = 38 keeps the prisoner's box clear of the left and right lockpick zones.
constexpr Vec3 kPrisonerAtBars{38, kJailBottom + 1.0f + 0.01f, 0};
// Both positions leave a gap of 0.01 to the bars. The prisoner's centre at y -26.365 puts its
// lower edge at -27.365, and this centre at -27.835 puts the upper edge at -27.635. The two boxes
// are therefore 0.27 apart with the bars between them.
constexpr Vec3 kOutsideBars{38, kJailBottom - kBars - 0.2f - 0.01f, 0};

// Whether client `on` ignores contacts between the two layers (the switches act on the owner's world).
bool ignores(client::ClientContext& on, std::string_view x, std::string_view y) {
  // Layers are looked up by name in this client's own physics world. The same pair can be ignored
  // on one client and active on another, so tests must name the client they mean.
  auto& physics = on.world().physics();
  return physics.ignoresLayerCollision(physics.findLayer(x), physics.findLayer(y));
}

std::string grabPath() { return std::string(kControllerGroupPath) + "/ButtonGrab"; }
std::string itemPath() { return std::string(kControllerGroupPath) + "/ButtonItem"; }

// ALICE (master) is the officer; BOB and CAROL are robbers, so one catch does not end the match.
class AvatarCaptureTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  // Non-owning pointers to clients held by the cluster, filled by enter() and null before it.
  client::ClientContext* a = nullptr;
  client::ClientContext* b = nullptr;
  client::ClientContext* c = nullptr;

  // An ASSERT inside enter() leaves only enter(). The wrapper passes that failure on, so a test
  // body does not run with missing clients or avatars.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(enter(true)); }

  // Builds the cast in the order the session needs: the room is created before anyone joins it,
  // and teams are taken once all three are in. It returns void because the ASSERT macros require
  // that.
  void enter(bool start) {
    a = &cluster.add("ALICE");
    b = &cluster.add("BOB");
    c = &cluster.add("CAROL");
    ASSERT_TRUE(cluster.create(*a));
    ASSERT_TRUE(cluster.join(*b));
    ASSERT_TRUE(cluster.join(*c));
    ASSERT_NE(cluster.take(*a, E_Team::POLICE), nullptr);
    ASSERT_NE(cluster.take(*b, E_Team::ROBBER), nullptr);
    ASSERT_NE(cluster.take(*c, E_Team::ROBBER), nullptr);
    if (start) {
      ASSERT_TRUE(cluster.startMatch(*a));
    }
    cluster.run(0.3);  // placement at the spawn points has reached everyone
  }

  // The first argument says whose screen is inspected, the second whose avatar. on<T>(*b, *b) is
  // BOB's own component, while on<T>(*a, *b) is the copy of BOB on ALICE's client, and the two can
  // differ until calls have travelled.
  template <class T>
  T* on(client::ClientContext& viewer, client::ClientContext& owner) {
    return AvatarCluster::part<T>(viewer, owner);
  }
  RobberNet* robber(client::ClientContext& viewer, client::ClientContext& owner) {
    return on<RobberNet>(viewer, owner);
  }

  // The officer steps onto `target` in the street; true once the robber's own client has it caught.
  bool catchInStreet(client::ClientContext& target) {
    // The officer is parked first, so that an officer left in the street by an earlier step does
    // not meet the target before the catch is meant to start. A failed placement ends the helper
    // with false.
    if (!cluster.place(*a, kStreetFar) || !cluster.place(target, kStreet)) return false;
    AvatarCluster::avatarOf(*a, *a)->setPosition(kStreet);
    // Waiting on the target's own client covers the trip of the catch from the officer's client to
    // the robber's, with 2 s as the limit.
    return cluster.until([&] { return robber(target, target)->isCaught; }, 2);
  }
  // Caught, in jail on every client, and pressed against the bottom bars.
  bool jail(client::ClientContext& target) {
    // Needs an uncaught target that is not shielded, since it begins with a real catch. The 4 s
    // limit below leaves room for the 2 s freeze before the jailing and for the news to reach
    // every client.
    if (!catchInStreet(target)) return false;
    if (!cluster.until([&] { return cluster.everywhere<RobberNet>(target, [](RobberNet& r) { return r.inPrison; }); },
                       4))
      return false;
    // The robber lands somewhere in a 3 x 3 square, so it is moved to a known spot at the bottom
    // bars. The officer leaves the street meanwhile and plays no part in the rescue tests unless
    // placed again.
    return cluster.place(*a, kStreetFar) && cluster.place(target, kPrisonerAtBars);
  }
};

TEST_F(AvatarCaptureTest, CatchFreezesTheRobberAndJailsItOnEveryClient) {
  // Both controllers are fetched before the catch and read again after the jailing, so the test
  // also relies on the avatars staying the same objects throughout.
  auto* bob = on<PlayerControllerNet>(*b, *b);
  auto* officer = on<PlayerControllerNet>(*a, *a);
  ASSERT_TRUE(catchInStreet(*b));
  // Checked without a further wait: once the robber's own client knows of the catch, the officer's
  // copy must already show it.
  EXPECT_TRUE(robber(*a, *b)->isCaught);
  EXPECT_FALSE(on<engine::BoxCollider>(*a, *b)->enabled());       // the officer's client disables the box at once
  EXPECT_FALSE(test::fieldsOf(*officer)["canMove"].get<bool>());  // the officer pauses 1.5 s
  EXPECT_FALSE(test::fieldsOf(*bob)["canMove"].get<bool>());
  EXPECT_TRUE(a->world().ui().find(kPoliceGotchaPanel)->visible());
  EXPECT_TRUE(b->world().ui().find(kRobberBustedPanel)->visible());
  // Frozen, the robber's client lets nobody touch it; the others keep their contacts.
  EXPECT_TRUE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  // The freeze cuts contact with team-mates as well as with the officer, and both pairs are
  // restored on jailing.
  EXPECT_TRUE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::ROBBER)));
  EXPECT_FALSE(ignores(*a, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  EXPECT_FALSE(ignores(*c, layerOf(E_Team::ROBBER), layerOf(E_Team::ROBBER)));

  // The red name, the count and the officer's statistics reach everyone.
  ASSERT_TRUE(cluster.until(
      [&] {
        // These values arrive over the hub, so they are polled on every client's copy instead of
        // being read once. The robber keeps its own count of catches, while the officer's
        // statistic counts the robbers it caught.
        return cluster.everywhere<RobberNet>(*b, [](RobberNet& r) { return r.isCaught && r.caughtCount == 1; }) &&
               cluster.everywhere<PlayerStatisticNet>(*a, [](PlayerStatisticNet& s) { return s.robberCaught == 1; });
      },
      1));
  // The green channel tells the red name apart on each client's copy of the label.
  for (auto* viewer : {a, b, c}) {
    auto* label = on<PlayerControllerNet>(*viewer, *b)->nameLabel()->getComponent<WorldText>();
    EXPECT_FLOAT_EQ(label->color.g, 28.f / 255.f) << viewer->nickname();
  }
  // The robber's box changes with its state: 0.4 x 0.4 when free, 3 x 1.5 while frozen, 3.5 x 2 in
  // jail. CAROL's copy shows that the change reaches an uninvolved client.
  EXPECT_EQ(on<engine::BoxCollider>(*c, *b)->size(), (Vec2{3, 1.5f}));

  // This lands in a narrow window: past the officer's 1.5 s pause but before the robber's 2 s
  // freeze ends. The waits above use up part of the same 0.4 s margin, so lengthening this run can
  // break the inPrison check below.
  cluster.run(1.6);
  EXPECT_TRUE(test::fieldsOf(*officer)["canMove"].get<bool>());
  EXPECT_FALSE(robber(*b, *b)->inPrison);  // frozen 2 s before the jail

  // Jailed: inside the jail point's 3 x 3 square, walking, with the jail box everywhere but on the officer's
  // client, which keeps its copy's box off.
  ASSERT_TRUE(cluster.until(
      [&] { return cluster.everywhere<RobberNet>(*b, [](RobberNet& r) { return r.inPrison && r.isCaught; }); }, 1));
  // The jail point is the lower left corner of the landing square, not its centre, hence the
  // one-sided ranges. The 0.01 absorbs rounding.
  const Vec3 jailPoint = AvatarCluster::gm(*b)->mapPoints().jailSpawnPoint;
  const Vec3 at = bob->gameObject().position();
  EXPECT_GE(at.x, jailPoint.x - 0.01f);
  EXPECT_LE(at.x, jailPoint.x + 3.01f);
  EXPECT_GE(at.y, jailPoint.y - 0.01f);
  EXPECT_LE(at.y, jailPoint.y + 3.01f);
  // Jailing undoes the freeze: the robber walks again, its contacts return and the grab button
  // appears, though isCaught stays true.
  EXPECT_TRUE(test::fieldsOf(*bob)["canMove"].get<bool>());
  EXPECT_FALSE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  EXPECT_FALSE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::ROBBER)));
  EXPECT_TRUE(node(bob->controls().buttonGrab)->visible());
  EXPECT_EQ(on<engine::BoxCollider>(*b, *b)->size(), (Vec2{3.5f, 2}));
  EXPECT_TRUE(on<engine::BoxCollider>(*b, *b)->enabled());
  EXPECT_EQ(on<engine::BoxCollider>(*c, *b)->size(), (Vec2{3.5f, 2}));
  EXPECT_FALSE(on<engine::BoxCollider>(*a, *b)->enabled());
  for (auto* viewer : {a, c})
    EXPECT_TRUE(
        cluster.until([&] { return (AvatarCluster::avatarOf(*viewer, *b)->position() - at).length() < 0.05f; }, 1))
        << "the copy on " << viewer->nickname() << " follows into the jail";

  // One of two robbers caught: the match goes on.
  for (auto* viewer : {a, b, c}) {
    // This caughtCount belongs to the match, not to the robber, and each client keeps its own copy
    // of it.
    EXPECT_EQ(kop::test::matchField<int>(AvatarCluster::gm(*viewer), "caughtCount"), 1) << viewer->nickname();
    EXPECT_FALSE(kop::test::matchField(AvatarCluster::gm(*viewer), "gameEnded")) << viewer->nickname();
  }
}

// Runs the same approach four times, each with one reason why the touch must not count. Every
// round builds a new cluster, so a fall or shield from one round cannot protect the robber in the
// next.
TEST(AvatarCaptureProtection, FallingOrInvulnerableOrBeforeTheStartNobodyIsCaught) {
  enum class Protection { OfficerFalls, RobberFalls, RobberInvulnerable, MatchNotStarted };
  for (auto protection : {Protection::OfficerFalls, Protection::RobberFalls, Protection::RobberInvulnerable,
                          Protection::MatchNotStarted}) {
    // A failure prints the number of the enumerator, for example 2 for RobberInvulnerable.
    SCOPED_TRACE(static_cast<int>(protection));
    AvatarCluster cluster;
    auto& a = cluster.add("ALICE");
    auto& b = cluster.add("BOB");
    ASSERT_TRUE(cluster.create(a));
    ASSERT_TRUE(cluster.join(b));
    ASSERT_NE(cluster.take(a, E_Team::POLICE), nullptr);
    ASSERT_NE(cluster.take(b, E_Team::ROBBER), nullptr);
    if (protection != Protection::MatchNotStarted) {
      ASSERT_TRUE(cluster.startMatch(a));
    }
    cluster.run(0.3);
    ASSERT_TRUE(cluster.place(a, kStreetFar));
    ASSERT_TRUE(cluster.place(b, kStreet));

    auto* officer = AvatarCluster::part<PlayerControllerNet>(a, a);
    auto* robberOnA = AvatarCluster::part<PlayerControllerNet>(a, b);
    switch (protection) {
      case Protection::OfficerFalls:
        // The fall is sent through the officer's own view and asserted without running a frame, so
        // RpcTarget::All has to take effect on the sender at once.
        officer->view()->rpc(calls::kPlayerFall, net::RpcTarget::All, 3.0f);
        ASSERT_TRUE(test::fieldsOf(*officer)["isFalling"].get<bool>());
        break;
      case Protection::RobberFalls:
        // The fall starts on the robber's client, but the wait is on the officer's copy. If the
        // officer moved in before its client knew of the fall, the touch could still count as a
        // catch.
        AvatarCluster::part<PlayerControllerNet>(b, b)->view()->rpc(calls::kPlayerFall, net::RpcTarget::All, 3.0f);
        ASSERT_TRUE(cluster.until([&] { return robberOnA->seenFalling(); }, 1));
        break;
      case Protection::RobberInvulnerable:
        AvatarCluster::part<PlayerControllerNet>(b, b)->view()->rpc(calls::kInvulnerableEffect, net::RpcTarget::All,
                                                                    3.0f);
        // As with the fall, the shield has to be visible on the officer's client before the two
        // meet.
        ASSERT_TRUE(cluster.until([&] { return AvatarCluster::part<PlayerCollisionNet>(a, b)->invulnerable(); }, 1));
        break;
      case Protection::MatchNotStarted:
        break;
    }
    // The target is the robber's position as the officer's client sees it, so the two overlap in
    // the world where the touch happens.
    AvatarCluster::avatarOf(a, a)->setPosition(AvatarCluster::avatarOf(a, b)->position());
    // Half a second is ample for a catch to go through, yet well inside the 3 s of the fall or
    // shield, so the protection cannot run out during the check.
    cluster.run(0.5);
    EXPECT_FALSE(AvatarCluster::part<RobberNet>(a, b)->isCaught);
    EXPECT_FALSE(AvatarCluster::part<RobberNet>(b, b)->isCaught);
    EXPECT_EQ(AvatarCluster::part<PlayerStatisticNet>(a, a)->robberCaught, 0);
  }
}

// Follows one rescue from first contact to the end of the shield: the count of 3 s, the placement,
// the rescuer's reward, 3 s of invulnerability, and then a second catch to show that the robber is
// an ordinary target again.
TEST_F(AvatarCaptureTest, RescueThroughTheBarsPlacesThePrisonerWhereTheRescuerStoodAtTheStart) {
  ASSERT_TRUE(jail(*b));
  ASSERT_TRUE(cluster.place(*c, kOutsideBars));
  // True when every client's copy of BOB agrees with the given state. counting(false) therefore
  // means that all clients have stopped, not merely that one of them has.
  auto counting = [&](bool on) {
    return cluster.everywhere<PlayerCollisionNet>(*b, [on](PlayerCollisionNet& p) { return p.escaping() == on; });
  };
  ASSERT_TRUE(cluster.until([&] { return counting(true); }, 1));
  // The rescue is recorded at both ends: the prisoner's component holds the rescuer's name, and
  // the rescuer's own component knows that it is saving someone. The bar is checked on the
  // officer's client, which takes no part.
  EXPECT_EQ(test::fieldsOf(*on<PlayerCollisionNet>(*b, *b))["saverName"], "CAROL");
  EXPECT_TRUE(test::fieldsOf(*on<PlayerCollisionNet>(*c, *c))["weAreSaving"].get<bool>());
  EXPECT_TRUE(test::childOf(*on<PlayerControllerNet>(*a, *b), "CanvasReleasedBar")->activeSelf());

  // The rescuer slides along the bars, still touching: the prisoner comes out where the rescue began.
  cluster.run(1);
  // The prisoner's box spans x 36.25 to 39.75 and the rescuer's now 38.8 to 39.2, so they still
  // face each other through the bars. The shift of 1 unit is far above the 0.01 tolerance below,
  // which separates the starting point from the current one.
  ASSERT_TRUE(cluster.place(*c, kOutsideBars + Vec3{1, 0, 0}));
  EXPECT_TRUE(counting(true));
  ASSERT_TRUE(cluster.until(
      [&] { return cluster.everywhere<RobberNet>(*b, [](RobberNet& r) { return !r.isCaught && !r.inPrison; }); }, 2.5));
  // Release also restores the free box and hides the grab button. The small box matters here, as
  // the jail box of height 2 would reach back into the bars from this spot.
  EXPECT_LT((on<PlayerControllerNet>(*b, *b)->gameObject().position() - kOutsideBars).length(), 0.01f);
  EXPECT_EQ(on<engine::BoxCollider>(*b, *b)->size(), (Vec2{0.4f, 0.4f}));
  EXPECT_FALSE(node(on<PlayerControllerNet>(*b, *b)->controls().buttonGrab)->visible());
  ASSERT_TRUE(cluster.until(
      [&] {
        // The reward goes to CAROL as the rescuer: one release in the statistics and rank level 1,
        // both seen by every client.
        return counting(false) && cluster.everywhere<PlayerStatisticNet>(*c, [](PlayerStatisticNet& s) {
          return s.robberReleased == 1;
        }) && cluster.everywhere<PlayerRankNet>(*c, [](PlayerRankNet& r) { return r.rankLevel == 1; });
      },
      1));

  // Freed: half transparent and safe from the officer for 3 s, on every client.
  auto alphaOf = [&](client::ClientContext& viewer) {
    // The sprite sits on the avatar's first child, so the alpha is read there and not on the
    // avatar itself.
    return AvatarCluster::avatarOf(viewer, *b)->child(0)->getComponent<engine::SpriteRenderer>()->alpha();
  };
  ASSERT_TRUE(cluster.until(
      [&] {
        return cluster.everywhere<PlayerCollisionNet>(*b, [](PlayerCollisionNet& p) { return p.invulnerable(); });
      },
      1));
  for (auto* viewer : {a, b, c}) EXPECT_FLOAT_EQ(alphaOf(*viewer), 0.5f) << viewer->nickname();
  // The contact switch is made in the freed robber's own world. CAROL's world keeps the pair
  // active, although her copy of BOB shows the shield too.
  EXPECT_TRUE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  EXPECT_FALSE(ignores(*c, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  ASSERT_TRUE(cluster.place(*b, kStreet));
  AvatarCluster::avatarOf(*a, *a)->setPosition(kStreet);
  cluster.run(1);
  EXPECT_FALSE(robber(*b, *b)->isCaught);

  // Together with the 1 s above this makes 3.2 s, just past the 3 s shield.
  cluster.run(2.2);
  EXPECT_FALSE(ignores(*b, layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE)));
  for (auto* viewer : {a, b, c}) {
    EXPECT_FLOAT_EQ(alphaOf(*viewer), 1.f) << viewer->nickname();
    EXPECT_FALSE(on<PlayerCollisionNet>(*viewer, *b)->invulnerable()) << viewer->nickname();
  }
  EXPECT_TRUE(catchInStreet(*b));  // catchable again
  // The count goes on across a release: the second catch makes it 2.
  EXPECT_EQ(robber(*b, *b)->caughtCount, 2);
}

// A cancelled rescue must leave nothing behind: no running count on any client, no bar, no saving
// flag on the rescuer and no time credited to the next attempt.
TEST_F(AvatarCaptureTest, RescuerSteppingAwayCancelsAndTouchingAgainStartsOverFromThreeSeconds) {
  ASSERT_TRUE(jail(*b));
  ASSERT_TRUE(cluster.place(*c, kOutsideBars));
  auto* rescue = on<PlayerCollisionNet>(*b, *b);
  ASSERT_TRUE(cluster.until([&] { return rescue->escaping(); }, 1));
  cluster.run(2);
  // The timer runs down from 3, so after 2 s about 1 s is left.
  EXPECT_LT(test::fieldsOf(*rescue)["releaseTimer"].get<float>(), 1.2f);

  // Two units further down is clear of the bars and ends the contact.
  ASSERT_TRUE(cluster.place(*c, kOutsideBars + Vec3{0, -2, 0}));
  ASSERT_TRUE(cluster.until(
      [&] { return cluster.everywhere<PlayerCollisionNet>(*b, [](PlayerCollisionNet& p) { return !p.escaping(); }); },
      1));
  for (auto* viewer : {a, b, c})
    EXPECT_FALSE(test::childOf(*on<PlayerControllerNet>(*viewer, *b), "CanvasReleasedBar")->activeSelf())
        << viewer->nickname();
  EXPECT_FALSE(test::fieldsOf(*on<PlayerCollisionNet>(*c, *c))["weAreSaving"].get<bool>());
  // Longer than the second or so that was left, so a count still running unseen would free the
  // prisoner here.
  cluster.run(2);
  EXPECT_TRUE(robber(*b, *b)->isCaught);

  ASSERT_TRUE(cluster.place(*c, kOutsideBars));
  ASSERT_TRUE(cluster.until([&] { return rescue->escaping(); }, 1));
  // Read soon after the new contact: a resumed count would show about 1, a fresh one nearly 3.
  EXPECT_GT(test::fieldsOf(*rescue)["releaseTimer"].get<float>(), 2.8f);
  // Still caught after 2.5 s and free within the next second, which brackets the full 3 s from
  // both sides.
  cluster.run(2.5);
  EXPECT_TRUE(robber(*b, *b)->isCaught);  // a full 3 s again
  EXPECT_TRUE(cluster.until([&] { return !robber(*b, *b)->isCaught; }, 1));
}

// The picking starts first and the rescuer arrives second. The touch must then start no count, and
// the prisoner has to leave by the lockpick's way out.
TEST_F(AvatarCaptureTest, PrisonerPickingItsLockIsNotRescuedMeanwhile) {
  auto* bob = on<PlayerControllerNet>(*b, *b);
  robber(*b, *b)->GiveLockpick();
  ASSERT_TRUE(jail(*b));  // pressed against the bottom bars, inside the bottom lockpick zone
  auto item = bob->controls().buttonItem.lock();
  item->setVisible(true);
  ASSERT_TRUE(cluster.until([&] { return item->interactable(); }, 1));
  ASSERT_TRUE(b->world().ui().press(itemPath()));
  // Picking holds the robber still, so this is the point from which the exit is measured.
  const Vec3 pickedAt = bob->gameObject().position();

  ASSERT_TRUE(cluster.place(*c, kOutsideBars));
  cluster.run(0.5);
  EXPECT_TRUE(cluster.everywhere<PlayerCollisionNet>(*b, [](PlayerCollisionNet& p) { return !p.escaping(); }));
  EXPECT_TRUE(robber(*b, *b)->isCaught);
  // Half a second of picking is already gone, so this is the remaining time. It sets the limit of
  // the wait, with 1 s to spare.
  const float lockSeconds = test::fieldsOf(*bob)["lockpickTimer"].get<float>();
  ASSERT_TRUE(cluster.until([&] { return !robber(*b, *b)->isCaught; }, lockSeconds + 1));
  // The lockpick exit is 3 units below the picking spot, at y -29.365. A rescue would have put the
  // robber at kOutsideBars, y -27.835, so the position shows which of the two freed it.
  EXPECT_LT((bob->gameObject().position() - (pickedAt + Vec3{0, -3, 0})).length(), 0.01f);
  EXPECT_TRUE(test::fieldsOf(*bob)["canMove"].get<bool>());
}

// The item slot's lockpick: kept through the catch (any other item is lost), usable in a zone only.
TEST_F(AvatarCaptureTest, ALockpickFromTheSlotOutlastsTheCatchAndOpensTheLock) {
  auto* bob = on<PlayerControllerNet>(*b, *b);
  auto* slot = on<ItemSlot>(*b, *b);
  ASSERT_TRUE(slot->EnableItem("Lockpick"));
  auto item = bob->controls().buttonItem.lock();
  EXPECT_FALSE(item->interactable());  // outside a zone
  // A refused use must not consume the item: the slot still holds it after the catch below.
  EXPECT_FALSE(slot->UseItem());
  ASSERT_TRUE(jail(*b));
  EXPECT_TRUE(slot->hasItem());
  ASSERT_TRUE(cluster.until([&] { return item->interactable(); }, 1));
  ASSERT_TRUE(b->world().ui().press(itemPath()));
  // The slot empties when the picking starts, not when the lock opens.
  EXPECT_FALSE(slot->hasItem());
  ASSERT_TRUE(cluster.until([&] { return !robber(*b, *b)->isCaught; }, 5));

  // Any other item is lost in a catch.
  ASSERT_TRUE(slot->EnableItem("Banana"));
  cluster.run(3.5);  // the shield after the escape is over
  ASSERT_TRUE(catchInStreet(*b));
  EXPECT_FALSE(slot->hasItem());
}

// Here the order is reversed: a rescue is already counting when the picking begins. The rescue
// finishes first and must cancel the picking, including the hold it put on the robber's movement
// and the jump it would make at its end.
TEST_F(AvatarCaptureTest, RescueEndingWhileTheLockIsPickedLeavesTheRobberFreeToWalk) {
  auto* bob = on<PlayerControllerNet>(*b, *b);
  robber(*b, *b)->GiveLockpick();
  ASSERT_TRUE(jail(*b));
  auto item = bob->controls().buttonItem.lock();
  item->setVisible(true);
  ASSERT_TRUE(cluster.place(*c, kOutsideBars));
  // Both conditions are awaited together, since the count and the button's readiness may arrive in
  // different frames.
  ASSERT_TRUE(cluster.until([&] { return on<PlayerCollisionNet>(*b, *b)->escaping() && item->interactable(); }, 1));
  cluster.run(1);
  ASSERT_TRUE(b->world().ui().press(itemPath()));                // the picking would end after the rescue
  ASSERT_TRUE(cluster.place(*c, kOutsideBars + Vec3{1, 0, 0}));  // out of the way, still touching
  ASSERT_TRUE(cluster.until([&] { return !robber(*b, *b)->isCaught && !robber(*b, *b)->inPrison; }, 2.5));
  EXPECT_LT((bob->gameObject().position() - kOutsideBars).length(), 0.01f);  // the rescue's placement
  // The picking had stopped the robber from walking. If the release did not end it, the robber
  // would be free but stuck.
  EXPECT_TRUE(test::fieldsOf(*bob)["canMove"].get<bool>());
  EXPECT_FALSE(test::fieldsOf(*bob)["lockpickUsed"].get<bool>());
  cluster.run(2.5);
  // Run past the time when the abandoned picking would have ended. Its jump would be 3 units, far
  // beyond the 0.1 allowed here.
  EXPECT_LT((bob->gameObject().position() - kOutsideBars).length(), 0.1f);  // no lockpick jump later
}

TEST_F(AvatarCaptureTest, CatchReleaseAndProtectionCallsFromTheWrongClientAreDropped) {
  // A robber's client cannot catch a team-mate.
  ASSERT_TRUE(cluster.place(*b, kStreet));
  // The call goes through CAROL's copy of BOB's view straight to BOB's client. What is wrong is
  // the sender, who is a robber.
  AvatarCluster::avatarOf(*c, *b)->getComponent<client::NetView>()->rpcTo(calls::kCaughtRobber, b->net().localActor());
  cluster.run(0.3);
  EXPECT_FALSE(robber(*b, *b)->isCaught);

  ASSERT_TRUE(jail(*b));
  // The view is BOB's avatar as held by ALICE's client, so calls made through it concern BOB but
  // are sent by ALICE.
  auto* bobOnAlice = AvatarCluster::avatarOf(*a, *b)->getComponent<client::NetView>();
  // The real view id of CAROL's avatar, so the rescue call names an existing rescuer and has to be
  // refused because of who sent it.
  const int carolsAvatar = AvatarCluster::avatarOf(*a, *c)->getComponent<client::NetView>()->viewId();
  // The officer's client cannot start a rescue in a robber's name, free the prisoner or shield a robber.
  bobOnAlice->rpc(calls::kEnterEscapeMode, net::RpcTarget::AllViaServer, kOutsideBars, std::string("CAROL"),
                  carolsAvatar);
  bobOnAlice->rpc(calls::kRobberReleased, net::RpcTarget::AllViaServer, std::string("BOB"), std::string("CAROL"),
                  kStreet);
  AvatarCluster::avatarOf(*a, *c)->getComponent<client::NetView>()->rpc(calls::kInvulnerableEffect, net::RpcTarget::All,
                                                                        3.0f);
  cluster.run(0.3);  // well within the 3 s an accepted shield would last
  // This early check is needed: by the end of the test an accepted shield would have expired, and
  // the last check alone would not notice it.
  EXPECT_TRUE(cluster.everywhere<PlayerCollisionNet>(*c, [](PlayerCollisionNet& p) { return !p.invulnerable(); }));
  // Longer than the 3 s of a rescue, so an accepted rescue call would have freed BOB by now.
  cluster.run(3.2);
  EXPECT_TRUE(cluster.everywhere<RobberNet>(*b, [](RobberNet& r) { return r.isCaught && r.inPrison; }));
  EXPECT_TRUE(cluster.everywhere<PlayerCollisionNet>(*b, [](PlayerCollisionNet& p) { return !p.escaping(); }));
  EXPECT_TRUE(cluster.everywhere<PlayerCollisionNet>(*c, [](PlayerCollisionNet& p) { return !p.invulnerable(); }));
}

// Checks the map data against the fixed sizes the avatar code relies on: the 3 x 3 landing square,
// the 3.5 x 2 jail box and one lockpick zone for each side. A map edit that moves the jail can
// fail here without any code change.
TEST(AvatarJailMaps, EveryMapHasItsJailPointInsideTheJailAndOneLockpickZoneASide) {
  AvatarCluster cluster;
  auto& ctx = cluster.add("ALICE");
  for (const char* name : {"Map01", "Map02", "Map07"}) {
    SCOPED_TRACE(name);
    engine::TiledMap map;
    ASSERT_TRUE(
        engine::loadTiledMap(std::filesystem::path(KOP_CONTENT_DIR) / "maps" / (std::string(name) + ".json"), map).ok);
    auto& root = engine::buildMap(ctx.world(), map, ctx.content().mapVocabulary);
    EXPECT_EQ(setUpLockpickZones(ctx), 4);
    const engine::MapObject* jail = nullptr;
    for (const auto& o : map.objects)
      if (o.type == "Jail") jail = &o;
    ASSERT_NE(jail, nullptr);
    // The object's position is its centre, so half the size on either side gives the lower left
    // and upper right corners.
    const Vec2 lo = jail->position - jail->size * 0.5f, hi = jail->position + jail->size * 0.5f;
    int sides = 0;
    for (auto* zone : ctx.world().findComponents<ItemLockpick>()) {
      // Each side sets its own bit. Four zones with the result 0b1111 mean that every side has
      // one, whereas a doubled side would leave a bit clear.
      sides |= 1 << static_cast<int>(zone->area);
      // Each zone reaches into the jail on its own side.
      const Vec3 at = zone->gameObject().position();
      switch (zone->area) {
        case escapeArea::TOP:
          // The zone's centre may lie from 2 units inside the edge to 1 unit outside it. For the
          // left and right sides the inner limit is 2.5, as the prisoner's box is wider than it is
          // high.
          EXPECT_LT(at.y, hi.y + 1);
          EXPECT_GT(at.y, hi.y - 2);
          break;
        case escapeArea::BOTTOM:
          EXPECT_GT(at.y, lo.y - 1);
          EXPECT_LT(at.y, lo.y + 2);
          break;
        case escapeArea::RIGHT:
          EXPECT_LT(at.x, hi.x + 1);
          EXPECT_GT(at.x, hi.x - 2.5f);
          break;
        case escapeArea::LEFT:
          EXPECT_GT(at.x, lo.x - 1);
          EXPECT_LT(at.x, lo.x + 2.5f);
          break;
      }
    }
    EXPECT_EQ(sides, 0b1111);
    // Prisoners land at the jail point + (0..3, 0..3), with their 3.5 x 2 box, inside the jail.
    const Vec3 point = match::findMapPoints(map).jailSpawnPoint;
    // The lowest landing spot is the point itself and the highest is 3 beyond it, so half the box,
    // 1.75 across and 1 up, is taken off at one end and added at the other.
    EXPECT_GE(point.x - 1.75f, lo.x);
    EXPECT_LE(point.x + 3 + 1.75f, hi.x);
    EXPECT_GE(point.y - 1, lo.y);
    EXPECT_LE(point.y + 3 + 1, hi.y);
    // The map is removed before the next one is built in the same world, and the frame lets the
    // removal take effect. Zones left over would otherwise be found again and spoil the side
    // checks.
    ctx.world().destroy(root.handle());
    cluster.frame();
  }
}

// Takes the lockpick through a whole escape once for each side: refused in the street and in the
// middle of the jail, accepted in the zone, then held for the catalog's duration and moved out
// through that side.
TEST(AvatarLockpick, EachSideLetsThePrisonerOutThreeUnitsBeyondItsZone) {
  struct Case {
    escapeArea side;
    Vec3 inZone;  // pressed against that side's bars, inside the zone
    // Expected movement from the spot where the picking started, not from the bars or the zone's
    // centre.
    Vec3 offset;
  };
  // Each spot leaves 0.05 between the 3.5 x 2 box and the bars. For TOP the centre is at y -21.675
  // and the upper edge at -20.675, against bars at -20.625; for RIGHT the centre is at x 40.575
  // and the right edge at 42.325, against 42.375.
  const Case cases[] = {
      {escapeArea::TOP, {38, kJailTop - 1.05f, 0}, {0, 3, 0}},
      {escapeArea::RIGHT, {kJailRight - 1.8f, -24, 0}, {3, 0, 0}},
      {escapeArea::BOTTOM, {38, kJailBottom + 1.05f, 0}, {0, -3, 0}},
      {escapeArea::LEFT, {kJailLeft + 1.8f, -24, 0}, {-3, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.side));
    // A new cluster for each side, because an escape uses up the lockpick and leaves the robber
    // shielded.
    AvatarCluster cluster;
    auto& a = cluster.add("ALICE");
    auto& b = cluster.add("BOB");
    auto& c = cluster.add("CAROL");
    ASSERT_TRUE(cluster.create(a));
    ASSERT_TRUE(cluster.join(b));
    ASSERT_TRUE(cluster.join(c));
    ASSERT_NE(cluster.take(a, E_Team::POLICE), nullptr);
    auto* bob = cluster.take(b, E_Team::ROBBER);
    ASSERT_NE(bob, nullptr);
    ASSERT_NE(cluster.take(c, E_Team::ROBBER), nullptr);
    ASSERT_TRUE(cluster.startMatch(a));
    cluster.run(0.3);
    EXPECT_EQ(setUpLockpickZones(b), 0);  // the map's four zones are already set up
    int sides = 0;
    for (auto* zone : b.world().findComponents<ItemLockpick>()) sides |= 1 << static_cast<int>(zone->area);
    EXPECT_EQ(sides, 0b1111);

    // The item slot holds a lockpick, which the catch leaves there.
    auto item = bob->controls().buttonItem.lock();
    ASSERT_TRUE(item);
    AvatarCluster::part<RobberNet>(b, b)->GiveLockpick();
    EXPECT_TRUE(item->visible());
    EXPECT_FALSE(item->interactable());
    ASSERT_TRUE(cluster.place(a, kStreetFar));
    ASSERT_TRUE(cluster.place(b, kStreet));
    AvatarCluster::avatarOf(a, a)->setPosition(kStreet);
    ASSERT_TRUE(cluster.until([&] { return AvatarCluster::part<RobberNet>(b, b)->inPrison; }, 4));
    EXPECT_TRUE(test::fieldsOf(*bob)["hasLockpick"].get<bool>());
    ASSERT_TRUE(cluster.place(a, kStreetFar));

    // Out of every zone the lockpick does nothing.
    ASSERT_TRUE(cluster.place(b, {38, -24, 0}));
    cluster.run(0.2);
    EXPECT_FALSE(b.world().ui().press(itemPath()));
    EXPECT_FALSE(test::fieldsOf(*bob)["lockpickUsed"].get<bool>());

    ASSERT_TRUE(cluster.place(b, k.inZone));
    ASSERT_TRUE(cluster.until([&] { return item->interactable(); }, 1));
    // The zone reports its side to the controller, and that side decides the direction of the
    // exit.
    EXPECT_EQ(test::fieldsOf(*bob)["escapeArea"].get<int>(), static_cast<int>(k.side));
    ASSERT_TRUE(b.world().ui().press(itemPath()));
    EXPECT_TRUE(test::fieldsOf(*bob)["lockpickUsed"].get<bool>());
    EXPECT_FALSE(test::fieldsOf(*bob)["canMove"].get<bool>());
    EXPECT_FALSE(item->visible());
    const Vec3 pickedAt = bob->gameObject().position();
    const auto* entry = b.catalogs().matchItems.itemsDetails.find("Lockpick");
    ASSERT_NE(entry, nullptr);
    // Read before another frame runs, so the timer still holds the full duration from the catalog.
    EXPECT_FLOAT_EQ(test::fieldsOf(*bob)["lockpickTimer"].get<float>(), entry->effectDuration);

    // Half way through, the robber must still be caught with the bar showing. The wait below
    // allows the other half plus 0.5 s, so both an early and a late opening fail.
    cluster.run(entry->effectDuration * 0.5);
    EXPECT_TRUE(AvatarCluster::part<RobberNet>(b, b)->isCaught);
    EXPECT_TRUE(test::childOf(*bob, "CanvasReleasedBar")->activeSelf());
    ASSERT_TRUE(cluster.until([&] { return !AvatarCluster::part<RobberNet>(b, b)->isCaught; },
                              entry->effectDuration * 0.5 + 0.5));
    EXPECT_LT((bob->gameObject().position() - (pickedAt + k.offset)).length(), 0.01f);
    EXPECT_TRUE(test::fieldsOf(*bob)["canMove"].get<bool>());
    // The lockpick is spent by the escape, and the shield that follows is the same one a rescue
    // gives.
    EXPECT_FALSE(test::fieldsOf(*bob)["hasLockpick"].get<bool>());
    EXPECT_FALSE(test::childOf(*bob, "CanvasReleasedBar")->activeSelf());
    EXPECT_TRUE(cluster.until(
        [&] {
          return cluster.everywhere<RobberNet>(b, [](RobberNet& r) { return !r.isCaught && !r.inPrison; }) &&
                 cluster.everywhere<PlayerCollisionNet>(b, [](PlayerCollisionNet& p) { return p.invulnerable(); });
        },
        1));
  }
}

// The grab depends on two things: an officer in reach and a finished cooldown. The test takes each
// away in turn and watches the button.
TEST_F(AvatarCaptureTest, PrisonerTripsAnOfficerAtTheBarsAndTheCooldownCountsThreeTwoOne) {
  ASSERT_TRUE(jail(*b));
  auto* bob = on<PlayerControllerNet>(*b, *b);
  auto grab = bob->controls().buttonGrab.lock();
  ASSERT_TRUE(grab);
  EXPECT_TRUE(grab->visible());
  EXPECT_FALSE(b->world().ui().press(grabPath()));  // nobody in reach: not usable
  // A press with nobody in reach does not start the cooldown.
  EXPECT_TRUE(test::fieldsOf(*bob)["canGrabPolice"].get<bool>());

  ASSERT_TRUE(cluster.place(*a, kOutsideBars));
  auto* grabState = on<PlayerCollisionNet>(*b, *b);
  ASSERT_TRUE(cluster.until(
      [&] { return test::fieldsOf(*grabState)["policeOnSight"].get<bool>() && grab->interactable(); }, 1));
  EXPECT_FLOAT_EQ(grab->alpha(), 1.f);
  ASSERT_TRUE(b->world().ui().press(grabPath()));
  auto* officer = on<PlayerControllerNet>(*a, *a);
  // The press is on the prisoner's client and the fall is awaited on the officer's own, so the
  // trip has to cross the hub.
  ASSERT_TRUE(cluster.until([&] { return test::fieldsOf(*officer)["isFalling"].get<bool>(); }, 1));
  EXPECT_FALSE(grab->interactable());
  EXPECT_FALSE(test::fieldsOf(*bob)["canGrabPolice"].get<bool>());

  std::vector<std::string> shown;
  auto* label = grab->findChild("CooldownText");
  ASSERT_NE(label, nullptr);
  // Samples 240 frames, 4 s at 60 frames a second, which outlasts the 3 s cooldown. A text is
  // stored only when it differs from the last one, so the list shows the order of the changes and
  // would reveal a skipped or repeated number.
  for (int i = 0; i < 4 * 60; ++i) {
    cluster.frame();
    if (shown.empty() || shown.back() != label->text) shown.push_back(label->text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", ""}));
  EXPECT_TRUE(test::fieldsOf(*bob)["canGrabPolice"].get<bool>());
  EXPECT_FALSE(test::fieldsOf(*officer)["isFalling"].get<bool>());  // 3 s fall

  // The officer walks off: the binding goes with it.
  ASSERT_TRUE(cluster.place(*a, kOutsideBars + Vec3{0, -2, 0}));
  cluster.run(0.2);
  EXPECT_FALSE(grab->interactable());
  EXPECT_FALSE(test::fieldsOf(*grabState)["policeOnSight"].get<bool>());
  EXPECT_FLOAT_EQ(grab->alpha(), 0.5f);
}

}  // namespace
}  // namespace kop::avatar
