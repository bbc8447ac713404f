// The owner's avatar: input, speed, aim, dash, fall, rank speeds, mud and facing.
#include <gtest/gtest.h>

#include <cmath>

#include "avatar/player_animator_net.h"
#include "avatar/player_rank_net.h"
#include "avatar_cluster.h"
#include "engine/rigidbody.h"

namespace kop::avatar {
namespace {

using test::AvatarCluster;

class AvatarMovementTest : public ::testing::Test {
 protected:
  AvatarCluster cluster;
  client::ClientContext* a = nullptr;
  PlayerControllerNet* me = nullptr;

  void SetUp() override {
    a = &cluster.add("ALICE");
    ASSERT_TRUE(cluster.create(*a));
    me = cluster.spawn(*a, E_Team::ROBBER);
    ASSERT_NE(me, nullptr);
  }
  engine::Input& input() { return a->world().input(); }
  // The velocity the physics step gives the body (read before the solver's damping acts on it).
  Vec2 stepVelocity() {
    me->fixedUpdate();
    return me->body()->velocity();
  }
  Vec3 markerOffset() {
    auto* anchor = me->aimPoint.get();
    return anchor->child(0)->position() - anchor->position();
  }
  engine::UiNode* dashButton() { return a->world().ui().find(std::string(kControllerGroupPath) + "/ButtonDash"); }
};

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
  for (const auto& c : cases) {
    input().setAxis("Horizontal", c.keys.x);
    input().setAxis("Vertical", c.keys.y);
    input().setJoystick(c.joystick);
    cluster.frame();
    EXPECT_FLOAT_EQ(me->horizontal, c.want.x) << "keys " << c.keys.x << "," << c.keys.y;
    EXPECT_FLOAT_EQ(me->vertical, c.want.y) << "keys " << c.keys.x << "," << c.keys.y;
  }
}

TEST_F(AvatarMovementTest, NewAvatarWalksAtEightAndADiagonalIsNotFaster) {
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 8);  // the default 10 is capped on the first frame at rank 0
  input().setAxis("Horizontal", 1);
  input().setAxis("Vertical", 1);
  cluster.frame();
  Vec2 v = stepVelocity();
  EXPECT_NEAR(v.length(), 8, 1e-4);
  EXPECT_NEAR(v.x, v.y, 1e-4);
  EXPECT_TRUE(me->isMoving);

  // Down and to the left is open floor from the waiting point.
  input().setAxis("Horizontal", -1);
  input().setAxis("Vertical", -1);
  cluster.frame();
  const Vec3 from = me->gameObject().position();
  cluster.run(0.5);
  EXPECT_NEAR((me->gameObject().position() - from).length(), 4, 0.1);

  input().setAxis("Horizontal", 0);
  input().setAxis("Vertical", 0);
  cluster.frame();
  EXPECT_FALSE(me->isMoving);
  EXPECT_EQ(stepVelocity(), Vec2{});
}

TEST_F(AvatarMovementTest, AimMarkerUsesRawAxesAndSitsAheadInTheFacingWhenIdle) {
  cluster.frame();
  expectNear(markerOffset(), {-1.8f, 0, 0}, "idle, facing left from creation");
  expectNear(me->endPos, me->aimPoint->child(0)->position(), "endPos keeps the marker");

  input().setJoystick({0.5f, 0.5f});
  cluster.run(2 * AvatarCluster::kFrame);
  expectNear(markerOffset(), {0.9f, 0.9f, 0}, "raw axes, not the normalised direction");
  EXPECT_TRUE(me->isFacingRight);

  input().setJoystick({0, 0});
  cluster.frame();
  expectNear(markerOffset(), {1.8f, 0, 0}, "idle, facing right");
}

