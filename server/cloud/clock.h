#pragma once
// Wall-clock seconds for token lifetimes and sign-in back-off. Tests hand in a clock
// they move by hand, so expiry is checked without waiting.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kop::cloud {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowSeconds() const = 0;  // seconds since the Unix epoch
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowSeconds() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 1'700'000'000) : now_(start) {}
  std::int64_t nowSeconds() const override { return now_.load(); }
  void advance(std::int64_t seconds) { now_ += seconds; }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace kop::cloud
