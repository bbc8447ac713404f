#pragma once
// Keeps a fixed-step game clock in step with the wall clock over the network. A client that falls
// behind (a stall, a loaded machine) catches up at most kMaxLagSeconds in a burst of frames and drops
// older lag, as engines cap their frame time: a long stall must not turn into a burst of stale frames
// whose messages the room server would take for flooding.
#include <chrono>
#include <thread>

namespace kop::client {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kMaxLagSeconds = 0.25;

  FramePacer() : start_(Clock::now()) {}

  // Call after the frame that brought the game clock to `gameSeconds`; sleeps until that moment.
  void waitFor(double gameSeconds) {
    const auto due = start_ + seconds(gameSeconds);
    const auto now = Clock::now();
    if (now - due > seconds(kMaxLagSeconds)) start_ += (now - due) - seconds(kMaxLagSeconds);
    std::this_thread::sleep_until(start_ + seconds(gameSeconds));
  }

 private:
  static Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }
  Clock::time_point start_;
};

}  // namespace kop::client