TEST_F(AvatarMovementTest, DashWithoutInputGoesStraightAheadAtDashSpeed) {
  input().tap("Dash");
  cluster.frame();
  ASSERT_EQ(me->playerState, E_State::DASH);
  EXPECT_TRUE(me->dashEFX->activeSelf());
  Vec2 v = stepVelocity();
  EXPECT_FLOAT_EQ(v.x, -20);
  EXPECT_FLOAT_EQ(v.y, 0);
  me->FlipRight();
  EXPECT_FLOAT_EQ(stepVelocity().x, 20);

  cluster.run(0.3);
  EXPECT_EQ(me->playerState, E_State::NORMAL);
  EXPECT_FALSE(me->isDashingButtonDown);
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 8);
  EXPECT_FALSE(me->dashEFX->activeSelf());
  EXPECT_EQ(stepVelocity(), Vec2{});
}

TEST_F(AvatarMovementTest, SecondDashDuringTheDashOrTheCooldownIsIgnored) {
  input().tap("Dash");
  cluster.frame();
  ASSERT_EQ(me->playerState, E_State::DASH);
  cluster.run(0.1);
  const float timer = me->dashTimer;
  input().tap("Dash");
  cluster.frame();
  EXPECT_LT(me->dashTimer, timer);  // not restarted
  cluster.run(0.2);
  EXPECT_EQ(me->playerState, E_State::NORMAL);  // ended at its own time

  // Cooldown: the key does nothing and the button cannot be pressed.
  input().tap("Dash");
  cluster.frame();
  EXPECT_EQ(me->playerState, E_State::NORMAL);
  ASSERT_NE(dashButton(), nullptr);
  EXPECT_FALSE(dashButton()->interactable());
  EXPECT_FALSE(a->world().ui().press(std::string(kControllerGroupPath) + "/ButtonDash"));

  cluster.run(2.8);
  EXPECT_TRUE(dashButton()->interactable());
  EXPECT_TRUE(a->world().ui().press(std::string(kControllerGroupPath) + "/ButtonDash"));
  EXPECT_EQ(me->playerState, E_State::DASH);
}

TEST_F(AvatarMovementTest, PromotionsChangeSpeedDashAndCooldownAndRankThreeCoolsDownInHalf) {
  auto* rank = me->gameObject().getComponent<PlayerRankNet>();
  ASSERT_NE(rank, nullptr);
  const float walking[] = {8.5f, 8.5f, 8.5f, 9.5f, 9.5f};  // after promotions 1..5
  for (int i = 0; i < 5; ++i) {
    rank->PromoteRank();
    cluster.frame();
    EXPECT_FLOAT_EQ(me->MOVE_SPEED, walking[i]) << "promotion " << i + 1;
  }
  EXPECT_EQ(rank->rankLevel, 4);
  EXPECT_FLOAT_EQ(me->dashDuration, 0.35f);
  EXPECT_FLOAT_EQ(me->dashCooldown, 1.5f);

  input().tap("Dash");
  cluster.frame();
  EXPECT_NEAR(me->dashTimer, 1.5 - AvatarCluster::kFrame, 1e-4);
  cluster.run(0.75);
  EXPECT_NEAR(dashButton()->fillAmount, 0.5f, 0.03f);
  cluster.run(0.8);
  EXPECT_TRUE(dashButton()->interactable());
  input().tap("Dash");
  cluster.frame();
  EXPECT_EQ(me->playerState, E_State::DASH);
}

TEST_F(AvatarMovementTest, SpeedCapByRankIsStrictAndSkipsMudAndDash) {
  auto* rank = me->gameObject().getComponent<PlayerRankNet>();
  struct Case {
    int rank;
    float speed;
    bool inMud;
    float want;
  };
  const Case cases[] = {
      {0, 12, false, 8},  {0, 8, false, 8},   {0, 7, false, 7},     {0, 12, true, 12},      {1, 9, false, 8.5f},
      {2, 12, false, 12}, {3, 12, false, 12}, {4, 12, false, 9.5f}, {4, 9.5f, false, 9.5f},
  };
  for (const auto& c : cases) {
    rank->rankLevel = c.rank;
    me->isSlow = c.inMud;
    me->MOVE_SPEED = c.speed;
    cluster.frame();
    EXPECT_FLOAT_EQ(me->MOVE_SPEED, c.want) << "rank " << c.rank << " speed " << c.speed << " mud " << c.inMud;
  }
  rank->rankLevel = 0;
  me->isSlow = false;
  input().tap("Dash");
  cluster.frame();
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 20);  // no cap while dashing
}

