#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/task.h"

namespace spdlog {
class logger;
}

namespace kop::engine {

class FrameClock;

namespace detail {
struct TaskState;
struct TimerRecord;
}  // namespace detail

// Cancellation handle of a started timed task. Empty handles and finished tasks are harmless to cancel.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::weak_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  void cancel();
  bool running() const;

 private:
  std::weak_ptr<detail::TaskState> state_;
};

// Cancellation handle of a delayed or repeating call.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::weak_ptr<detail::TimerRecord> r) : record_(std::move(r)) {}
  void cancel();
  bool pending() const;

 private:
  std::weak_ptr<detail::TimerRecord> record_;
};

// Who owns a piece of timed work: an object, optionally one component of it (component id 0 = the object
// itself). Work whose owner object is gone is dropped without running. A null owner means the world.
struct TimedOwner {
  ObjectHandle object;
  std::uint64_t component = 0;
};

// Delayed calls, repeating calls, named invokes and coroutine tasks of one world, all counted in game time.
// A call or wait is due when the clock has reached its time; it runs in the timed-task phase of the frame,
// never in the frame that scheduled it. Repeating calls catch up (several runs in one long frame).
class Scheduler {
 public:
  Scheduler(const FrameClock& clock, std::shared_ptr<spdlog::logger> log);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Starts `task` at once (it runs until its first co_await).
  TaskHandle start(TimedOwner owner, Task task);
  TimerHandle after(TimedOwner owner, double delaySeconds, std::function<void()> fn);
  // First run after firstDelaySeconds, then every intervalSeconds (an interval <= 0 runs once per frame).
  TimerHandle every(TimedOwner owner, double firstDelaySeconds, double intervalSeconds, std::function<void()> fn);

  // Named invokes: like after/every, but found again by (owner, name).
  TimerHandle invoke(TimedOwner owner, std::string name, double delaySeconds, std::function<void()> fn);
  TimerHandle invokeRepeating(TimedOwner owner, std::string name, double delaySeconds, double intervalSeconds,
                              std::function<void()> fn);
  void cancelInvoke(TimedOwner owner, std::string_view name);
  void cancelInvokes(TimedOwner owner);  // every named invoke of that owner
  bool isInvoking(TimedOwner owner, std::string_view name) const;

  // Stops the tasks of an object (component 0: every task of the object, whichever component started it).
  void stopTasks(TimedOwner owner);
  // Drops every task and call owned by the object or its component; used on destruction.
  void cancelAll(TimedOwner owner);

  std::size_t runningTaskCount() const;
  std::size_t pendingTimerCount() const;

  // Runs everything that is due. Called by the world once per frame.
  void tick();

  // Used by the awaitables.
  const FrameClock& clock() const { return clock_; }
  std::uint64_t frame() const;

 private:
  void finish(detail::TaskState& s);
  void resume(const std::shared_ptr<detail::TaskState>& s);
  const FrameClock& clock_;
  std::shared_ptr<spdlog::logger> log_;
  std::vector<std::shared_ptr<detail::TaskState>> tasks_;
  std::vector<std::shared_ptr<detail::TimerRecord>> timers_;
  bool ticking_ = false;
};

}  // namespace kop::engine
