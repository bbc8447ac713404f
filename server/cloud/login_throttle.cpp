#include "login_throttle.h"

#include <algorithm>

namespace kop::cloud {

std::int64_t LoginThrottle::retryAfter(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return std::max<std::int64_t>(0, it->second.blockedUntil - clock_.nowSeconds());
}

void LoginThrottle::recordFailure(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.nowSeconds();
  if (entries_.size() > 100'000) forgetStale(now);
  auto& e = entries_[key];
  if (e.failures > 0 && now - e.lastFailure > rules_.windowSeconds && now >= e.blockedUntil) e = Entry{};
  ++e.failures;
  e.lastFailure = now;
  if (e.failures >= rules_.freeAttempts) {
    const int doublings = std::min(e.failures - rules_.freeAttempts, 30);
    const std::int64_t wait = std::min(rules_.maxSeconds, rules_.baseSeconds << doublings);
    e.blockedUntil = now + wait;
  }
}

void LoginThrottle::recordSuccess(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void LoginThrottle::forgetStale(std::int64_t now) {
  std::erase_if(entries_, [&](const auto& kv) {
    return now - kv.second.lastFailure > rules_.windowSeconds && now >= kv.second.blockedUntil;
  });
}

}  // namespace kop::cloud
