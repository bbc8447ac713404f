// The owner's avatar: input, speed, aim, dash, fall, rank speeds, mud and facing.
#include <gtest/gtest.h>

#include <cmath>

#include "avatar/player_animator_net.h"
#include "avatar/player_rank_net.h"
#include "avatar_cluster.h"
#include "engine/rigidbody.h"
#include "support/match_state.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

// Each test starts with one client, ALICE, in a room of her own with a robber avatar. A test sets
// input, runs the cluster for one or more frames so the avatar samples it, then reads the
// controller's fields through the test helpers. The context and the controller are borrowed
// pointers, used only while the cluster lives.
class AvatarMovementTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;
  PlayerControllerNet* me = nullptr;

  // The client has to exist before it can create the room, and the room before the avatar spawns.
  // A failed ASSERT here is fatal, so gtest skips the test body and no test runs with a null
  // avatar.
  void SetUp() override {
    a = &cluster.add("ALICE");
    ASSERT_TRUE(cluster.create(*a));
    me = cluster.spawn(*a, E_Team::ROBBER);
    ASSERT_NE(me, nullptr);
  }
  engine::Input& input() { return a->world().input(); }
  // The velocity the physics step gives the body (read before the solver's damping acts on it).
  Vec2 stepVelocity() {
    // Runs the physics callback by hand, so no cluster time passes. Axes changed since the last
    // frame are not sampled yet: call cluster.frame() first.
    me->fixedUpdate();
    return me->body()->velocity();
  }
  // The marker is the first child of the aim anchor. Subtracting the anchor's position makes the
  // result independent of where the avatar stands.
  Vec3 markerOffset() {
    auto* anchor = test::childOf(*me, "AimPoint");
    return anchor->child(0)->position() - anchor->position();
  }
  engine::UiNode* dashButton() { return a->world().ui().find(std::string(kControllerGroupPath) + "/ButtonDash"); }
};

// Compares x and y only; a difference in z goes unnoticed.
void expectNear(Vec3 got, Vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
}

TEST_F(AvatarMovementTest, KeyboardOverridesTheJoystickOnEachAxisAlone) {
  struct Case {
    Vec2 keys, joystick, want;
  };
  const Case cases[] = {
      {{0, 0}, {0.5f, -0.5f}, {0.5f, -0.5f}},  // keyboard idle: the joystick drives both axes
      {{1, 0}, {-0.7f, 0.3f}, {1, 0.3f}},      // horizontal key wins; vertical still from the joystick
      {{0, -1}, {0.4f, 0.9f}, {0.4f, -1}},
      {{-1, 1}, {0.2f, 0.2f}, {-1, 1}},
  };
  // Axes and joystick keep their values between rounds, so each round sets all of them. An axis at
  // 0 counts as no key: keys {1, 0} with joystick {-0.7, 0.3} give {1, 0.3}.
  for (const auto& c : cases) {
    input().setAxis("Horizontal", c.keys.x);
    input().setAxis("Vertical", c.keys.y);
    input().setJoystick(c.joystick);
    cluster.frame();
    EXPECT_FLOAT_EQ(test::fieldsOf(*me)["horizontal"].get<float>(), c.want.x) << "keys " << c.keys.x << "," << c.keys.y;
    EXPECT_FLOAT_EQ(test::fieldsOf(*me)["vertical"].get<float>(), c.want.y) << "keys " << c.keys.x << "," << c.keys.y;
  }
}

