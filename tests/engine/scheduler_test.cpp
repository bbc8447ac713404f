/*
 * Checks timers, coroutine tasks and tweens against game time, which the tests advance by calling
 * frame(). A task runs at once up to its first wait and goes on in later frames, while timers and
 * tweens call back into lambdas that record what happened. Work can be bound to an owner object,
 * and much of the code checks that destroying or deactivating that owner, or cancelling a handle,
 * ends the work and leaves nothing counted in the scheduler.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/world.h"

namespace kop::engine {
namespace {

using ::testing::ElementsAre;

// Steps the world in 0.1 s frames until `seconds` of game time have passed.
void run(World& w, double seconds, float dt = 0.1f) {
  // The slack of 1e-6 s absorbs rounding in the summed frame times: 0.5 s in steps of 0.1 s must
  // take five frames, not a sixth because the sum fell a hair short.
  const double end = w.clock().time() + seconds - 1e-6;
  while (w.clock().time() < end) w.frame(dt);
}

// The coroutines are member functions and reach the log through this, so they must not resume once
// the component is gone; tasks have to end before their owner does.
struct Avatar : Component {
  std::vector<std::string> log;
  Task pause(double seconds) {
    log.push_back("stop");
    co_await wait(seconds);
    log.push_back("start");
  }
  Task twoFrames() {
    log.push_back(std::string("f").append(std::to_string(world().clock().frameCount())));
    co_await nextFrame();
    log.push_back(std::string("f").append(std::to_string(world().clock().frameCount())));
    co_await nextFrame();
    log.push_back(std::string("f").append(std::to_string(world().clock().frameCount())));
  }
  Task inner() {
    co_await wait(0.5);
    log.push_back("inner done");
  }
  Task outer() {
    // When the inner task finishes, the outer one goes on in the same frame, without a wait of its
    // own.
    co_await inner();
    log.push_back("outer done");
  }
};

TEST(Scheduler, DelayedCallsFireOnceTheirTimeHasComeNeverInTheSameFrame) {
  World world;
  std::vector<double> fired;
  // An empty owner binds the call to no object, so nothing but its time or a cancel ends it.
  world.scheduler().after({}, 0.3, [&] { fired.push_back(world.clock().time()); });
  // -1 can be no clock time here, so this entry is easy to tell from the timed one.
  world.scheduler().after({}, 0, [&] { fired.push_back(-1); });
  EXPECT_TRUE(fired.empty());
  world.frame(0.1f);
  ASSERT_EQ(fired.size(), 1u) << "a zero delay runs in the next frame";
  world.frame(0.1f);
  world.frame(0.1f);
  ASSERT_EQ(fired.size(), 2u) << "0.1 + 0.1 + 0.1 counts as 0.3 despite float rounding";
  EXPECT_NEAR(fired[1], 0.3, 1e-5);
}

TEST(Scheduler, RepeatingCallsKeepTheirRhythmAndCatchUpInLongFrames) {
  World world;
  int runs = 0;
  // First run after 1 s, then one every 5 s, so the calls fall due at 1, 6, 11 and 16.
  TimerHandle h = world.scheduler().every({}, 1.0, 5.0, [&] { ++runs; });
  run(world, 0.9);
  EXPECT_EQ(runs, 0);
  run(world, 0.2);
  EXPECT_EQ(runs, 1);
  run(world, 5.0);
  EXPECT_EQ(runs, 2);
  // The clock jumps from about 6.1 to 16.1 and passes the due times 11 and 16 in a single frame.
  world.frame(10.f);
  EXPECT_EQ(runs, 4) << "two intervals in one frame run twice";
  h.cancel();
  world.frame(10.f);
  EXPECT_EQ(runs, 4);
  EXPECT_FALSE(h.pending());
}

TEST(Scheduler, NamedInvokesCanBeQueriedAndCancelledByName) {
  World world;
  GameObject& o = world.create("Avatar");
  Avatar& a = o.addComponent<Avatar>();
  int resets = 0, other = 0;
  a.invoke("ResetFall", 3, [&] { ++resets; });
  a.invoke("Other", 1, [&] { ++other; });
  EXPECT_TRUE(a.isInvoking("ResetFall"));
  run(world, 1.5);
  EXPECT_EQ(other, 1);
  // An invoke that has fired is no longer pending, so its name stops being reported.
  EXPECT_FALSE(a.isInvoking("Other"));
  a.cancelInvoke("ResetFall");
  EXPECT_FALSE(a.isInvoking("ResetFall"));
  run(world, 5);
  EXPECT_EQ(resets, 0);

  a.invokeRepeating("Check", 1, 5, [&] { ++other; });
  o.setActive(false);
  run(world, 1.5);
  // "Other" already ran once, and "Check" adds its first run at 1 s; the next would come at 6 s.
  EXPECT_EQ(other, 2) << "named invokes keep running on an inactive object";
  // Without a name, the call cancels what the component still has pending.
  a.cancelInvoke();
  EXPECT_FALSE(a.isInvoking("Check"));
}

TEST(Scheduler, CoroutineWaitsResumeOnLaterFramesAfterTheirTime) {
  World world;
  Avatar& a = world.create("Avatar").addComponent<Avatar>();
  world.frame(0.1f);
  TaskHandle h = a.startTask(a.pause(1.5));
  EXPECT_THAT(a.log, ElementsAre("stop")) << "a task runs at once up to its first wait";
  run(world, 1.4);
  EXPECT_THAT(a.log, ElementsAre("stop"));
  EXPECT_TRUE(h.running());
  run(world, 0.1);
  EXPECT_THAT(a.log, ElementsAre("stop", "start"));
  EXPECT_FALSE(h.running());

  a.log.clear();
  const auto f = world.clock().frameCount();
  auto name = [](std::uint64_t n) { return std::string("f").append(std::to_string(n)); };
  a.startTask(a.twoFrames());
  // Frames of zero length move no time, yet nextFrame() resumes on each of them: it counts frames,
  // not seconds.
  world.frame(0.f);
  world.frame(0.f);
  EXPECT_THAT(a.log, ElementsAre(name(f), name(f + 1), name(f + 2)));

  a.log.clear();
  a.startTask(a.outer());
  run(world, 0.5);
  EXPECT_THAT(a.log, ElementsAre("inner done", "outer done"));
  EXPECT_EQ(world.scheduler().runningTaskCount(), 0u);
}

TEST(Scheduler, OverlappingTasksEachFinishOnTheirOwnTime) {
  World world;
  Avatar& a = world.create("Avatar").addComponent<Avatar>();
  a.startTask(a.pause(1.0));
  run(world, 0.5);
  // The first pause ends at 1.0 s and this one at 1.5 s. At 1.1 s one "start" is in the log, at
  // 1.6 s both are, so a new task does not replace or delay the one before it.
  a.startTask(a.pause(1.0));
  run(world, 0.6);
  EXPECT_THAT(a.log, ElementsAre("stop", "stop", "start"));
  run(world, 0.5);
  EXPECT_THAT(a.log, ElementsAre("stop", "stop", "start", "start"));
}

TEST(Scheduler, DestroyingOrDeactivatingTheOwnerEndsItsTasks) {
  World world;
  GameObject& o = world.create("Avatar");
  Avatar& a = o.addComponent<Avatar>();
  int calls = 0;
  TaskHandle t = a.startTask(a.pause(1));
  a.invoke("Later", 1, [&] { ++calls; });
  // Bound to the object's handle rather than started through the component, so the test covers a
  // task, a named invoke and a plain timer with the same owner.
  world.scheduler().after({o.handle()}, 1, [&] { ++calls; });
  world.destroy(o);
  run(world, 2);
  EXPECT_FALSE(t.running());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(world.scheduler().runningTaskCount(), 0u);
  // The counts show that the entries are really dropped, not merely skipped when they fall due.
  EXPECT_EQ(world.scheduler().pendingTimerCount(), 0u);

  GameObject& p = world.create("Other");
  Avatar& b = p.addComponent<Avatar>();
  t = b.startTask(b.pause(1));
  p.setActive(false);
  EXPECT_FALSE(t.running()) << "deactivating stops timed tasks";
  p.setActive(true);
  // Waking the object up again must not revive the stopped task; the log keeps its single "stop".
  run(world, 2);
  EXPECT_THAT(b.log, ElementsAre("stop"));

  p.setActive(false);
  // Calling pause() only creates the task. Its body never begins on the inactive object, which is
  // why no second "stop" is logged.
  EXPECT_FALSE(b.startTask(b.pause(1)).running()) << "an inactive object cannot start a task";
  EXPECT_THAT(b.log, ElementsAre("stop"));
}

TEST(Scheduler, CancelHandleStopsATaskAndATaskMayCancelItself) {
  World world;
  Avatar& a = world.create("Avatar").addComponent<Avatar>();
  TaskHandle h = a.startTask(a.pause(1));
  h.cancel();
  run(world, 2);
  EXPECT_THAT(a.log, ElementsAre("stop"));

  struct SelfStopper : Component {
    int after = 0;
    Task body() {
      co_await nextFrame();
      // This runs inside the task it stops, so the coroutine's frame cannot be freed on the spot;
      // execution carries on to the next wait.
      stopAllTasks();
      co_await nextFrame();  // never resumes: the frame is destroyed once it suspends
      ++after;
    }
  };
  SelfStopper& s = world.create("S").addComponent<SelfStopper>();
  s.startTask(s.body());
  run(world, 1);
  EXPECT_EQ(s.after, 0);
  EXPECT_EQ(world.scheduler().runningTaskCount(), 0u);
}

TEST(Scheduler, AFailingTaskIsLoggedAndDropped) {
  World world;
  struct Failing : Component {
    Task body() {
      // Waiting first makes the exception surface inside frame() instead of startTask(). It must
      // not escape from there, or one broken task would halt the world.
      co_await nextFrame();
      throw std::runtime_error("broken");
    }
  };
  Failing& f = world.create("F").addComponent<Failing>();
  f.startTask(f.body());
  world.frame(0.1f);
  world.frame(0.1f);
  EXPECT_EQ(world.scheduler().runningTaskCount(), 0u);
}

TEST(Scheduler, WaitUntilChecksOncePerLaterFrame) {
  World world;
  bool flag = false;
  int done = 0;
  struct Waiter : Component {
    Task body(bool& flag, int& done) {
      // The condition reads the test's variable through a reference, so a change made between two
      // frames is seen at the next check.
      co_await waitUntil([&] { return flag; });
      ++done;
    }
  };
  Waiter& w = world.create("W").addComponent<Waiter>();
  w.startTask(w.body(flag, done));
  world.frame(0.1f);
  EXPECT_EQ(done, 0);
  flag = true;
  world.frame(0.1f);
  EXPECT_EQ(done, 1);
}

TEST(Tweens, ReachTheTargetPulseAndStopWithTheirOwner) {
  World world;
  GameObject& o = world.create("Fader");
  float alpha = -1;
  bool complete = false;
  world.tweens().tween(
      o.handle(), 0.f, 1.f, 1.f, Ease::Linear, [&](float v) { alpha = v; }, [&] { complete = true; });
  EXPECT_FLOAT_EQ(alpha, 0) << "the start value is applied at once";
  run(world, 0.5);
  EXPECT_NEAR(alpha, 0.5, 1e-4);
  run(world, 0.6);
  // 1.1 s have passed for a tween of 1 s; the value must end exactly on the target and not
  // overshoot to 1.1.
  EXPECT_FLOAT_EQ(alpha, 1);
  EXPECT_TRUE(complete);

  float pulse = 0;
  // Each leg takes 0.5 s: up to 2 at 0.5 s, back to 1 at 1.0 s, and 0.2 s into the third leg the
  // value is 1 + 0.2 / 0.5 = 1.4.
  TweenHandle p = world.tweens().pingPong(o.handle(), 1.f, 2.f, 0.5f, Ease::Linear, [&](float v) { pulse = v; });
  run(world, 0.5);
  EXPECT_NEAR(pulse, 2, 1e-4);
  run(world, 0.5);
  EXPECT_NEAR(pulse, 1, 1e-4);
  run(world, 0.2);
  EXPECT_NEAR(pulse, 1.4, 1e-4);
  EXPECT_TRUE(p.running());
  world.destroy(o);
  world.frame(0.1f);
  world.frame(0.1f);
  EXPECT_FALSE(p.running());
  EXPECT_EQ(world.tweens().runningCount(), 0u);

  Color c;
  TweenHandle cancelled =
      world.tweens().tween({}, Color::white(), Color::clear(), 1.f, Ease::Linear, [&](Color v) { c = v; });
  run(world, 0.5);
  cancelled.cancel();
  run(world, 1);
  // White fades to clear in 1 s, so alpha is 0.5 at the cancel. Cancelling keeps the last value
  // and does not jump to the target.
  EXPECT_NEAR(c.a, 0.5, 1e-4);
}

}  // namespace
}  // namespace kop::engine
