#pragma once
// The coin boost a finished rewarded advert switches on: points doubled for `boostDurationSeconds` from
// its start, the next advert offered `secondsToWait` after that same start. Times are ticks of 100 ns of
// the local clock, as stored in the preference "LastBoostOpen"; "InBoostMode" says whether a boost runs.
// Both preferences are handed in and out as values, so the rules need no clock and no storage.
#include <cstdint>
#include <optional>
#include <string>

namespace kop::economy {

using Ticks = std::uint64_t;  // 100 ns
inline constexpr Ticks kTicksPerSecond = 10'000'000;

enum class AdvertResult { Finished, Skipped, Failed };

class CoinBoost {
 public:
  CoinBoost(float secondsToWait = 180, float boostDurationSeconds = 120)
      : secondsToWait_(secondsToWait), boostDurationSeconds_(boostDurationSeconds) {}

  // From the two preferences at start-up. A missing or unreadable "LastBoostOpen" counts as never boosted
  // (returns false: the caller logs "1st Time").
  bool restore(const std::optional<std::string>& lastBoostOpen, int inBoostMode);

  // Strictly past the cooldown.
  bool isBoostReady(Ticks now) const { return remainingCooldown(now) < 0; }
  float remainingCooldown(Ticks now) const { return remaining(secondsToWait_, now); }
  float remainingBoost(Ticks now) const { return remaining(boostDurationSeconds_, now); }

  // A finished advert starts a boost; true when it did. Skipped and failed adverts grant nothing.
  bool onAdvertResult(AdvertResult result, Ticks now);
  // Ends a boost whose time is up; true on the call that ended it (the caller stores "InBoostMode" = 0).
  bool expire(Ticks now);

  bool inBoostMode() const { return inBoostMode_; }
  Ticks lastBoostOpen() const { return lastBoostOpen_; }
  // "LastBoostOpen" as stored.
  std::string lastBoostOpenText() const { return std::to_string(lastBoostOpen_); }

 private:
  float remaining(float length, Ticks now) const;

  float secondsToWait_;
  float boostDurationSeconds_;
  Ticks lastBoostOpen_ = 0;
  bool inBoostMode_ = false;
};

// "0:01:35" (hours, minutes and seconds of the cooldown left).
std::string cooldownLabel(float seconds);
// "0h 01m 35s" (the boost time left, after "BOOSTDUR: ").
std::string boostLabel(float seconds);

}  // namespace kop::economy
