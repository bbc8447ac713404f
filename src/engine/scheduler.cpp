/*
 * Runs coroutine tasks and delayed calls against one game clock. An awaitable writes what it waits
 * for into the TaskState shared by a whole chain of nested tasks, and tick() later checks that
 * record and resumes the innermost coroutine. Timers are simpler records holding a due time and a
 * callback. Handles hold weak references, so they never keep work alive. Cancelling marks a record
 * first; a task's frame is destroyed only while it is not executing, and finished records are
 * swept outside the loops that run them.
 */
#include "engine/scheduler.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/clock.h"
#include "engine/scheduler_internal.h"

namespace kop::engine {
namespace {
// Game time is a sum of float frame deltas; allow for its rounding when deciding that a time has come.
constexpr double kTimeSlack = 1e-5;

// A null object stands for the world, which is never gone, so only a non-null handle is tested for
// life.
bool ownerGone(const TimedOwner& o) { return !o.object.isNull() && !o.object.alive(); }
bool sameOwner(const TimedOwner& a, const TimedOwner& b) { return a.object == b.object && a.component == b.component; }
// component 0 in `filter` covers every component of the object.
bool covers(const TimedOwner& filter, const TimedOwner& o) {
  return filter.object == o.object && (filter.component == 0 || filter.component == o.component);
}
}  // namespace

// ---- awaitables

namespace {
// Records which coroutine to resume: with nested tasks this is the inner one, not the root. The
// minFrame set here stops tick() from resuming it in the frame where it began to wait.
detail::TaskState* prepare(Task::Handle h) {
  detail::TaskState* s = h.promise().state;
  if (s) {
    s->current = h;
    s->minFrame = s->scheduler->frame() + 1;
  }
  return s;
}
}  // namespace

void WaitSeconds::await_suspend(Task::Handle h) const {
  if (auto* s = prepare(h)) {
    s->wait = detail::WaitKind::Time;
    s->due = s->scheduler->clock().time() + (seconds > 0 ? seconds : 0);  // NaN and negatives wait a frame
  }
}

void WaitNextFrame::await_suspend(Task::Handle h) const {
  if (auto* s = prepare(h)) s->wait = detail::WaitKind::Frame;
}

void WaitUntil::await_suspend(Task::Handle h) const {
  if (auto* s = prepare(h)) {
    s->wait = detail::WaitKind::Until;
    s->until = condition;
  }
}

// Hands control straight to the awaiting parent when a sub-task ends. A root task has no
// continuation, so the no-op coroutine returns control to Scheduler::resume(). The ended frame
// stays suspended, which lets await_resume() still read its error.
std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
  if (auto c = h.promise().continuation) return c;
  return std::noop_coroutine();
}

// The child shares the parent's TaskState, so waits at any depth update the one record that tick()
// examines. Returning the child's handle starts it at once.
std::coroutine_handle<> Task::await_suspend(Handle parent) noexcept {
  handle_.promise().state = parent.promise().state;
  handle_.promise().continuation = parent;
  return handle_;
}