TEST_F(AvatarMovementTest, NewAvatarWalksAtEightAndADiagonalIsNotFaster) {
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(),
                  8);  // the default 10 is capped on the first frame at rank 0
  input().setAxis("Horizontal", 1);
  input().setAxis("Vertical", 1);
  cluster.frame();
  Vec2 v = stepVelocity();
  // The input is scaled to unit length before the speed applies: each axis gets about 5.66, where
  // unscaled axes would give 8 each and a length of 11.3.
  EXPECT_NEAR(v.length(), 8, 1e-4);
  EXPECT_NEAR(v.x, v.y, 1e-4);
  EXPECT_TRUE(test::fieldsOf(*me)["isMoving"].get<bool>());

  // Down and to the left is open floor from the waiting point.
  input().setAxis("Horizontal", -1);
  input().setAxis("Vertical", -1);
  cluster.frame();
  // Taken after the frame that samples the new direction, so the whole half second counts: 8 units
  // per second for 0.5 s is 4 units. The tolerance leaves room for whole frames.
  const Vec3 from = me->gameObject().position();
  cluster.run(0.5);
  EXPECT_NEAR((me->gameObject().position() - from).length(), 4, 0.1);

  input().setAxis("Horizontal", 0);
  input().setAxis("Vertical", 0);
  // The released axes must be sampled before isMoving and the next step can show the stop.
  cluster.frame();
  EXPECT_FALSE(test::fieldsOf(*me)["isMoving"].get<bool>());
  EXPECT_EQ(stepVelocity(), Vec2{});
}

// Uses its own cluster instead of the fixture, because the silence has to be checked on a second
// client that holds a copy of the same avatar.
TEST(AvatarFootstepsTest, OnlyTheLocalPlayersRunningAvatarStepsTwicePerRunCycle) {
  AvatarCluster cluster;
  auto& a = cluster.add("ALICE");
  auto& b = cluster.add("BOB");
  ASSERT_TRUE(cluster.create(a));
  ASSERT_TRUE(cluster.join(b));
  ASSERT_NE(cluster.take(a, E_Team::ROBBER), nullptr);
  // Adds up both footstep sounds, so the count does not depend on which of them a step plays.
  auto steps = [](client::ClientContext& c) {
    return kop::test::timesPlayed(c, "sounds/PS_Footstep_01") + kop::test::timesPlayed(c, "sounds/PS_Footstep_02");
  };
  cluster.run(1);
  EXPECT_EQ(steps(a), 0);  // standing

  a.world().input().setAxis("Horizontal", -1);
  cluster.run(1);
  // The standard run clip is four frames at 8 fps: a step on its first frame and on its third.
  EXPECT_GE(steps(a), 4);
  EXPECT_LE(steps(a), 5);
  EXPECT_EQ(steps(b), 0);  // BOB's copy of the running avatar stays silent on his client

  a.world().input().setAxis("Horizontal", 0);
  // Gives the run clip time to stop before the count is taken; a last step in this interval is not
  // an error.
  cluster.run(0.1);
  const int stopped = steps(a);
  cluster.run(1);
  EXPECT_EQ(steps(a), stopped);
}

TEST_F(AvatarMovementTest, AimMarkerUsesRawAxesAndSitsAheadInTheFacingWhenIdle) {
  cluster.frame();
  expectNear(markerOffset(), {-1.8f, 0, 0}, "idle, facing left from creation");
  expectNear(test::vecField(*me, "endPos"), test::childOf(*me, "AimPoint")->child(0)->position(),
             "endPos keeps the marker");

  input().setJoystick({0.5f, 0.5f});
  cluster.run(2 * AvatarCluster::kFrame);
  // Each axis is multiplied by 1.8, so 0.5 gives 0.9. A normalised direction would put the marker
  // at about 1.27 on each axis.
  expectNear(markerOffset(), {0.9f, 0.9f, 0}, "raw axes, not the normalised direction");
  EXPECT_TRUE(test::fieldsOf(*me)["isFacingRight"].get<bool>());

  input().setJoystick({0, 0});
  cluster.frame();
  // With the joystick back at zero, the facing left by the last push decides the side: it was left
  // before, now it is right.
  expectNear(markerOffset(), {1.8f, 0, 0}, "idle, facing right");
}

