#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace kop::engine {

namespace detail {
struct TaskState;
}

// A timed task written as a C++20 coroutine:
//
//   Task PauseMovement(float seconds) {
//     ForceStopMove();
//     co_await wait(seconds);   // resumes on a later frame, once `seconds` of game time have passed
//     ForceStartMove();
//   }
//   ...
//   startTask(PauseMovement(1.5f));   // from a component; runs at once up to the first co_await
//
// A Task does nothing until a Scheduler starts it. Inside a task, `co_await otherTask()` runs the other task
// as a sub-step and continues when it ends. A started task is owned by its scheduler: cancelling it (or
// destroying its owner) destroys the coroutine frame, so code after the pending co_await never runs.
class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    detail::TaskState* state = nullptr;    // scheduler record of the outermost task
    std::coroutine_handle<> continuation;  // task awaiting this one, if any
    std::exception_ptr error;
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Task() = default;
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a task from another task.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume();

 private:
  explicit Task(Handle h) : handle_(h) {}
  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Awaitables usable inside a Task.
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> condition;  // checked once per frame, from the next frame on
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

// Resume once `seconds` of game time have passed, on a later frame (never the current one, even for 0).
inline WaitSeconds wait(double seconds) { return {seconds}; }
// Resume in the next frame's timed-task phase.
inline WaitNextFrame nextFrame() { return {}; }
// Resume on the first later frame where `condition()` is true.
inline WaitUntil waitUntil(std::function<bool()> condition) { return {std::move(condition)}; }

}  // namespace kop::engine
