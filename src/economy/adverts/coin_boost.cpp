/*
 * Keeps the boost's start time and running flag, and derives both countdowns from that single
 * start. The caller supplies the time and stores the results; the label functions format the
 * seconds left.
 */
#include "economy/adverts/coin_boost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kop::economy {

bool CoinBoost::restore(const std::optional<std::string>& text, int inBoostMode) {
  lastBoostOpen_ = 0;
  inBoostMode_ = false;
  // The largest 64-bit value has 20 digits, so longer text cannot fit.
  if (!text || text->empty() || text->size() > 20) return false;
  Ticks value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return false;
    const Ticks digit = static_cast<Ticks>(c - '0');
    // Tests before multiplying, so the value cannot wrap: after 1844674407370955161 a 5 still fits
    // and a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  lastBoostOpen_ = value;
  inBoostMode_ = inBoostMode == 1;
  return true;
}

float CoinBoost::remaining(float length, Ticks now) const {
  // A clock set back before the boost's start counts as no time passed, not as ages (unsigned wrap).
  const Ticks ms = now > lastBoostOpen_ ? (now - lastBoostOpen_) / 10'000 : 0;
  // Goes negative once the time is over: 200 s into a length of 180 gives -20.
  return static_cast<float>((static_cast<double>(length) * 1000.0 - static_cast<double>(ms)) / 1000.0);
}

bool CoinBoost::onAdvertResult(AdvertResult result, Ticks now) {
  if (result != AdvertResult::Finished) return false;
  // An advert finished during a boost restarts the time instead of adding to it.
  lastBoostOpen_ = now;
  inBoostMode_ = true;
  return true;
}

bool CoinBoost::expire(Ticks now) {
  // At exactly zero the boost still runs; it ends only below that.
  if (!inBoostMode_ || remainingBoost(now) >= 0) return false;
  inBoostMode_ = false;
  return true;
}

namespace {
struct Hms {
  long long hours, minutes, seconds;
};
Hms split(float secondsLeft) {
  const double s = std::max(0.0, static_cast<double>(secondsLeft));
  const long long whole = static_cast<long long>(s);
  const long long minutesTotal = whole / 60;
  long long seconds = std::llround(s - static_cast<double>(minutesTotal * 60));
  long long minutes = minutesTotal % 60, hours = minutesTotal / 60;
  if (seconds == 60) {  // 59.6 s rounds to a whole minute
    // The carry can reach the hours: 3599.6 s splits into 59 minutes and 60 seconds, then becomes
    // 1:00:00.
    seconds = 0;
    if (++minutes == 60) minutes = 0, ++hours;
  }
  return {hours, minutes, seconds};
}
}  // namespace

std::string cooldownLabel(float secondsLeft) {
  const auto t = split(secondsLeft);
  char out[48];
  std::snprintf(out, sizeof out, "%lld:%02lld:%02lld", t.hours, t.minutes, t.seconds);
  return out;
}

std::string boostLabel(float secondsLeft) {
  const auto t = split(secondsLeft);
  char out[48];
  std::snprintf(out, sizeof out, "%lldh %02lldm %02llds", t.hours, t.minutes, t.seconds);
  return out;
}

}  // namespace kop::economy