TEST_F(AvatarMovementTest, DashWithoutInputGoesStraightAheadAtDashSpeed) {
  input().tap("Dash");
  cluster.frame();
  ASSERT_EQ(test::stateField(*me), E_State::DASH);
  EXPECT_TRUE(test::childOf(*me, "Sprite/DashEFX")->activeSelf());
  Vec2 v = stepVelocity();
  // No axis is held, so the direction comes from the facing, which is left from creation.
  EXPECT_FLOAT_EQ(v.x, -20);
  EXPECT_FLOAT_EQ(v.y, 0);
  // The facing is read again in each physics step, not stored when the dash starts: turning in
  // mid-dash reverses it without another frame.
  me->FlipRight();
  EXPECT_FLOAT_EQ(stepVelocity().x, 20);

  // Long enough for the dash to end. The walking speed of 8 is then back in place of 20, and with
  // no axis held the body stands still.
  cluster.run(0.3);
  EXPECT_EQ(test::stateField(*me), E_State::NORMAL);
  EXPECT_FALSE(test::fieldsOf(*me)["isDashingButtonDown"].get<bool>());
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(), 8);
  EXPECT_FALSE(test::childOf(*me, "Sprite/DashEFX")->activeSelf());
  EXPECT_EQ(stepVelocity(), Vec2{});
}

TEST_F(AvatarMovementTest, SecondDashDuringTheDashOrTheCooldownIsIgnored) {
  input().tap("Dash");
  cluster.frame();
  ASSERT_EQ(test::stateField(*me), E_State::DASH);
  cluster.run(0.1);
  // dashTimer counts down. A restart would lift it back to the full cooldown, so a smaller value
  // after the second tap shows that the tap was ignored.
  const float timer = test::fieldsOf(*me)["dashTimer"].get<float>();
  input().tap("Dash");
  cluster.frame();
  EXPECT_LT(test::fieldsOf(*me)["dashTimer"].get<float>(), timer);  // not restarted
  // This ends about 0.3 s after the first tap but only 0.2 s after the second, so a dash timed
  // from the second tap would end later.
  cluster.run(0.2);
  EXPECT_EQ(test::stateField(*me), E_State::NORMAL);  // ended at its own time

  // Cooldown: the key does nothing and the button cannot be pressed.
  input().tap("Dash");
  cluster.frame();
  EXPECT_EQ(test::stateField(*me), E_State::NORMAL);
  ASSERT_NE(dashButton(), nullptr);
  EXPECT_FALSE(dashButton()->interactable());
  EXPECT_FALSE(a->world().ui().press(std::string(kControllerGroupPath) + "/ButtonDash"));

  // Together with the time already run, about 3.1 s have passed since the dash began, which
  // outlasts the cooldown at rank 0.
  cluster.run(2.8);
  EXPECT_TRUE(dashButton()->interactable());
  // A button press acts within the call, so the state is checked without a frame; a tapped key
  // waits for the next one.
  EXPECT_TRUE(a->world().ui().press(std::string(kControllerGroupPath) + "/ButtonDash"));
  EXPECT_EQ(test::stateField(*me), E_State::DASH);
}

TEST_F(AvatarMovementTest, PromotionsChangeSpeedDashAndCooldownAndRankThreeCoolsDownInHalf) {
  auto* rank = me->gameObject().getComponent<PlayerRankNet>();
  ASSERT_NE(rank, nullptr);
  const float walking[] = {8.5f, 8.5f, 8.5f, 9.5f, 9.5f};  // after promotions 1..5
  for (int i = 0; i < 5; ++i) {
    rank->PromoteRank();
    // The speed cap is applied on a frame, so MOVE_SPEED is read only after one.
    cluster.frame();
    EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(), walking[i]) << "promotion " << i + 1;
  }
  // Five promotions leave the rank at 4: the fifth does not raise it.
  EXPECT_EQ(rank->rankLevel, 4);
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["dashDuration"].get<float>(), 0.35f);
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["dashCooldown"].get<float>(), 1.5f);

  input().tap("Dash");
  cluster.frame();
  // The timer starts at 1.5 and the same frame already takes its own length off.
  EXPECT_NEAR(test::fieldsOf(*me)["dashTimer"].get<float>(), 1.5 - AvatarCluster::kFrame, 1e-4);
  cluster.run(0.75);
  // Halfway through the cooldown, 0.75 of 1.5 s, the button is half filled.
  EXPECT_NEAR(dashButton()->fillAmount, 0.5f, 0.03f);
  cluster.run(0.8);
  EXPECT_TRUE(dashButton()->interactable());
  input().tap("Dash");
  cluster.frame();
  EXPECT_EQ(test::stateField(*me), E_State::DASH);
}