// Rethrows the sub-task's exception inside the parent, which may catch it. If no parent does, it
// ends up in the root promise and resume() logs it.
void Task::await_resume() {
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

// ---- handles

void TaskHandle::cancel() {
  auto s = state_.lock();
  if (!s || s->done) return;
  s->cancelled = true;
  // A task cancelling itself is still executing, so its frame cannot be destroyed here; resume()
  // does that once it suspends. The null owner passed to stopTasks() matches no task and merely
  // triggers the sweep.
  if (!s->running) s->scheduler->stopTasks({});  // reaps cancelled tasks that are not running
}

bool TaskHandle::running() const {
  auto s = state_.lock();
  return s && !s->done && !s->cancelled;
}

void TimerHandle::cancel() {
  // Only marks the record; the callback and its captures are released when the record is erased
  // later.
  if (auto r = record_.lock()) r->cancelled = true;
}

bool TimerHandle::pending() const {
  auto r = record_.lock();
  return r && !r->cancelled;
}

// ---- scheduler

Scheduler::Scheduler(const FrameClock& clock, std::shared_ptr<spdlog::logger> log)
    : clock_(clock), log_(std::move(log)) {}

Scheduler::~Scheduler() {
  // Coroutine handles do not free their frames, so tasks still waiting are destroyed here.
  for (auto& s : tasks_)
    if (!s->done) finish(*s);
}

std::uint64_t Scheduler::frame() const { return clock_.frameCount(); }

// Marks the task done before destroying its frame, because destructors of its locals may call back
// into the scheduler. Taking root out first means a second call finds nothing to destroy.
void Scheduler::finish(detail::TaskState& s) {
  s.done = true;
  s.wait = detail::WaitKind::None;
  s.until = nullptr;
  if (s.root) {
    auto root = std::exchange(s.root, {});
    root.destroy();  // also destroys any sub-task frames it was awaiting
  }
}

void Scheduler::resume(const std::shared_ptr<detail::TaskState>& s) {
  s->running = true;
  s->wait = detail::WaitKind::None;
  s->current.resume();
  s->running = false;
  // The root is done only when the whole chain has ended; a suspended sub-task leaves it
  // unfinished. The error is copied out before finish() destroys the promise holding it.
  if (s->root.done()) {
    if (auto err = s->root.promise().error) {
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& e) {
        log_->error("timed task failed: {}", e.what());
      } catch (...) {
        log_->error("timed task failed");
      }
    }
    finish(*s);
  } else if (s->cancelled) {
    finish(*s);
  } else if (s->wait == detail::WaitKind::None) {
    // Suspended on something that is not one of ours: look again next frame rather than hang.
    s->wait = detail::WaitKind::Frame;
    s->minFrame = frame() + 1;
  }
}

// Takes the frame over from the Task, whose destructor then has nothing to free. The record is
// listed before the first resume, so the body already counts as a running task. An empty Task
// yields an empty handle.
TaskHandle Scheduler::start(TimedOwner owner, Task task) {
  Task::Handle h = task.release();
  if (!h) return {};
  auto s = std::make_shared<detail::TaskState>();
  s->scheduler = this;
  s->owner = owner;
  s->root = h;
  s->current = h;
  h.promise().state = s.get();
  tasks_.push_back(s);
  resume(s);
  return TaskHandle(s);
}

namespace {
std::shared_ptr<detail::TimerRecord> makeTimer(const FrameClock& clock, TimedOwner owner, std::string name,
                                               double delay, double interval, bool repeating,
                                               std::function<void()> fn) {
  auto r = std::make_shared<detail::TimerRecord>();
  r->owner = owner;
  r->name = std::move(name);
  // Negative and NaN delays become 0, but minFrame still holds the call back to a later frame.
  r->due = clock.time() + std::max(0.0, delay);
  r->interval = interval;
  r->repeating = repeating;
  r->minFrame = clock.frameCount() + 1;
  r->fn = std::move(fn);
  return r;
}
}  // namespace

TimerHandle Scheduler::after(TimedOwner owner, double delay, std::function<void()> fn) {
  timers_.push_back(makeTimer(clock_, owner, {}, delay, 0, false, std::move(fn)));
  return TimerHandle(timers_.back());
}

TimerHandle Scheduler::every(TimedOwner owner, double firstDelay, double interval, std::function<void()> fn) {
  timers_.push_back(makeTimer(clock_, owner, {}, firstDelay, interval, true, std::move(fn)));
  return TimerHandle(timers_.back());
}

TimerHandle Scheduler::invoke(TimedOwner owner, std::string name, double delay, std::function<void()> fn) {
  timers_.push_back(makeTimer(clock_, owner, std::move(name), delay, 0, false, std::move(fn)));
  return TimerHandle(timers_.back());
}

TimerHandle Scheduler::invokeRepeating(TimedOwner owner, std::string name, double delay, double interval,
                                       std::function<void()> fn) {
  timers_.push_back(makeTimer(clock_, owner, std::move(name), delay, interval, true, std::move(fn)));
  return TimerHandle(timers_.back());
}

// Names need not be unique: every match is cancelled. The component must match exactly, so 0 is no
// wildcard here, unlike in covers().
void Scheduler::cancelInvoke(TimedOwner owner, std::string_view name) {
  for (auto& r : timers_)
    if (!r->name.empty() && r->name == name && sameOwner(r->owner, owner)) r->cancelled = true;
}

