/*
 * Counts sign-in and sign-up attempts before any password work and turns a refused one into a 429
 * error that carries the wait. A sign-in must pass two counters, the address first and then the
 * account; a sign-up passes one of its own. The caller begins an attempt and later reports how it
 * ended, which takes back or settles the count. An attempt with no report stays counted.
 */
#include "attempt_throttles.h"

namespace kop::cloud {
namespace {

ThrottleRules rules(const CloudSettings& s, int freeAttempts) {
  return ThrottleRules{freeAttempts, s.throttleBaseSeconds, s.throttleMaxSeconds, s.throttleWindowSeconds};
}

ServiceError throttled(std::int64_t wait, const char* message) {
  auto e = failure(429, "too_many_attempts", message);
  e.retryAfterSeconds = wait;
  return e;
}

constexpr const char* kTooManySignIns = "Too many failed sign-ins. Try again later.";

}  // namespace

// The key prefixes keep the three counters apart in one book: service "auth" gives
// "auth/account/", "auth/address/" and "auth/signup/".
AttemptThrottles::AttemptThrottles(const CloudSettings& settings, const Clock& clock,
                                   std::shared_ptr<ThrottleBook> book, const std::string& service)
    : account_(rules(settings, settings.throttleFreeAttempts), clock, book, service + "/account/"),
      address_(rules(settings, settings.throttleFreeAttemptsPerAddress), clock, book, service + "/address/"),
      signUps_(rules(settings, settings.throttleFreeSignUpsPerAddress), clock, book, service + "/signup/") {}

std::optional<ServiceError> AttemptThrottles::beginSignIn(const std::string& account, const std::string& address) {
  // A wait of zero lets the attempt through; anything else is the wait put into the answer.
  if (auto wait = address_.begin(address)) return throttled(wait, kTooManySignIns);
  if (auto wait = account_.begin(account)) {
    address_.refund(address);  // refused before any check: no guess was made from there
    return throttled(wait, kTooManySignIns);
  }
  return std::nullopt;
}

void AttemptThrottles::signInSucceeded(const std::string& account, const std::string& address) {
  account_.recordSuccess(account);
  // Only this attempt is taken back, so failures against other accounts from the same address
  // still count.
  address_.refund(address);
}

void AttemptThrottles::signInNotTried(const std::string& account, const std::string& address) {
  account_.refund(account);
  address_.refund(address);
}

std::optional<ServiceError> AttemptThrottles::beginSignUp(const std::string& address) {
  if (auto wait = signUps_.begin(address)) return throttled(wait, "Too many new accounts from here. Try again later.");
  return std::nullopt;
}

void AttemptThrottles::signUpNotTried(const std::string& address) { signUps_.refund(address); }

}  // namespace kop::cloud