// The cap itself is a table of the rules (tests/rules); here: it holds the walk, not the dash or the mud.
TEST_F(AvatarMovementTest, SpeedCapByRankHoldsTheWalkButNotTheDashOrTheMud) {
  auto speed = [&] { return test::fieldsOf(*me)["MOVE_SPEED"].get<float>(); };
  auto* rank = me->gameObject().getComponent<PlayerRankNet>();
  // Writing rankLevel directly changes the cap without the other effects of a promotion, so the
  // test can pair any rank with any speed.
  rank->rankLevel = 1;
  me->applyPromotion(4);  // 8 + 1 walking at rank 1: back to 8.5 on the next frame
  cluster.frame();
  EXPECT_FLOAT_EQ(speed(), 8.5f);
  rank->rankLevel = 0;
  me->EnableSlowMovement();                           // 4.25 in mud, from 8.5
  // Each call adds 1 here, so 4.25 + 4 = 8.25. Four calls are needed to pass 8, otherwise a cap
  // wrongly applied in mud would not show.
  for (int i = 0; i < 4; ++i) me->applyPromotion(4);  // 8.25 in mud: above rank 0's 8, and no cap there
  cluster.frame();
  EXPECT_FLOAT_EQ(speed(), 8.25f);
  me->DisableSlowMovement();  // out of the mud: the speed before it, 8.5, capped to 8 at rank 0
  cluster.frame();
  EXPECT_FLOAT_EQ(speed(), 8);
  input().tap("Dash");
  cluster.frame();
  EXPECT_FLOAT_EQ(speed(), 20);  // no cap while dashing
}

TEST_F(AvatarMovementTest, DashStartedInMudEndsAtTheUnslowedSpeed) {
  me->EnableSlowMovement();
  EXPECT_TRUE(test::fieldsOf(*me)["isSlow"].get<bool>());
  // Mud halves the speed at once, 8 to 4, without waiting for a frame.
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(), 4);
  input().tap("Dash");
  cluster.frame();
  // The dash stores the speed without mud, 8. Storing the current 4 would leave the avatar slow
  // after the dash.
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["STORED_SPEED"].get<float>(), 8);
  cluster.run(0.3);
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(), 8);
  // The dash has already restored 8, so leaving the mud must only clear the flag and not raise the
  // speed a second time.
  me->DisableSlowMovement();
  EXPECT_FLOAT_EQ(test::fieldsOf(*me)["MOVE_SPEED"].get<float>(), 8);
  EXPECT_FALSE(test::fieldsOf(*me)["isSlow"].get<bool>());
}

TEST_F(AvatarMovementTest, FallDuringAFallKeepsTheFirstEndTime) {
  me->PlayerFall(3);
  cluster.frame();
  EXPECT_TRUE(test::fieldsOf(*me)["isFalling"].get<bool>());
  EXPECT_EQ(test::stateField(*me), E_State::FALL);
  EXPECT_FALSE(test::fieldsOf(*me)["canMove"].get<bool>());
  EXPECT_EQ(me->body()->bodyType(), engine::BodyType::Static);
  EXPECT_TRUE(me->animatorPart()->animator->getBool("Fall"));

  cluster.run(2);
  me->PlayerFall(3);
  // Now at 3.1 s: past the first fall's end at 3 s, but well before the 5 s at which the second
  // call would end it.
  cluster.run(1.1);
  EXPECT_FALSE(test::fieldsOf(*me)["isFalling"].get<bool>());
  EXPECT_EQ(test::stateField(*me), E_State::NORMAL);
  EXPECT_TRUE(test::fieldsOf(*me)["canMove"].get<bool>());
  EXPECT_EQ(me->body()->bodyType(), engine::BodyType::Dynamic);
  EXPECT_FALSE(me->animatorPart()->animator->getBool("Fall"));
}