TEST_F(AvatarMovementTest, DashStartedInMudEndsAtTheUnslowedSpeed) {
  me->isSlow = true;  // the mud floor sets it with the call
  me->EnableSlowMovement();
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 4);
  input().tap("Dash");
  cluster.frame();
  EXPECT_FLOAT_EQ(me->STORED_SPEED, 8);
  cluster.run(0.3);
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 8);
  me->DisableSlowMovement();
  EXPECT_FLOAT_EQ(me->MOVE_SPEED, 8);
}

TEST_F(AvatarMovementTest, FallDuringAFallKeepsTheFirstEndTime) {
  me->PlayerFall(3);
  cluster.frame();
  EXPECT_TRUE(me->isFalling);
  EXPECT_EQ(me->playerState, E_State::FALL);
  EXPECT_FALSE(me->canMove);
  EXPECT_EQ(me->body()->bodyType(), engine::BodyType::Static);
  EXPECT_TRUE(me->animatorPart()->animator->getBool("Fall"));

  cluster.run(2);
  me->PlayerFall(3);
  cluster.run(1.1);
  EXPECT_FALSE(me->isFalling);
  EXPECT_EQ(me->playerState, E_State::NORMAL);
  EXPECT_TRUE(me->canMove);
  EXPECT_EQ(me->body()->bodyType(), engine::BodyType::Dynamic);
  EXPECT_FALSE(me->animatorPart()->animator->getBool("Fall"));
}

TEST_F(AvatarMovementTest, FallWithABadDurationStillEnds) {
  me->PlayerFall(std::nanf(""));
  cluster.run(0.1);
  EXPECT_FALSE(me->isFalling);
}

TEST_F(AvatarMovementTest, OverlappingPausesAreNotMerged) {
  me->PauseMovement(1);
  cluster.run(0.5);
  me->PauseMovement(2);
  EXPECT_FALSE(me->canMove);
  cluster.run(0.6);
  EXPECT_TRUE(me->canMove);  // the first pause restarted movement at its own end
}

TEST_F(AvatarMovementTest, FacingCounterScalesLabelsAnchorsAndBubbles) {
  auto scaleX = [](engine::ObjectHandle h) { return h->localScale().x; };
  struct Case {
    bool right, emoteShown, emoteFlips;
    float avatar, throwAnchor, labels, quickchat;
    Vec3 bubble;
  };
  const Vec3 plain{0.01f, 0.01f, 0.01f}, mirrored{-0.01f, 0.01f, 0.01f};
  const Case cases[] = {
      {true, true, false, -1, 1, -0.01f, -1, mirrored},  // unflippable emote stays unmirrored
      {true, true, true, -1, 1, -0.01f, -1, plain},      // flippable emote mirrors with the avatar
      {false, true, false, 1, -1, 0.01f, 1, plain},
  };
  for (const auto& c : cases) {
    me->emoteGO->setActive(c.emoteShown);
    me->canEmoteFlip = c.emoteFlips;
    c.right ? me->FlipRight() : me->FlipLeft();
    EXPECT_EQ(me->isFacingRight, c.right);
    EXPECT_FLOAT_EQ(me->gameObject().localScale().x, c.avatar);
    EXPECT_FLOAT_EQ(me->gameObject().localScale().y, 1);
    EXPECT_FLOAT_EQ(scaleX(me->throwPoint), c.throwAnchor);
    EXPECT_FLOAT_EQ(scaleX(me->canvasPlayerName), c.labels);
    EXPECT_FLOAT_EQ(scaleX(me->canvasReleasedBar), c.labels);
    EXPECT_FLOAT_EQ(me->canvasPlayerName->localScale().y, 0.01f);
    EXPECT_FLOAT_EQ(scaleX(me->quickchatGO), c.quickchat);
    EXPECT_EQ(me->emoteQuickchatCanvas->localScale(), c.bubble);
  }
  // A hidden emote leaves the bubble as it was.
  me->emoteGO->setActive(false);
  me->FlipRight();
  EXPECT_EQ(me->emoteQuickchatCanvas->localScale(), plain);
}

}  // namespace
}  // namespace kop::avatar
