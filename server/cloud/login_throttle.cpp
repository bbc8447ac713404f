/*
 * Counts attempts per key as failures before their outcome is known and makes a key wait once it
 * has used up its free ones. begin() counts, then recordSuccess() clears the key or refund() takes
 * one back; each passes a change to the book, which applies it as one step.
 */
#include "login_throttle.h"

#include <algorithm>

namespace kop::cloud {

void MemoryThrottleBook::update(const std::string& key, std::int64_t now, std::int64_t windowSeconds,
                                const std::function<void(ThrottleEntry&)>& change) {
  std::lock_guard lock(mutex_);
  // Swept only above this size, as it scans the whole map under the lock.
  if (entries_.size() > 100'000)
    std::erase_if(entries_, [&](const auto& kv) {
      return now - kv.second.lastFailure > windowSeconds && now >= kv.second.blockedUntil;
    });
  auto it = entries_.try_emplace(key).first;
  // Runs under the lock, so the change must not call back into the book.
  change(it->second);
  if (it->second.failures <= 0) entries_.erase(it);
}

LoginThrottle::LoginThrottle(ThrottleRules rules, const Clock& clock, std::shared_ptr<ThrottleBook> book,
                             std::string prefix)
    : rules_(rules),
      clock_(clock),
      book_(book ? std::move(book) : std::make_shared<MemoryThrottleBook>()),
      prefix_(std::move(prefix)) {}

void LoginThrottle::update(const std::string& key, const std::function<void(ThrottleEntry&)>& change) {
  book_->update(prefix_ + key, clock_.nowSeconds(), rules_.windowSeconds, change);
}

std::int64_t LoginThrottle::begin(const std::string& key) {
  const auto now = clock_.nowSeconds();
  std::int64_t wait = 0;
  update(key, [&](ThrottleEntry& e) {
    if (e.blockedUntil > now) {
      wait = e.blockedUntil - now;
      return;
    }
    if (e.failures > 0 && now - e.lastFailure > rules_.windowSeconds) e = ThrottleEntry{};
    ++e.failures;
    e.lastFailure = now;
    block(e, now);
  });
  return wait;
}

// With the default rules the 3rd failure blocks for 1 second, the 4th for 2 and the 12th for 512;
// the 13th would give 1024 and is capped at 900. Limiting the doublings to 30 bounds the shift.
void LoginThrottle::block(ThrottleEntry& e, std::int64_t now) const {
  if (e.failures < rules_.freeAttempts) return;
  const int doublings = std::min(e.failures - rules_.freeAttempts, 30);
  e.blockedUntil = now + std::min(rules_.maxSeconds, rules_.baseSeconds << doublings);
}

void LoginThrottle::refund(const std::string& key) {
  update(key, [&](ThrottleEntry& e) {
    // At zero or below the book removes the entry, and its block with it.
    if (--e.failures <= 0) return;
    // Lifts the block this attempt caused; a block earlier failures earned stays as it was.
    if (e.failures < rules_.freeAttempts) e.blockedUntil = 0;
  });
}

void LoginThrottle::recordSuccess(const std::string& key) {
  update(key, [](ThrottleEntry& e) { e = ThrottleEntry{}; });
}

}  // namespace kop::cloud
