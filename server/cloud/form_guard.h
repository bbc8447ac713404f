#pragma once
// Tokens that show a form post came from a page this server handed to the same browser. A token is
// "<expiry>.<HMAC-SHA256 of form name, browser binding and expiry>", keyed with the server's form secret;
// the binding is a random value the browser holds in a cookie. A page fetched by another site therefore
// carries a token that is no good with the victim's cookie, and no state is kept on the server.
#include <cstdint>
#include <string>
#include <string_view>

#include "clock.h"

namespace kop::cloud {

enum class FormCheck { Valid, Missing, Malformed, Expired, Forged };

class FormGuard {
 public:
  // `secret` comes from the settings (or is made at start); it must not be empty.
  FormGuard(std::string secret, const Clock& clock, std::int64_t lifetimeSeconds);

  std::string issue(std::string_view form, std::string_view binding) const;
  FormCheck check(std::string_view form, std::string_view binding, std::string_view token) const;

  // A fresh browser binding: 32 random bytes, URL-safe base64.
  static std::string newBinding();
  // Whether `binding` has the shape newBinding() makes (a cookie may hold anything).
  static bool wellFormedBinding(std::string_view binding);

 private:
  std::string mac(std::string_view form, std::string_view binding, std::int64_t expiry) const;

  std::string secret_;
  const Clock& clock_;
  std::int64_t lifetime_;
};

}  // namespace kop::cloud