TEST_F(AvatarMovementTest, FallWithABadDurationStillEnds) {
  // Comparisons with NaN are false, so a timer that waits for such a value to be reached could
  // hold the avatar down for good.
  me->PlayerFall(std::nanf(""));
  cluster.run(0.1);
  EXPECT_FALSE(test::fieldsOf(*me)["isFalling"].get<bool>());
}

TEST_F(AvatarMovementTest, OverlappingPausesAreNotMerged) {
  me->PauseMovement(1);
  cluster.run(0.5);
  me->PauseMovement(2);
  EXPECT_FALSE(test::fieldsOf(*me)["canMove"].get<bool>());
  // At 1.1 s the first pause is over, while the second would last until 2.5 s.
  cluster.run(0.6);
  EXPECT_TRUE(test::fieldsOf(*me)["canMove"].get<bool>());  // the first pause restarted movement at its own end
}

TEST_F(AvatarMovementTest, FacingCounterScalesLabelsAnchorsAndBubbles) {
  auto scaleX = [](const engine::GameObject* o) { return o->localScale().x; };
  struct Case {
    bool right, emoteShown;
    float avatar, throwAnchor, labels, quickchat;
    Vec3 bubble;
  };
  const Vec3 plain{0.01f, 0.01f, 0.01f}, mirrored{-0.01f, 0.01f, 0.01f};
  // The avatar's art faces left at scale 1 and is mirrored to face right. Labels flip with it so
  // that the product stays positive: -1 * -0.01 = 0.01. The throw anchor takes the opposite sign,
  // so its product is -1 either way.
  const Case cases[] = {
      {true, true, -1, 1, -0.01f, -1, mirrored},  // the emote stays unmirrored
      {false, true, 1, -1, 0.01f, 1, plain},
  };
  for (const auto& c : cases) {
    // Set before the flip, because the flip looks at whether the emote is shown to decide on the
    // bubble.
    test::childOf(*me, "EmoteQuickchatCanvas/Emote")->setActive(c.emoteShown);
    c.right ? me->FlipRight() : me->FlipLeft();
    EXPECT_EQ(test::fieldsOf(*me)["isFacingRight"].get<bool>(), c.right);
    EXPECT_FLOAT_EQ(me->gameObject().localScale().x, c.avatar);
    EXPECT_FLOAT_EQ(me->gameObject().localScale().y, 1);
    EXPECT_FLOAT_EQ(scaleX(test::childOf(*me, "ThrowPoint")), c.throwAnchor);
    EXPECT_FLOAT_EQ(scaleX(test::childOf(*me, "CanvasPlayerName")), c.labels);
    EXPECT_FLOAT_EQ(scaleX(test::childOf(*me, "CanvasReleasedBar")), c.labels);
    EXPECT_FLOAT_EQ(test::childOf(*me, "CanvasPlayerName")->localScale().y, 0.01f);
    EXPECT_FLOAT_EQ(scaleX(test::childOf(*me, "EmoteQuickchatCanvas/Quickchat")), c.quickchat);
    EXPECT_EQ(test::childOf(*me, "EmoteQuickchatCanvas")->localScale(), c.bubble);
  }
  // A hidden emote leaves the bubble as it was.
  test::childOf(*me, "EmoteQuickchatCanvas/Emote")->setActive(false);
  // The last table row left the bubble plain and the avatar facing left, so this is a real turn
  // that would mirror the bubble if the emote were shown.
  me->FlipRight();
  EXPECT_EQ(test::childOf(*me, "EmoteQuickchatCanvas")->localScale(), plain);
}

}  // namespace
}  // namespace kop::avatar
