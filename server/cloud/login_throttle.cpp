#include "login_throttle.h"

#include <algorithm>

namespace kop::cloud {

std::int64_t LoginThrottle::begin(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto now = clock_.nowSeconds();
  if (auto it = entries_.find(key); it != entries_.end() && it->second.blockedUntil > now)
    return it->second.blockedUntil - now;
  if (entries_.size() > 100'000) forgetStale(now);
  auto& e = entries_[key];
  if (e.failures > 0 && now - e.lastFailure > rules_.windowSeconds) e = Entry{};
  ++e.failures;
  e.lastFailure = now;
  block(e, now);
  return 0;
}

void LoginThrottle::block(Entry& e, std::int64_t now) const {
  if (e.failures < rules_.freeAttempts) return;
  const int doublings = std::min(e.failures - rules_.freeAttempts, 30);
  e.blockedUntil = now + std::min(rules_.maxSeconds, rules_.baseSeconds << doublings);
}

void LoginThrottle::refund(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (--it->second.failures <= 0) return void(entries_.erase(it));
  // Lifts the block this attempt caused; a block earlier failures earned stays as it was.
  if (it->second.failures < rules_.freeAttempts) it->second.blockedUntil = 0;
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
