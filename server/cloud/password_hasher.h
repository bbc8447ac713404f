#pragma once
// argon2id costs tens of MiB and about a tenth of a second per hash, so a burst of sign-ups or sign-ins
// must not run them all at once: a few slots are shared by every service of the process, and a request
// that finds none free within a short wait is answered "busy" (503 with Retry-After) instead of queueing.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service_result.h"
#include "settings.h"

namespace kop::cloud {

class PasswordHasher {
 public:
  PasswordHasher(int slots, std::chrono::milliseconds wait, PasswordHashStrength strength);

  Outcome<std::string> hash(std::string_view password);
  // True when the password matches; the error only when no slot came free.
  Outcome<bool> verify(const std::string& hash, std::string_view password);

  struct Counters {
    std::size_t running = 0, peakRunning = 0, refused = 0;
  };
  Counters counters() const;

 private:
  bool acquire();
  void release();
  ServiceError busy() const;

  const int slots_;
  const std::chrono::milliseconds wait_;
  const PasswordHashStrength strength_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  Counters counters_;
};

}  // namespace kop::cloud
