/*
 * Pins down when the engine runs callbacks and how objects, transforms and scenes behave around
 * them. The tests build their own World, step it by hand with frame(dt), and read the result from
 * handles, lookups or a log into which Recorder components write the names of their callbacks.
 * Adding, enabling and disabling act at once, while destruction and scene loads are queued until
 * the end of the next frame. Within a frame the order is update, lateUpdate, fixed steps,
 * post-frame hooks, then destruction. The log is cleared between stages, so an expected list
 * covers just the calls since the last clear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/world.h"
#include "recorder.h"

namespace kop::engine {
namespace {

using testing::count;
using ::testing::ElementsAre;
using testing::Recorder;

TEST(Lifecycle, FollowsTheDocumentedOrderFromAddToDestroy) {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
  GameObject& o = world.create("A");
  o.addComponent<Recorder>(log, "");
  // Both calls happen inside addComponent(), before any frame; only start waits for the first
  // frame.
  EXPECT_THAT(log, ElementsAre("awake", "onEnable"));

  log.clear();
  // A fixed step is 0.02 s, so a frame of this length holds exactly one fixedUpdate. Another
  // length would change the expected list.
  world.frame(0.02f);
  EXPECT_THAT(log, ElementsAre("start", "update", "lateUpdate", "fixedUpdate"));

  log.clear();
  world.frame(0.02f);
  EXPECT_THAT(log, ElementsAre("update", "lateUpdate", "fixedUpdate"));

  log.clear();
  // Taken before the object goes, since the reference `o` dangles after the next frame and only
  // the handle can still be asked.
  const ObjectHandle h = o.handle();
  world.destroy(o);
  EXPECT_TRUE(log.empty()) << "destruction waits for the end of the frame";
  EXPECT_TRUE(h.alive());
  world.frame(0.02f);
  // An object marked for destruction gets no more updates: the frame logs its two closing calls
  // and nothing else.
  EXPECT_THAT(log, ElementsAre("onDisable", "onDestroy"));
  EXPECT_FALSE(h.alive());
}

TEST(Lifecycle, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdateNextFrame) {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
  // Logs nothing itself, so every line in the log comes from the Recorder it adds. The pointer has
  // to be set before the first frame, because update() dereferences it.
  struct Spawner : Component {
    std::vector<std::string>* log;
    bool done = false;
    void update() override {
      // Without the flag a further Recorder would be added on each frame.
      if (done) return;
      done = true;
      gameObject().addComponent<Recorder>(*log, "late");
    }
  };
  GameObject& o = world.create("A");
  o.addComponent<Spawner>().log = &log;
  world.frame(0.01f);  // no fixed step yet
  // The new component wakes at once but gets neither start nor lateUpdate in the frame that
  // created it.
  EXPECT_THAT(log, ElementsAre("late.awake", "late.onEnable"));
  log.clear();
  // The second half step completes 0.02 s, which is why fixedUpdate appears in this frame.
  world.frame(0.01f);
  EXPECT_THAT(log, ElementsAre("late.start", "late.update", "late.lateUpdate", "late.fixedUpdate"));
}

TEST(Lifecycle, DeactivatingAParentDisablesTheSubtreeAndReactivatingEnablesIt) {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
  GameObject& parent = world.create("P");
  GameObject& child = world.create("C", &parent);
  GameObject& hiddenChild = world.create("H", &parent);
  child.addComponent<Recorder>(log, "c");
  // Switched off by its own flag, so neither change of the parent below may produce an "h" line.
  hiddenChild.setActive(false);
  hiddenChild.addComponent<Recorder>(log, "h");
  world.frame(0.02f);
  log.clear();

  parent.setActive(false);
  EXPECT_THAT(log, ElementsAre("c.onDisable"));
  // The child's own flag is untouched by the parent; only the value worked out along the chain
  // turns false. That is how reactivation knows which children to bring back.
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  log.clear();
  world.frame(0.02f);
  EXPECT_TRUE(log.empty()) << "inactive objects get no updates";

  parent.setActive(true);
  EXPECT_THAT(log, ElementsAre("c.onEnable")) << "an object inactive by itself stays inactive";

  log.clear();
  child.getComponent<Recorder>()->setEnabled(false);
  EXPECT_THAT(log, ElementsAre("c.onDisable"));
  world.frame(0.02f);
  // The log was not cleared after disabling, so the single entry shows that the frame added
  // nothing for a disabled component.
  EXPECT_THAT(log, ElementsAre("c.onDisable"));
}

TEST(Lifecycle, HandlesReadEmptyOnceGoneEvenWhenTheSlotIsReused) {
  World world;
  GameObject& parent = world.create("P");
  GameObject& child = world.create("C", &parent);
  // The log may be declared after the world here, because the only Recorder is destroyed during
  // the test and not in the world's teardown.
  std::vector<std::string> log;
  auto* rec = &child.addComponent<Recorder>(log, "");
  ComponentRef<Recorder> ref(rec);
  const ObjectHandle ph = parent.handle(), ch = child.handle();
  EXPECT_EQ(ref.get(), rec);

  world.destroy(parent);
  world.frame(0.02f);
  EXPECT_FALSE(ph.alive());
  EXPECT_FALSE(ch.alive()) << "children go with their parent";
  EXPECT_EQ(ref.get(), nullptr);

  GameObject& reused = world.create("New");
  // The new object takes over the index of one of the two that went, yet the old handles still
  // read null. A handle therefore has to compare more than its index.
  EXPECT_TRUE(reused.handle().index == ph.index || reused.handle().index == ch.index);
  EXPECT_EQ(ph.get(), nullptr);
  EXPECT_EQ(ch.get(), nullptr);
  EXPECT_EQ(world.get(reused.handle()), &reused);
}

TEST(Lifecycle, DestroyingOneComponentKeepsTheObject) {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
  GameObject& o = world.create("A");
  Recorder& r = o.addComponent<Recorder>(log, "");
  ComponentRef<Recorder> ref(&r);
  log.clear();
  // Removal has two stages: lookups miss the component straight away, but it lives on until the
  // end of the frame, when its callbacks run and `ref` turns empty.
  o.destroyComponent(r);
  EXPECT_EQ(o.getComponent<Recorder>(), nullptr) << "lookups stop finding it at once";
  world.frame(0.02f);
  EXPECT_THAT(log, ElementsAre("onDisable", "onDestroy"));
  EXPECT_FALSE(ref);
  EXPECT_TRUE(o.handle().alive());
}

TEST(Hierarchy, FindsByPathIndexNameAndTag) {
  World world;
  GameObject& canvas = world.create("CanvasRoot");
  GameObject& safe = world.create("SafeAreaUI", &canvas);
  GameObject& group = world.create("ControllerGroup", &safe);
  GameObject& dash = world.create("ButtonDash", &group);
  GameObject& police1 = world.create("P1");
  GameObject& police2 = world.create("P2");
  police1.setTag("Police");
  police2.setTag("Police");
  police2.setActive(false);

  EXPECT_EQ(canvas.find("SafeAreaUI/ControllerGroup/ButtonDash"), &dash);
  EXPECT_EQ(world.find("CanvasRoot/SafeAreaUI/ControllerGroup/ButtonDash"), &dash);
  // A bare name is found at any depth, while a path given to the world starts at a root object and
  // one given to an object starts below it.
  EXPECT_EQ(world.find("ButtonDash"), &dash);
  EXPECT_EQ(canvas.find("SafeAreaUI/Missing"), nullptr);
  EXPECT_EQ(canvas.child(0)->child(0), &group);
  // An index past the last child gives null.
  EXPECT_EQ(canvas.child(1), nullptr);
  EXPECT_EQ(world.findAllByTag("Police").size(), 1u) << "inactive objects are left out by default";
  EXPECT_EQ(world.findAllByTag("Police", true).size(), 2u);
  EXPECT_EQ(world.find("P2"), nullptr);
  EXPECT_EQ(world.findIncludingInactive("P2"), &police2);

  struct Marker : Component {};
  group.addComponent<Marker>();
  // The search goes below the direct children: the marker sits on a grandchild of the canvas.
  EXPECT_EQ(canvas.getComponentInChildren<Marker>(), group.getComponent<Marker>());
  // Only the object in between is switched off, so the search has to respect activeInHierarchy and
  // not just the flag of the object holding the marker.
  safe.setActive(false);
  EXPECT_EQ(canvas.getComponentInChildren<Marker>(), nullptr);
  EXPECT_NE(canvas.getComponentInChildren<Marker>(true), nullptr);
}

TEST(Hierarchy, RefusesCyclesAndKeepsChildOrder) {
  World world;
  GameObject& a = world.create("A");
  GameObject& b = world.create("B", &a);
  GameObject& c = world.create("C", &a);
  // B is already a child of A, so this would close a loop. The call is ignored and leaves both the
  // parent and the order of the children unchanged.
  a.setParent(&b);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(a.child(0), &b);
  EXPECT_EQ(a.child(1), &c);
  EXPECT_EQ(c.siblingIndex(), 1u);
}

TEST(Transform, WorldValuesComposeTheParentChain) {
  World world;
  GameObject& parent = world.create("P");
  parent.setPosition({10, 0, 0});
  parent.setRotation(90);
  parent.setLocalScale({2, 2, 1});
  GameObject& child = world.create("C", &parent);
  child.setLocalPosition({1, 0, 0});

  // Scale comes first, then rotation, then the offset: (1, 0) becomes (2, 0), turns to (0, 2), and
  // lands at (10, 2).
  const Vec3 p = child.position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 2, 1e-4) << "scaled by 2 then turned a quarter";
  EXPECT_FLOAT_EQ(child.rotation(), 90);
  EXPECT_FLOAT_EQ(child.lossyScale().x, 2);

  // The same chain run backwards: the offset from the parent is (0, 4), turned back it is (4, 0),
  // and divided by the scale of 2 it is (2, 0).
  child.setPosition({10, 4, 0});
  EXPECT_NEAR(child.localPosition().x, 2, 1e-4);
  EXPECT_NEAR(child.localPosition().y, 0, 1e-4);

  // Re-parenting keeps the world place unless told otherwise.
  child.setParent(nullptr);
  EXPECT_NEAR(child.position().x, 10, 1e-4);
  EXPECT_NEAR(child.position().y, 4, 1e-4);
  // Keeping the world place includes the size, so the scale once inherited from the parent moves
  // into the child's own value.
  EXPECT_FLOAT_EQ(child.localScale().x, 2);
  // With false the local values stay and the world place changes instead: local (10, 4) now means
  // (2, 20) in the world.
  child.setParent(&parent, false);
  EXPECT_NEAR(child.localPosition().y, 4, 1e-4);
}

TEST(Frame, RunsAsManyFixedStepsAsTheTimeAsksThenHooksThenDestruction) {
  std::vector<std::string> log;  // outlives the world, whose teardown still logs
  World world;
  GameObject& o = world.create("A");
  o.addComponent<Recorder>(log, "");
  // Added in reverse on purpose: hooks run by ascending number, not by the order in which they
  // were added.
  world.addPostFrameHook(20, [&](World&) { log.push_back("draw"); });
  world.addPostFrameHook(10, [&](World&) { log.push_back("net"); });
  log.clear();

  world.frame(0.1f);
  // 0.1 s holds five steps of 0.02 s, all run within the one frame.
  EXPECT_EQ(count(log, "fixedUpdate"), 5);
  EXPECT_EQ(log.back(), "draw");
  EXPECT_EQ(log[log.size() - 2], "net");

  log.clear();
  world.frame(0.01f);
  world.frame(0.01f);
  EXPECT_EQ(count(log, "fixedUpdate"), 1) << "partial steps accumulate";

  log.clear();
  world.destroy(o);
  // A frame of no length still runs the hooks, carries out the destruction and counts as a frame:
  // 1 + 2 + 1 = 4.
  world.frame(0.f);
  EXPECT_THAT(log, ElementsAre("net", "draw", "onDisable", "onDestroy"));
  EXPECT_EQ(world.clock().frameCount(), 4u);
}

TEST(Frame, AThrowingComponentIsLoggedAndTheOthersStillRun) {
  std::vector<std::string> log;
  World world;
  struct Thrower : Component {
    void update() override { throw std::runtime_error("boom"); }
  };
  world.create("Bad").addComponent<Thrower>();
  world.create("Good").addComponent<Recorder>(log, "");
  log.clear();
  // The exception must not leave frame(), or it would end this test before the check.
  world.frame(0.02f);
  EXPECT_EQ(count(log, "update"), 1);
}

TEST(Scenes, LoadAtEndOfFrameKeepsOnlyPersistentObjects) {
  World world;
  std::vector<std::string> loaded;
  world.scenes().add("MainMenu", [](World& w) { w.create("MenuManager"); });
  world.scenes().add("Map01", [](World& w) { w.create("GameManager"); });
  world.scenes().onLoaded.add([&](const std::string& name) { loaded.push_back(name); });
  world.ui().addRoot("SceneCanvas");
  // UI roots carry their own flag for outliving a load; game objects are marked through the world
  // instead, as done for the keeper below.
  world.ui().addRoot("Overlay").dontDestroyOnLoad = true;

  ASSERT_TRUE(world.scenes().load("MainMenu"));
  EXPECT_EQ(world.find("MenuManager"), nullptr) << "loads wait for the end of the frame";
  world.frame(0.02f);
  EXPECT_EQ(world.scenes().active(), "MainMenu");
  ASSERT_NE(world.find("MenuManager"), nullptr);

  GameObject& keeper = world.create("UserDataManager");
  world.dontDestroyOnLoad(keeper);
  // A handle is kept because the object itself is gone after the load and a pointer could not be
  // asked.
  const ObjectHandle menu = world.find("MenuManager")->handle();
  EXPECT_TRUE((world.scenes().load("Map01")).ok);
  world.frame(0.02f);
  EXPECT_FALSE(menu.alive());
  EXPECT_TRUE(keeper.handle().alive());
  EXPECT_NE(world.find("GameManager"), nullptr);
  EXPECT_NE(world.find("2DCam"), nullptr) << "the camera is process-wide";
  EXPECT_THAT(loaded, ElementsAre("MainMenu", "Map01"));
  EXPECT_EQ(world.ui().find("SceneCanvas"), nullptr);
  EXPECT_NE(world.ui().find("Overlay"), nullptr);

  // An unknown name is refused at the call and queues nothing, so the current scene is not torn
  // down.
  EXPECT_FALSE(world.scenes().load("NoSuchScene"));
  EXPECT_FALSE(world.scenes().loadPending());
}

TEST(World, SeveralWorldsInOneProcessAreIndependent) {
  WorldDef def;
  def.seed = 7;
  World a(def), b(def);
  a.create("Only in A");
  a.frame(0.5f);
  EXPECT_EQ(b.find("Only in A"), nullptr);
  EXPECT_EQ(b.clock().time(), 0);
  // World a has already run a frame and b has not. A generator shared between them would hand b
  // the second number of the sequence.
  EXPECT_EQ(a.random().range(0, 1000000), b.random().range(0, 1000000)) << "same seed, same numbers";
  EXPECT_EQ(&a.camera().gameObject(), a.find("2DCam"));
}

}  // namespace
}  // namespace kop::engine
