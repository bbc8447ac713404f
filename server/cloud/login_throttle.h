#pragma once
// Slows down guessing: after a number of free failures per key (an account or a client
// address), each further failure doubles the wait before the next attempt is heard.
// An attempt counts as a failure from the moment it starts, so guesses sent together are
// throttled like guesses sent one after another; one that turns out well is taken back.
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

  // 0: the attempt may go ahead and is counted as failed until told otherwise; else the
  // seconds until the key may try again (nothing counted).
  std::int64_t begin(const std::string& key);
  // The attempt succeeded: the key starts over (an account that got its password right).
  void recordSuccess(const std::string& key);
  // The attempt succeeded: only its own count is taken back (an address that others share).
  void refund(const std::string& key);

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastFailure = 0;
    std::int64_t blockedUntil = 0;
  };
  void forgetStale(std::int64_t now);
  void block(Entry& e, std::int64_t now) const;

  ThrottleRules rules_;
  const Clock& clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace kop::cloud