void Scheduler::cancelInvokes(TimedOwner owner) {
  for (auto& r : timers_)
    if (!r->name.empty() && sameOwner(r->owner, owner)) r->cancelled = true;
}

bool Scheduler::isInvoking(TimedOwner owner, std::string_view name) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const auto& r) {
    return !r->cancelled && r->name == name && !name.empty() && sameOwner(r->owner, owner) && !ownerGone(r->owner);
  });
}

void Scheduler::stopTasks(TimedOwner owner) {
  // Destroying a frame can run destructors that change tasks_, so the loop walks a copy.
  const auto snapshot = tasks_;
  for (auto& s : snapshot) {
    if (s->done) continue;
    const bool match = !owner.object.isNull() && covers(owner, s->owner);
    if (match) s->cancelled = true;
    if (s->cancelled && !s->running) finish(*s);
  }
  if (!ticking_) std::erase_if(tasks_, [](const auto& s) { return s->done; });
}

void Scheduler::cancelAll(TimedOwner owner) {
  stopTasks(owner);
  for (auto& r : timers_)
    if (covers(owner, r->owner)) r->cancelled = true;
  if (!ticking_) std::erase_if(timers_, [](const auto& r) { return r->cancelled; });
}

std::size_t Scheduler::runningTaskCount() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& s) { return !s->done && !s->cancelled; }));
}

std::size_t Scheduler::pendingTimerCount() const {
  return static_cast<std::size_t>(
      std::count_if(timers_.begin(), timers_.end(), [](const auto& r) { return !r->cancelled; }));
}

void Scheduler::tick() {
  ticking_ = true;
  const double now = clock_.time();
  const std::uint64_t f = frame();

  const auto tasks = tasks_;  // tasks started meanwhile have already run to their first wait
  for (auto& s : tasks) {
    if (s->done) continue;
    if (s->cancelled || ownerGone(s->owner)) {
      if (!s->running) finish(*s);
      continue;
    }
    if (f < s->minFrame) continue;
    bool due = false;
    switch (s->wait) {
      case detail::WaitKind::Time:
        // With the slack, a wait due at 1.0 already ends at clock time 0.999995.
        due = now + kTimeSlack >= s->due;
        break;
      case detail::WaitKind::Frame:
        due = true;
        break;
      case detail::WaitKind::Until: {
        try {
          due = !s->until || s->until();
        } catch (const std::exception& e) {
          log_->error("timed task condition threw: {}", e.what());
          // A throwing condition ends its task; the done check below then keeps the destroyed
          // frame from being resumed.
          finish(*s);
        }
        break;
      }
      case detail::WaitKind::None:
        break;
    }
    if (due && !s->done) resume(s);
  }

  // Callbacks may add timers and reallocate the vector, so a copy is walked. It also keeps each
  // record alive while its callback runs.
  const auto timers = timers_;
  for (auto& r : timers) {
    if (r->cancelled) continue;
    if (ownerGone(r->owner)) {
      r->cancelled = true;
      continue;
    }
    if (f < r->minFrame || now + kTimeSlack < r->due) continue;
    // Repeating calls catch up when a frame spans several intervals.
    for (int guard = 0; guard < 100000 && !r->cancelled && now + kTimeSlack >= r->due; ++guard) {
      // Marked before the call, so inside a one-shot callback its own handle is no longer pending
      // and isInvoking() ignores this record. It is dropped even if the callback throws.
      if (!r->repeating) r->cancelled = true;
      try {
        r->fn();
      } catch (const std::exception& e) {
        log_->error("scheduled call{}{} threw: {}", r->name.empty() ? "" : " ", r->name, e.what());
      }
      if (!r->repeating) break;
      if (r->interval <= 0) {
        r->due = now;  // once per frame
        r->minFrame = f + 1;
        break;
      }
      // Advancing from the old due time avoids drift: due 1.0, interval 0.1 and now 1.25 give runs
      // for 1.0, 1.1 and 1.2, leaving 1.3.
      r->due += r->interval;
      // The callback may have destroyed its owner; this ends the catch-up before another run.
      if (ownerGone(r->owner)) r->cancelled = true;
    }
  }
  ticking_ = false;
  std::erase_if(tasks_, [](const auto& s) { return s->done; });
  std::erase_if(timers_, [](const auto& r) { return r->cancelled; });
}

}  // namespace kop::engine
