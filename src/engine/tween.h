#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "core/vec.h"
#include "engine/color.h"
#include "engine/handle.h"

namespace kop::engine {

class FrameClock;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InOutSine, OutBack };

// Maps t in 0..1 through the easing curve.
float applyEase(Ease ease, float t);

namespace detail {
struct TweenRecord;
}

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<detail::TweenRecord> r) : record_(std::move(r)) {}
  void cancel();  // stops where it is; onComplete does not run
  bool running() const;

 private:
  std::weak_ptr<detail::TweenRecord> record_;
};

// Small value animations (fades, pulses, slides), advanced by the frame time in the timed-task phase. The
// setter receives the value; it is called with `from` at once. A tween whose owner object is gone stops.
class Tweens {
 public:
  explicit Tweens(const FrameClock& clock) : clock_(clock) {}

  TweenHandle tween(ObjectHandle owner, float from, float to, float duration, Ease ease, std::function<void(float)> set,
                    std::function<void()> onComplete = {});
  TweenHandle tween(ObjectHandle owner, Vec3 from, Vec3 to, float duration, Ease ease, std::function<void(Vec3)> set,
                    std::function<void()> onComplete = {});
  TweenHandle tween(ObjectHandle owner, Color from, Color to, float duration, Ease ease, std::function<void(Color)> set,
                    std::function<void()> onComplete = {});
  // Goes from -> to -> from ... each leg taking halfPeriod seconds; cycles < 0 pulses until cancelled,
  // otherwise it ends back at `from` after that many there-and-back cycles.
  TweenHandle pingPong(ObjectHandle owner, float from, float to, float halfPeriod, Ease ease,
                       std::function<void(float)> set, int cycles = -1);

  void cancelAll(ObjectHandle owner);
  std::size_t runningCount() const;

  void tick();  // called by the world once per frame

 private:
  TweenHandle add(ObjectHandle owner, float duration, Ease ease, int legs, std::function<void(float)> apply,
                  std::function<void()> onComplete);
  const FrameClock& clock_;
  std::vector<std::shared_ptr<detail::TweenRecord>> records_;
};

}  // namespace kop::engine
