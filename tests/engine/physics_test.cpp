/*
 * Drives rigid bodies, colliders, layers and shape queries through a real world and checks the
 * resulting positions, velocities and touch messages. The fixture's helpers build either a circle
 * body or a static box trigger, each with a Recorder that appends tagged lines such as
 * "A.triggerEnter:Mud" to one shared log. A test then changes velocities or switches, advances the
 * world in 0.02 s frames and counts exact lines, so object names are part of the expectations.
 * Counts add up over a test unless it clears the log, which is why a second touch is expected as
 * 2.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/collider.h"
#include "engine/rigidbody.h"
#include "engine/world.h"
#include "recorder.h"

namespace kop::engine {
namespace {

using testing::count;
using testing::Recorder;

// GoogleTest builds a new fixture object for each test, so gravity, layers and log lines set by
// one test cannot leak into the next.
class PhysicsTest : public ::testing::Test {
 protected:
  // A dynamic avatar-like body with a circle collider.
  GameObject& mover(const std::string& name, Vec3 at, std::string_view layer = "Default") {
    GameObject& o = world.create(name);
    o.setPosition(at);
    o.setLayer(layer);
    RigidbodyDef def;
    // Contacts then cannot spin the body, and the tests can reason about straight motion alone.
    def.fixedRotation = true;
    o.addComponent<Rigidbody>(def);
    o.addComponent<CircleCollider>();
    o.addComponent<Recorder>(log, name);
    return o;
  }
  // A static trigger zone without a rigidbody.
  GameObject& zone(const std::string& name, Vec3 at, Vec2 size) {
    GameObject& o = world.create(name);
    o.setPosition(at);
    BoxColliderDef def;
    def.size = size;
    // A trigger reports overlaps without blocking, so a mover passes through the zone instead of
    // stopping at its edge.
    def.isTrigger = true;
    o.addComponent<BoxCollider>(def);
    o.addComponent<Recorder>(log, name);
    return o;
  }
  // 50 steps make one second of game time; the expected distances in the tests are worked out from
  // that.
  void steps(int n) {
    for (int i = 0; i < n; ++i) world.frame(0.02f);
  }
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
};

TEST_F(PhysicsTest, VelocityMovesTheObjectAndTypesSwitchAtRunTime) {
  GameObject& a = mover("A", {0, 0, 0});
  auto* rb = a.getComponent<Rigidbody>();
  rb->setVelocity({10, 0});
  steps(50);
  EXPECT_NEAR(a.position().x, 10, 0.05) << "1 s at 10 units/s with zero gravity";
  EXPECT_NEAR(a.position().y, 0, 1e-4);

  rb->setBodyType(BodyType::Static);
  EXPECT_EQ(rb->velocity(), (Vec2{0, 0}));
  // Setting a velocity on a static body must have no effect on its position, not even after the
  // type switch has cleared the old velocity.
  rb->setVelocity({10, 0});
  steps(10);
  EXPECT_NEAR(a.position().x, 10, 0.05) << "a static body does not move";

  rb->setBodyType(BodyType::Dynamic);
  rb->setVelocity({0, -5});
  // 10 steps of 0.02 s at -5 units/s move the body by -1.
  steps(10);
  EXPECT_NEAR(a.position().y, -1, 0.05);

  // Moving the object teleports the body.
  a.setPosition({-3, 2, 0});
  steps(1);
  EXPECT_NEAR(rb->position().x, -3, 1e-3);
  // The velocity of -5 outlives the teleport, so the single step takes 5 * 0.02 = 0.1 off the new
  // height of 2.
  EXPECT_NEAR(a.position().y, 2 - 0.1, 0.01);
}

TEST_F(PhysicsTest, MassOverridesTheDensityAndSurvivesShapeChanges) {
  GameObject& a = mover("A", {0, 0, 0});
  auto* rb = a.getComponent<Rigidbody>();
  rb->setMass(5);
  a.getComponent<CircleCollider>()->setRadius(2);  // a new shape must not bring back the density mass
  EXPECT_FLOAT_EQ(rb->mass(), 5);
  rb->addImpulse({10, 0});
  // Impulse divided by mass: 10 / 5 = 2 units/s. With the density mass of the enlarged circle,
  // about 12.6, it would be roughly 0.8.
  EXPECT_NEAR(rb->velocity().x, 2, 1e-4);
  // Zero does not make the body massless; it drops the override, and the mass follows the shape
  // again, here a circle of radius 2.
  rb->setMass(0);
  EXPECT_NEAR(rb->mass(), 3.14159f * 4, 1e-3) << "back to density 1 times the area";
}

TEST_F(PhysicsTest, GravityScaleAndDampingApplyPerBody) {
  world.physics().setGravity({0, -10});
  GameObject& falling = mover("Falling", {0, 0, 0});
  GameObject& floating = mover("Floating", {5, 0, 0});
  floating.getComponent<Rigidbody>()->setGravityScale(0);
  GameObject& damped = mover("Damped", {10, 0, 0});
  damped.getComponent<Rigidbody>()->setGravityScale(0);
  damped.getComponent<Rigidbody>()->setLinearDamping(5);
  damped.getComponent<Rigidbody>()->setVelocity({10, 0});
  // One second of free fall at -10 covers about 5 units, so -4 leaves room for the step
  // integration. Taking damping 5 as a decay rate, 10 * e^-5 leaves about 0.07 units/s, and the
  // whole path stays near 10 / 5 = 2 units, under the limit of 2.5.
  steps(50);
  EXPECT_LT(falling.position().y, -4);
  EXPECT_NEAR(floating.position().y, 0, 1e-4);
  EXPECT_LT(damped.getComponent<Rigidbody>()->velocity().x, 0.1f);
  EXPECT_LT(damped.position().x, 10 + 2.5f) << "damping slows the body well before 10 units";
}

TEST_F(PhysicsTest, KinematicBodiesKeepTheirVelocityPushDynamicOnesAndSpin) {
  world.physics().setGravity({0, -10});
  // A vehicle: kinematic, driven by its velocity alone, neither falling nor slowed by what it hits.
  GameObject& car = mover("Car", {0, 0, 0});
  auto* carBody = car.getComponent<Rigidbody>();
  carBody->setBodyType(BodyType::Kinematic);
  carBody->setVelocity({5, 0});
  GameObject& walker = mover("Walker", {3, 0, 0});
  // With gravity on, the walker would otherwise drop below the car's line before the car reaches
  // it.
  walker.getComponent<Rigidbody>()->setGravityScale(0);
  steps(50);
  EXPECT_NEAR(car.position().x, 5, 0.05);
  EXPECT_NEAR(car.position().y, 0, 1e-4) << "gravity does not act on a kinematic body";
  EXPECT_NEAR(carBody->velocity().x, 5, 1e-4);
  // Two circles of radius 0.5 touch with their centres 1 unit apart; 0.9 allows for a little
  // overlap in the contact.
  EXPECT_GT(walker.position().x, car.position().x + 0.9f) << "the car pushed the walker ahead of it";
  EXPECT_EQ(count(log, "Car.collisionEnter:Walker"), 1);

  // Angular velocity in degrees per second turns the object (fixed rotation off).
  GameObject& wheel = world.create("Wheel");
  wheel.setPosition({20, 0, 0});
  // Built by hand because mover() fixes the rotation, which would keep the wheel from turning.
  RigidbodyDef def;
  def.type = BodyType::Kinematic;
  auto& wheelBody = wheel.addComponent<Rigidbody>(def);
  wheel.addComponent<CircleCollider>();
  wheelBody.setAngularVelocity(90);
  EXPECT_NEAR(wheelBody.angularVelocity(), 90, 1e-3);
  steps(50);
  EXPECT_NEAR(wheel.rotation(), 90, 0.5);
}

TEST_F(PhysicsTest, TriggerTouchesStartStayAndEndOnBothSides) {
  zone("Mud", {5, 0, 0}, {2, 2});
  GameObject& a = mover("A", {0, 0, 0});
  a.getComponent<Rigidbody>()->setVelocity({10, 0});
  log.clear();
  // Stops at the step in which the touch begins, so the stay lines are counted from a known
  // moment. The zone's left edge is at 4 and the circle's radius is 0.5, so this happens near x =
  // 3.5, after about 18 steps of 0.2 units; the bound of 60 makes a missing message fail the test
  // instead of hanging it.
  for (int i = 0; i < 60 && count(log, "A.triggerEnter:Mud") == 0; ++i) steps(1);
  EXPECT_EQ(count(log, "A.triggerEnter:Mud"), 1);
  EXPECT_EQ(count(log, "Mud.triggerEnter:A"), 1);
  steps(3);
  EXPECT_GE(count(log, "A.triggerStay:Mud"), 3) << "stay on every fixed step while overlapping";
  EXPECT_EQ(count(log, "A.triggerExit:Mud"), 0);
  // Another 10 units carry the body far beyond the zone's right edge at 6. The whole passage must
  // count as one touch, with one enter and one exit on each side.
  steps(50);
  EXPECT_EQ(count(log, "A.triggerExit:Mud"), 1);
  EXPECT_EQ(count(log, "Mud.triggerExit:A"), 1);
  EXPECT_EQ(count(log, "A.triggerEnter:Mud"), 1);
}

TEST_F(PhysicsTest, TouchesEndWhenAColliderIsDisabledItsObjectDeactivatedOrDestroyed) {
  GameObject& mud = zone("Mud", {0, 0, 0}, {4, 4});
  GameObject& a = mover("A", {0, 0, 0});
  // B and C sit half a unit to either side of A, well inside the zone, which reaches 2 units from
  // its centre. Each of the three ends its touch in a different way below.
  GameObject& b = mover("B", {0.5f, 0, 0});
  GameObject& c = mover("C", {-0.5f, 0, 0});
  steps(1);
  ASSERT_EQ(count(log, "Mud.triggerEnter:A"), 1);
  ASSERT_EQ(count(log, "Mud.triggerEnter:C"), 1);

  a.getComponent<CircleCollider>()->setEnabled(false);
  EXPECT_EQ(count(log, "Mud.triggerExit:A"), 1) << "delivered at once";
  EXPECT_EQ(count(log, "A.triggerExit:Mud"), 1);
  // As with the disabled collider, the exit must be in the log without another step; for the
  // destroyed object it is checked after one.
  b.setActive(false);
  EXPECT_EQ(count(log, "Mud.triggerExit:B"), 1);
  world.destroy(c);
  steps(1);
  EXPECT_EQ(count(log, "Mud.triggerExit:C"), 1);

  a.getComponent<CircleCollider>()->setEnabled(true);
  b.setActive(true);
  steps(1);
  EXPECT_EQ(count(log, "Mud.triggerEnter:A"), 2) << "switching back on starts a new touch";
  EXPECT_EQ(count(log, "Mud.triggerEnter:B"), 2);
  (void)mud;
}

TEST_F(PhysicsTest, LayerIgnoresSwitchedAtRunTimeEndAndRestoreTouches) {
  GameObject& robber = mover("Robber", {0, 0, 0}, "Robber");
  GameObject& police = mover("Police", {0.5f, 0, 0}, "Police");
  // As a trigger the robber does not push the overlapping police body away, so the touch lasts
  // until the layer switch ends it.
  robber.getComponent<CircleCollider>()->setTrigger(true);
  steps(1);
  ASSERT_EQ(count(log, "Police.triggerEnter:Robber"), 1);

  world.physics().setIgnoreLayerCollision("Robber", "Police", true);
  steps(1);
  EXPECT_EQ(count(log, "Police.triggerExit:Robber"), 1) << "an ignore applies to existing contacts";
  // The bodies still overlap, so these steps would log a second enter if the ignore held for one
  // step alone.
  steps(5);
  EXPECT_EQ(count(log, "Police.triggerEnter:Robber"), 1);

  world.physics().setIgnoreLayerCollision("Robber", "Police", false);
  steps(1);
  EXPECT_EQ(count(log, "Police.triggerEnter:Robber"), 2);
  // Index 0 is the "Default" layer; switching another pair must leave it colliding with itself.
  EXPECT_TRUE(world.physics().ignoresLayerCollision(0, 0) == false);
  (void)police;
}

TEST_F(PhysicsTest, SolidBodiesCollideAndReportEnterAndExit) {
  GameObject& wall = world.create("Wall");
  wall.setPosition({3, 0, 0});
  BoxColliderDef def;
  def.size = {1, 10};
  wall.addComponent<BoxCollider>(def);
  wall.addComponent<Recorder>(log, "Wall");
  GameObject& a = mover("A", {0, 0, 0});
  auto* rb = a.getComponent<Rigidbody>();
  for (int i = 0; i < 50; ++i) {
    // Hitting the wall takes the speed away, so it is set again before every step. The body stays
    // pressed against the wall, and this lasting contact must still log a single enter.
    rb->setVelocity({10, 0});
    steps(1);
  }
  // The wall's left face is at 3 - 0.5 and the circle's centre stays its radius of 0.5 before
  // that, so the body rests near x = 2.
  EXPECT_LT(a.position().x, 3 - 0.5f - 0.5f + 0.05f) << "the wall stops the body";
  EXPECT_EQ(count(log, "A.collisionEnter:Wall"), 1);
  EXPECT_EQ(count(log, "Wall.collisionEnter:A"), 1);
  rb->setVelocity({-10, 0});
  // Two units of travel at -10 units/s are enough to part the body from the wall.
  steps(10);
  EXPECT_EQ(count(log, "A.collisionExit:Wall"), 1);
}

TEST_F(PhysicsTest, ChildCollidersAttachToTheParentBodyAndReportToBoth) {
  GameObject& avatar = world.create("Avatar");
  avatar.addComponent<Rigidbody>();
  avatar.addComponent<Recorder>(log, "Avatar");
  // The area has no rigidbody of its own, so its collider must find the one on its parent. A touch
  // is then reported to the area and to the avatar, while the other side is told of the collider's
  // own object, "CatchArea".
  GameObject& area = world.create("CatchArea", &avatar);
  area.setLocalPosition({1, 0, 0});
  CircleColliderDef def;
  def.isTrigger = true;
  area.addComponent<CircleCollider>(def);
  area.addComponent<Recorder>(log, "CatchArea");
  ASSERT_EQ(area.getComponent<CircleCollider>()->attachedRigidbody(), avatar.getComponent<Rigidbody>());

  mover("Robber", {1.2f, 0, 0});
  steps(1);
  EXPECT_EQ(count(log, "CatchArea.triggerEnter:Robber"), 1);
  EXPECT_EQ(count(log, "Avatar.triggerEnter:Robber"), 1);
  EXPECT_EQ(count(log, "Robber.triggerEnter:CatchArea"), 1);

  // Facing left mirrors the avatar: its catch area swaps sides at the next step.
  mover("Behind", {-1.2f, 0, 0});
  steps(1);
  ASSERT_EQ(count(log, "CatchArea.triggerEnter:Behind"), 0);
  // The negative scale carries the area from x = 1 to x = -1, away from the robber at 1.2 and onto
  // the body at -1.2.
  avatar.setLocalScale({-1, 1, 1});
  steps(1);
  EXPECT_EQ(count(log, "CatchArea.triggerExit:Robber"), 1);
  EXPECT_EQ(count(log, "CatchArea.triggerEnter:Behind"), 1);

  avatar.setLocalScale({1, 1, 1});
  world.destroy(*world.find("Behind"));
  world.destroy(*world.find("Robber"));
  avatar.getComponent<Rigidbody>()->setVelocity({5, 0});
  // The avatar moves 10 * 0.02 * 5 = 1 unit, and the area's local offset of 1 puts it at 2.
  steps(10);
  EXPECT_NEAR(area.position().x, 2, 0.05) << "the child rides with its parent's body";
}

TEST_F(PhysicsTest, MakingABodyStaticEndsItsTouchesWithStaticZones) {
  zone("Jail", {0, 0, 0}, {4, 4});
  GameObject& a = mover("A", {0, 0, 0});
  steps(1);
  ASSERT_EQ(count(log, "A.triggerEnter:Jail"), 1);
  // The shapes still overlap completely; the exit comes from the body type alone, since the zone
  // has no rigidbody and counts as static.
  a.getComponent<Rigidbody>()->setBodyType(BodyType::Static);
  steps(1);
  EXPECT_EQ(count(log, "A.triggerExit:Jail"), 1) << "two static bodies never touch";
}

TEST_F(PhysicsTest, QueriesFindCollidersByShapeAndLayer) {
  // The layer is set after the collider was added, so the masked query below also needs the change
  // to reach an existing collider.
  zone("Mud", {0, 0, 0}, {2, 2}).setLayer("Zone");
  mover("A", {5, 0, 0});
  steps(1);
  // The box reaches 1 unit from its centre, so (0.5, 0.5) lies inside and (1.5, 0) outside.
  EXPECT_EQ(world.physics().overlapPoint({0.5f, 0.5f}).size(), 1u);
  EXPECT_TRUE(world.physics().overlapPoint({1.5f, 0}).empty());
  // This circle spans x from 0.5 to 5.5 and so meets both the box, which ends at 1, and A, which
  // begins at 4.5. The layer mask then leaves the zone alone.
  EXPECT_EQ(world.physics().overlapCircle({3, 0}, 2.5f).size(), 2u);
  EXPECT_EQ(world.physics().overlapCircle({3, 0}, 2.5f, world.physics().layerMask({"Zone"})).size(), 1u);
}

// layer() registers an unknown name at the next free index and returns the same index when asked
// again. "Default" takes 0, "Robber" 1, and the loop fills the rest.
TEST(PhysicsLayers, RegistryHoldsThirtyTwoNames) {
  World world;
  EXPECT_EQ(world.physics().layer("Default"), 0);
  EXPECT_EQ(world.physics().layer("Robber"), 1);
  EXPECT_EQ(world.physics().layer("Robber"), 1);
  for (int i = 2; i < kMaxLayers; ++i) EXPECT_EQ(world.physics().layer(std::string("L").append(std::to_string(i))), i);
  // A full registry answers -1 rather than reusing an index.
  EXPECT_EQ(world.physics().layer("OneTooMany"), -1);
  EXPECT_EQ(world.physics().findLayer("Missing"), -1);
  EXPECT_EQ(world.physics().layerName(1), "Robber");
}

}  // namespace
}  // namespace kop::engine
