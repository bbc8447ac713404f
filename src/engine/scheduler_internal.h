#pragma once
// Records shared by the scheduler, its handles and the awaitables. Not part of the public API.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/scheduler.h"

namespace kop::engine::detail {

enum class WaitKind { None, Time, Frame, Until };

struct TaskState {
  Scheduler* scheduler = nullptr;
  TimedOwner owner;
  Task::Handle root;
  std::coroutine_handle<> current;  // the innermost awaiting coroutine
  WaitKind wait = WaitKind::None;
  double due = 0;
  std::uint64_t minFrame = 0;
  std::function<bool()> until;
  bool running = false;
  bool cancelled = false;
  bool done = false;
};

struct TimerRecord {
  TimedOwner owner;
  std::string name;  // empty for plain delayed calls
  double due = 0;
  double interval = 0;
  bool repeating = false;
  std::uint64_t minFrame = 0;
  std::function<void()> fn;
  bool cancelled = false;
};

}  // namespace kop::engine::detail
