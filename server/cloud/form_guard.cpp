/*
 * Signs form tokens and checks them again without remembering any. issue() and check() both go
 * through mac(), so a token passes only with the form name, binding and expiry it was made for.
 * The expiry stands readable before the dot, and check() reads it back to recompute the MAC.
 * Changing what mac() feeds, or in which order, makes tokens already handed out Forged.
 */
#include "form_guard.h"

#include <sodium.h>

#include <cassert>
#include <cctype>
#include <charconv>

#include "secrets.h"

namespace kop::cloud {
namespace {

std::string base64url(const unsigned char* bytes, std::size_t size) {
  // The length includes a terminating NUL: 32 bytes need 44, cut to 43 below.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

void feed(crypto_auth_hmacsha256_state& state, std::string_view part) {
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
  // A separator byte that cannot occur in the parts keeps ("ab","c") apart from ("a","bc").
  const unsigned char zero = 0;
  crypto_auth_hmacsha256_update(&state, &zero, 1);
}

}  // namespace

// The clock is kept by reference and must outlive the guard.
FormGuard::FormGuard(std::string secret, const Clock& clock, std::int64_t lifetimeSeconds)
    : secret_(std::move(secret)), clock_(clock), lifetime_(lifetimeSeconds) {
  assert(!secret_.empty() && lifetime_ > 0);
  initSecrets();
}

std::string FormGuard::mac(std::string_view form, std::string_view binding, std::int64_t expiry) const {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret_.data()), secret_.size());
  feed(state, "kopratu-form");
  feed(state, form);
  feed(state, binding);
  feed(state, std::to_string(expiry));
  unsigned char out[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, out);
  return base64url(out, sizeof out);
}

// At time 1000 with a lifetime of 600 the token reads "1600." followed by 43 characters.
std::string FormGuard::issue(std::string_view form, std::string_view binding) const {
  const auto expiry = clock_.nowSeconds() + lifetime_;
  return std::to_string(expiry) + "." + mac(form, binding, expiry);
}

FormCheck FormGuard::check(std::string_view form, std::string_view binding, std::string_view token) const {
  if (token.empty() || binding.empty()) return FormCheck::Missing;
  const auto dot = token.find('.');
  // At most 18 digits are let through, which always fit in 64 bits.
  if (dot == std::string_view::npos || dot == 0 || dot > 18) return FormCheck::Malformed;
  std::int64_t expiry = 0;
  const auto digits = token.substr(0, dot);
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), expiry);
  // Text such as "12x" stops the parse early, and "-5" parses but is not positive.
  if (err != std::errc() || end != digits.data() + digits.size() || expiry <= 0) return FormCheck::Malformed;
  const auto given = token.substr(dot + 1);
  const auto expected = mac(form, binding, expiry);
  // Sizes are compared first because sodium_memcmp reads the full length from both sides; it takes
  // constant time, so timing does not show how much matched.
  if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0)
    return FormCheck::Forged;
  // The expiry is covered by the MAC, so a token cannot be stretched by editing it.
  if (expiry <= clock_.nowSeconds()) return FormCheck::Expired;
  return FormCheck::Valid;
}

std::string FormGuard::newBinding() { return randomToken(); }

bool FormGuard::wellFormedBinding(std::string_view binding) {
  // 43 is the unpadded base64 length of 32 bytes.
  if (binding.size() != 43) return false;
  for (char c : binding)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace kop::cloud
