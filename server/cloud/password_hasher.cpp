/*
 * Password hashing and checking pass through a counted gate that limits how many run at once. Each
 * call takes a slot, does the slow work without holding the mutex, and gives the slot back when it
 * leaves; a call that waits too long gets the busy error instead. The mutex guards the counters,
 * and the running count is itself the gate.
 */
#include "password_hasher.h"

#include <algorithm>
#include <cassert>

#include "secrets.h"

namespace kop::cloud {

PasswordHasher::PasswordHasher(int slots, std::chrono::milliseconds wait, PasswordHashStrength strength)
    : slots_(slots), wait_(wait), strength_(strength) {
  assert(slots > 0);
}

bool PasswordHasher::acquire() {
  std::unique_lock lock(mutex_);
  // The predicate is tested before any waiting and again after each wake-up, so a free slot is
  // taken at once and a spurious wake-up does no harm.
  if (!freed_.wait_for(lock, wait_, [&] { return counters_.running < static_cast<std::size_t>(slots_); })) {
    ++counters_.refused;
    return false;
  }
  ++counters_.running;
  counters_.peakRunning = std::max(counters_.peakRunning, counters_.running);
  return true;
}

void PasswordHasher::release() {
  {
    std::lock_guard lock(mutex_);
    --counters_.running;
  }
  freed_.notify_one();
}

ServiceError PasswordHasher::busy() const {
  auto e = failure(503, "busy", "The service is busy. Try again in a moment.");
  e.retryAfterSeconds = 1;
  return e;
}

Outcome<std::string> PasswordHasher::hash(std::string_view password) {
  if (!acquire()) return busy();
  // Declared only after acquire succeeded, so a refused call returns no slot it never had. The
  // destructor also runs when hashing throws.
  struct Release {
    PasswordHasher& h;
    ~Release() { h.release(); }
  } release{*this};
  return hashPassword(password, strength_);
}

Outcome<bool> PasswordHasher::verify(const std::string& hash, std::string_view password) {
  if (!acquire()) return busy();
  struct Release {
    PasswordHasher& h;
    ~Release() { h.release(); }
  } release{*this};
  return verifyPassword(hash, password);
}

PasswordHasher::Counters PasswordHasher::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

}  // namespace kop::cloud
