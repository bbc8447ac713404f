/*
 * Covers the engine's smaller services: input, animation, the follow camera, random numbers and
 * the snapshot. The first three change only as the world's frame() carries them along, so these
 * tests set a value, step a frame and then read. The random source and the snapshot are used
 * directly, with no frame in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/animator.h"
#include "engine/random.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"

namespace kop::engine {
namespace {

TEST(Input, LatchesOncePerFrameWithEdgesAndKeepsTheJoystickApart) {
  World world;
  Input& in = world.input();
  in.setAxis("Horizontal", 2.f);
  in.setJoystick({0.3f, -0.4f});
  in.setButton("Dash", true);
  EXPECT_FALSE(in.button("Dash")) << "nothing is seen before the next latch";
  world.frame(0.02f);
  EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1) << "clamped";
  // The joystick's y of -0.4 does not leak into the axis, so code that wants both has to read
  // both.
  EXPECT_FLOAT_EQ(in.axis("Vertical"), 0);
  EXPECT_EQ(in.joystick(), (Vec2{0.3f, -0.4f}));
  EXPECT_TRUE(in.buttonDown("Dash"));
  EXPECT_TRUE(in.button("Dash"));
  world.frame(0.02f);
  // The edge lasts for one latch, while button() stays true until a release has been latched.
  EXPECT_FALSE(in.buttonDown("Dash"));
  EXPECT_TRUE(in.button("Dash"));
  in.setButton("Dash", false);
  world.frame(0.02f);
  EXPECT_TRUE(in.buttonUp("Dash"));
  EXPECT_FALSE(in.button("Dash"));

  // A press and release between two frames is still seen: down, then up.
  in.tap("Throw");
  // The release is held back by one frame, so one latch never shows both edges and a quick tap is
  // not lost.
  world.frame(0.02f);
  EXPECT_TRUE(in.buttonDown("Throw"));
  EXPECT_FALSE(in.buttonUp("Throw"));
  world.frame(0.02f);
  EXPECT_TRUE(in.buttonUp("Throw"));
  EXPECT_FALSE(in.button("Throw"));
  world.frame(0.02f);
  EXPECT_FALSE(in.buttonUp("Throw"));
}

TEST(Animator, ParametersChooseTheClipAndFramesAdvanceWithTime) {
  World world;
  GameObject& sprite = world.create("Sprite");
  auto set = AnimationSet::standard("characters/POL01");
  Animator& anim = sprite.addComponent<Animator>(set);
  sprite.addComponent<SpriteRenderer>("characters/POL01");

  struct Case {
    bool run, dash, fall;
    std::string_view clip;
  };
  for (const Case& c : {Case{false, false, false, "idle"}, Case{true, false, false, "run"},
                        Case{true, true, false, "dash"}, Case{true, true, true, "fall"}}) {
    anim.setBool("Run", c.run);
    anim.setBool("Dash", c.dash);
    anim.setBool("Fall", c.fall);
    // When several flags are set the strongest wins: fall over dash, dash over run. The clip
    // changes within setBool(), with no frame needed.
    EXPECT_EQ(anim.currentClipName(), c.clip);
  }
  anim.setBool("Fall", false);
  anim.setBool("Dash", false);
  EXPECT_EQ(anim.currentFrame(), 4) << "first frame of the run row";
  world.frame(0.25f);  // 8 fps: two frames on
  EXPECT_EQ(anim.currentFrame(), 6);
  world.frame(0.25f);
  // Another 0.25 s at 8 fps is two more frames, four since the start, which wraps round to the
  // first.
  EXPECT_EQ(anim.currentFrame(), 4) << "looping";

  auto disguise = AnimationSet::fromJson(
      nlohmann::json::parse(R"({"name": "props/banana", "clips": {"idle": {"frames": [9], "fps": 1}}})"));
  ASSERT_NE(disguise, nullptr);
  anim.setAnimationSet(disguise);
  EXPECT_EQ(anim.currentFrame(), 9) << "a set without the clip falls back to idle";
  anim.setAnimationSet(set);
  // The parameters belong to the animator and not to the set, so Run is still on and its clip
  // returns with the old set.
  EXPECT_EQ(anim.currentClipName(), "run");

  anim.setTrigger("Notified");
  // Reading a trigger clears it, so only the first reader sees it.
  EXPECT_TRUE(anim.consumeTrigger("Notified"));
  EXPECT_FALSE(anim.consumeTrigger("Notified"));

  Status bad;
  // An idle clip with no frames is refused with a null set and a failed Status, since idle is what
  // other clips fall back to.
  EXPECT_EQ(AnimationSet::fromJson(nlohmann::json::parse(R"({"name": "x", "clips": {"idle": {"frames": []}}})"), &bad),
            nullptr);
  EXPECT_FALSE(bad);
}

TEST(Camera, FollowsItsTargetAfterLateUpdate) {
  World world;
  GameObject& avatar = world.create("Avatar");
  avatar.setPosition({4, 5, 0});
  FollowCamera& cam = world.camera();
  cam.setTarget(avatar.handle());
  cam.orthographicSize = 7;
  world.frame(0.02f);
  EXPECT_EQ(cam.position(), (Vec3{4, 5, 0}));
  world.destroy(avatar);
  world.frame(0.02f);
  // Two frames are needed: the first removes the avatar only at its end, and the second is the
  // first to run without a target.
  world.frame(0.02f);
  EXPECT_EQ(cam.position(), (Vec3{4, 5, 0})) << "a lost target leaves the camera in place";
  EXPECT_EQ(world.find("2DCam")->getComponent<FollowCamera>(), &cam);
}

TEST(RandomSource, RangesHonourTheirBounds) {
  Random r(42);
  bool sawMin = false, sawMaxMinusOne = false;
  // With three possible results, 2000 draws are ample to meet both ends, and the fixed seed makes
  // each run the same.
  for (int i = 0; i < 2000; ++i) {
    const int v = r.range(3, 6);
    ASSERT_GE(v, 3);
    ASSERT_LT(v, 6);
    sawMin |= v == 3;
    sawMaxMinusOne |= v == 5;
    const float f = r.range(-1.f, 1.f);
    ASSERT_GE(f, -1.f);
    // The float range may reach its upper bound, whereas the integer range stops one below it.
    ASSERT_LE(f, 1.f);
  }
  EXPECT_TRUE(sawMin && sawMaxMinusOne);
  EXPECT_EQ(r.range(5, 5), 5) << "an empty range gives its minimum";
  EXPECT_EQ(r.range(2.f, 2.f), 2.f);
  Random a(9), b(9);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.value01(), b.value01());
}

TEST(Snapshot, DescribesObjectsAndComponents) {
  World world;
  GameObject& o = world.create("Avatar");
  o.addComponent<SpriteRenderer>("characters/ROB01");
  const auto j = world.snapshot();
  bool found = false;
  // Searched by name because the world holds other objects too, such as its camera.
  for (auto& obj : j["objects"])
    if (obj["name"] == "Avatar") {
      found = true;
      EXPECT_EQ(obj["components"][0]["type"], "SpriteRenderer");
      EXPECT_EQ(obj["components"][0]["sprite"], "characters/ROB01");
    }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kop::engine
