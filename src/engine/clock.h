#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace kop::engine {

// Game time of one world. The world advances it once per frame with the frame's delta; nothing reads the
// wall clock except realtimeSinceStartup(), whose source can be replaced (tests use a virtual one).
class FrameClock {
 public:
  explicit FrameClock(double fixedDeltaTime = 1.0 / 50.0) : fixedDeltaTime_(fixedDeltaTime) {}

  double time() const { return time_; }            // seconds of game time since the world began
  float deltaTime() const { return deltaTime_; }   // seconds of the current frame
  double fixedTime() const { return fixedTime_; }  // game time of the last fixed step
  float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
  std::uint64_t frameCount() const { return frameCount_; }  // frames begun so far (1 during the first)

  // Seconds of real time; by default a steady clock from the world's creation.
  double realtimeSinceStartup() const;
  void setRealtimeSource(std::function<double()> source) { realtime_ = std::move(source); }

  void setFixedDeltaTime(double seconds) { fixedDeltaTime_ = seconds > 0 ? seconds : fixedDeltaTime_; }

  // Called by the world.
  void beginFrame(float dt) {
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
  }
  void advanceFixed() { fixedTime_ += fixedDeltaTime_; }

 private:
  double time_ = 0;
  float deltaTime_ = 0;
  double fixedTime_ = 0;
  double fixedDeltaTime_;
  std::uint64_t frameCount_ = 0;
  std::function<double()> realtime_;
  mutable std::optional<double> realtimeOrigin_;
};

}  // namespace kop::engine
