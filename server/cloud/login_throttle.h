#pragma once
// Slows down guessing: after a number of free failures per key (an account or a client
// address), each further failure doubles the wait before the next attempt is heard.
// An attempt counts as a failure from the moment it starts, so guesses sent together are
// throttled like guesses sent one after another; one that turns out well is taken back.
// The counts live in a ThrottleBook: this process's memory, or a database that several
// processes share, so that spreading guesses over them gains nothing.
#include <cstdint>
#include <functional>
#include <memory>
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

struct ThrottleEntry {
  int failures = 0;
  std::int64_t lastFailure = 0;
  std::int64_t blockedUntil = 0;
};

class ThrottleBook {
 public:
  virtual ~ThrottleBook() = default;
  // Runs `change` on the entry of `key` (a fresh one when there is none) as one step that no other update
  // of the key interleaves with, and keeps what it left; an entry left without failures is removed.
  // Entries quiet for `windowSeconds` and no longer blocked at `now` may be dropped meanwhile. Throws
  // std::runtime_error when the book cannot be written.
  virtual void update(const std::string& key, std::int64_t now, std::int64_t windowSeconds,
                      const std::function<void(ThrottleEntry&)>& change) = 0;
};

// The entries in this process's memory.
class MemoryThrottleBook final : public ThrottleBook {
 public:
  void update(const std::string& key, std::int64_t now, std::int64_t windowSeconds,
              const std::function<void(ThrottleEntry&)>& change) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, ThrottleEntry> entries_;
};

class LoginThrottle {
 public:
  // `book` null: the counts stay in this object. `prefix` keeps the keys of several throttles apart in a
  // shared book.
  LoginThrottle(ThrottleRules rules, const Clock& clock, std::shared_ptr<ThrottleBook> book = nullptr,
                std::string prefix = "");

  // 0: the attempt may go ahead and is counted as failed until told otherwise; else the
  // seconds until the key may try again (nothing counted).
  std::int64_t begin(const std::string& key);
  // The attempt succeeded: the key starts over (an account that got its password right).
  void recordSuccess(const std::string& key);
  // The attempt succeeded: only its own count is taken back (an address that others share).
  void refund(const std::string& key);

 private:
  void update(const std::string& key, const std::function<void(ThrottleEntry&)>& change);
  void block(ThrottleEntry& e, std::int64_t now) const;

  ThrottleRules rules_;
  const Clock& clock_;
  std::shared_ptr<ThrottleBook> book_;
  std::string prefix_;
};

}  // namespace kop::cloud
