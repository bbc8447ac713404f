/*
 * Animates values by passing an eased fraction to a setter once per frame, until the legs are used
 * up, the tween is cancelled or its owner is gone. The typed entry points wrap their setter in a
 * lambda that turns a fraction into a value, and they share one function that stores the record.
 * The frame step advances the records and drops the ended ones. Handles hold a weak pointer, so
 * they may outlive a record and then report it as not running.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/clock.h"

namespace kop::engine {

namespace detail {
struct TweenRecord {
  ObjectHandle owner;
  float duration = 0;  // of one leg
  Ease ease = Ease::Linear;
  int legs = 1;  // < 0: endless ping-pong
  // Counts finished legs: an even number means the current leg runs from->to, an odd one that it
  // runs back.
  int leg = 0;
  float elapsed = 0;
  std::function<void(float)> apply;  // receives the eased fraction 0..1 of from->to
  std::function<void()> onComplete;
  // Also set when a tween finishes normally, so this one flag decides both running() and removal
  // at the end of the tick.
  bool cancelled = false;
};
}  // namespace detail

float applyEase(Ease ease, float t) {
  t = std::clamp(t, 0.f, 1.f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
    case Ease::InOutSine:
      return -(std::cos(3.14159265f * t) - 1) / 2;
    case Ease::OutBack: {
      constexpr float c1 = 1.70158f, c3 = c1 + 1;
      // Passes above 1 before settling, so setters can get values beyond `to`: t = 0.5 gives about
      // 1.088, while t = 0 and t = 1 still give 0 and 1.
      return 1 + c3 * std::pow(t - 1, 3.f) + c1 * std::pow(t - 1, 2.f);
    }
  }
  return t;
}

void TweenHandle::cancel() {
  if (auto r = record_.lock()) r->cancelled = true;
}

bool TweenHandle::running() const {
  auto r = record_.lock();
  return r && !r->cancelled;
}

TweenHandle Tweens::add(ObjectHandle owner, float duration, Ease ease, int legs, std::function<void(float)> apply,
                        std::function<void()> onComplete) {
  auto r = std::make_shared<detail::TweenRecord>();
  r->owner = owner;
  r->duration = std::max(0.f, duration);
  r->ease = ease;
  r->legs = legs;
  r->apply = std::move(apply);
  r->onComplete = std::move(onComplete);
  // Puts the start value in place before the caller has the handle, so nothing shows a stale value
  // until the next tick.
  r->apply(0);
  records_.push_back(r);
  return TweenHandle(r);
}

TweenHandle Tweens::tween(ObjectHandle owner, float from, float to, float duration, Ease ease,
                          std::function<void(float)> set, std::function<void()> onComplete) {
  return add(
      owner, duration, ease, 1, [=, set = std::move(set)](float t) { set(from + (to - from) * t); },
      std::move(onComplete));
}

TweenHandle Tweens::tween(ObjectHandle owner, Vec3 from, Vec3 to, float duration, Ease ease,
                          std::function<void(Vec3)> set, std::function<void()> onComplete) {
  return add(
      owner, duration, ease, 1, [=, set = std::move(set)](float t) { set(lerp(from, to, t)); }, std::move(onComplete));
}

TweenHandle Tweens::tween(ObjectHandle owner, Color from, Color to, float duration, Ease ease,
                          std::function<void(Color)> set, std::function<void()> onComplete) {
  return add(
      owner, duration, ease, 1, [=, set = std::move(set)](float t) { set(lerp(from, to, t)); }, std::move(onComplete));
}

TweenHandle Tweens::pingPong(ObjectHandle owner, float from, float to, float halfPeriod, Ease ease,
                             std::function<void(float)> set, int cycles) {
  // One cycle is two legs: 3 cycles give 6 legs, and the last one, leg 5, is odd and so ends on
  // `from`.
  return add(owner, halfPeriod, ease, cycles < 0 ? -1 : cycles * 2,
             [=, set = std::move(set)](float t) { set(from + (to - from) * t); }, {});
}

void Tweens::cancelAll(ObjectHandle owner) {
  for (auto& r : records_)
    if (r->owner == owner) r->cancelled = true;
}

std::size_t Tweens::runningCount() const {
  return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [](const auto& r) {
    // A null owner ties the tween to no object, so only a non-null owner that is no longer alive
    // rules it out.
    return !r->cancelled && !(!r->owner.isNull() && !r->owner.alive());
  }));
}

void Tweens::tick() {
  const float dt = clock_.deltaTime();
  // Callbacks may start new tweens, which would invalidate iterators into records_; iterating over
  // a copy avoids that, and such tweens first advance on the next tick.
  const auto records = records_;
  for (auto& r : records) {
    if (r->cancelled) continue;
    if (!r->owner.isNull() && !r->owner.alive()) {
      r->cancelled = true;
      continue;
    }
    r->elapsed += dt;
    // Finish every leg the frame covered; a zero-length tween ends at once.
    while (!r->cancelled && (r->duration <= 0 || r->elapsed >= r->duration)) {
      const bool towardEnd = r->leg % 2 == 0;
      r->apply(towardEnd ? 1.f : 0.f);
      // Keeps the remainder for the next leg: with 0.5 s legs and a 1.2 s frame, an endless pulse
      // applies 1, then 0, and enters leg 2 with 0.2 s elapsed.
      r->elapsed -= r->duration;
      ++r->leg;
      if (r->legs >= 0 && r->leg >= r->legs) {
        // Marked ended before onComplete runs, so a handle queried inside the callback already
        // says it is not running.
        r->cancelled = true;
        if (r->onComplete) r->onComplete();
        break;
      }
      if (r->duration <= 0) break;  // an endless zero-length pulse: one leg per frame
    }
    if (r->cancelled || r->duration <= 0) continue;
    const float t = applyEase(r->ease, r->elapsed / r->duration);
    r->apply(r->leg % 2 == 0 ? t : 1 - t);
  }
  std::erase_if(records_, [](const auto& r) { return r->cancelled; });
}

}  // namespace kop::engine
