#pragma once
// Slows down guessing: after a number of free failures per key (an account or a client
// address), each further failure doubles the wait before the next attempt is heard.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "clock.h"

namespace kop::cloud {

struct ThrottleRules {
  int freeAttempts = 3;
  std::int64_t baseSeconds = 1;
  std::int64_t maxSeconds = 900;
  std::int64_t windowSeconds = 900;  // failures older than this are forgotten
};

class LoginThrottle {
 public:
  LoginThrottle(ThrottleRules rules, const Clock& clock) : rules_(rules), clock_(clock) {}

  // Seconds until the key may try again; 0 when it may try now.
  std::int64_t retryAfter(const std::string& key);
  void recordFailure(const std::string& key);
  void recordSuccess(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastFailure = 0;
    std::int64_t blockedUntil = 0;
  };
  void forgetStale(std::int64_t now);

  ThrottleRules rules_;
  const Clock& clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kop::cloud
