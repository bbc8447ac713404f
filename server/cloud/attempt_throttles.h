#pragma once
// The throttles in front of one service's password checks: sign-ins per account and per client
// address, sign-ups per client address. Each attempt is counted when it starts.
#include <memory>
#include <optional>
#include <string>

#include "clock.h"
#include "login_throttle.h"
#include "service_result.h"
#include "settings.h"

namespace kop::cloud {

class AttemptThrottles {
 public:
  // `book` null: the counts stay in this process; `service` keeps two services' keys apart in a shared book.
  AttemptThrottles(const CloudSettings& settings, const Clock& clock, std::shared_ptr<ThrottleBook> book = nullptr,
                   const std::string& service = "");

  // nullopt: the sign-in may go ahead (and is counted); else the 429 answer.
  std::optional<ServiceError> beginSignIn(const std::string& account, const std::string& address);
  void signInSucceeded(const std::string& account, const std::string& address);
  // No such account: the guess counts for the address only, so a later account of that name starts afresh.
  void signInFoundNoAccount(const std::string& account) { account_.refund(account); }
  // Nothing was checked (no hashing slot came free): the attempt is taken back.
  void signInNotTried(const std::string& account, const std::string& address);

  // Every sign-up costs a password hash, so each counts against its address whatever its result.
  std::optional<ServiceError> beginSignUp(const std::string& address);
  void signUpNotTried(const std::string& address);

 private:
  LoginThrottle account_, address_, signUps_;
};

}  // namespace kop::cloud
