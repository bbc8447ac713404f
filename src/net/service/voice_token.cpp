/*
 * Mints and checks short-lived voice tokens, signed with HMAC-SHA256 through libsodium. mint joins
 * version, claims and expiry with dots and appends the MAC that sign computes over that text.
 * check recomputes the MAC over everything before the last dot, and decodes the claims and
 * compares the expiry once the MAC matches. Both sides need the same secret, and clocks that
 * agree, because the expiry is an absolute time.
 */
#include "net/service/voice_token.h"

#include <sodium.h>

#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kop::net {
namespace {

constexpr const char* kVersion = "v1";

std::string toHex(const std::string& bytes) {
  // sodium_bin2hex also writes a terminating NUL, so the buffer has one extra byte, dropped again
  // below.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  size_t len = 0;
  // Without an end pointer, sodium_hex2bin fails on a character that is not hex instead of
  // stopping there and reporting success.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), nullptr, &len,
                     nullptr) != 0 ||
      len != out.size())
    return std::nullopt;
  return out;
}

std::vector<std::string> splitDots(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    // At the last part dot is npos, and substr cuts the huge length down to what is left. Empty
    // parts are kept: "a..b" gives three.
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

std::optional<long long> parseInt(const std::string& s) {
  // Eighteen digits fit a long long, so strtoll cannot overflow; signs and spaces fail the digit
  // test.
  if (s.empty() || s.size() > 18) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  return std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace

const char* voiceTokenErrorName(VoiceTokenError error) {
  switch (error) {
    case VoiceTokenError::Ok:
      return "ok";
    case VoiceTokenError::Malformed:
      return "malformed token";
    case VoiceTokenError::BadSignature:
      return "bad signature";
    case VoiceTokenError::Expired:
      return "expired token";
  }
  return "unknown";
}

double unixSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string voiceChannelOf(const std::string& appId, const std::string& region, const std::string& roomName) {
  return appId + '/' + region + '/' + roomName;
}

VoiceTokenSigner::VoiceTokenSigner(std::string secret, double lifetimeSeconds, Clock clock)
    : secret_(std::move(secret)), lifetime_(lifetimeSeconds), clock_(clock ? std::move(clock) : Clock(unixSeconds)) {
  // sodium_init returns 1 when the library is already set up, so a negative result alone means
  // failure.
  [[maybe_unused]] int init = sodium_init();
  assert(init >= 0);
  if (secret_.empty()) {
    secret_.resize(crypto_auth_hmacsha256_KEYBYTES);
    randombytes_buf(secret_.data(), secret_.size());
  }
}

std::string VoiceTokenSigner::sign(const std::string& payload) const {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret_.data()), secret_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return toHex(std::string(reinterpret_cast<const char*>(mac), sizeof mac));
}

// v1.<channel hex>.<nickname hex>.<actor>.<expiry, whole seconds>.<mac hex>: every field is hex or digits,
// so the dots cannot be forged into a field.
std::string VoiceTokenSigner::mint(VoiceClaims claims) const {
  // Rounded up so that whole seconds do not shorten the lifetime: 1000.2 + 90 becomes 1091. The
  // expiresAt passed in is ignored.
  const auto expiry = static_cast<long long>(std::ceil(now() + lifetime_));
  std::string payload = std::string(kVersion) + '.' + toHex(claims.channel) + '.' + toHex(claims.nickname) + '.' +
                        std::to_string(claims.actor) + '.' + std::to_string(expiry);
  return payload + '.' + sign(payload);
}

VoiceTokenCheck VoiceTokenSigner::check(const std::string& token) const {
  VoiceTokenCheck result;
  auto parts = splitDots(token);
  // result starts out as Malformed, so a bare return reports that.
  if (parts.size() != 6 || parts[0] != kVersion) return result;
  const std::string payload = token.substr(0, token.rfind('.'));
  const std::string expected = sign(payload);
  // The lengths must match first, as sodium_memcmp reads expected.size() bytes from both; it
  // compares in constant time, so timing does not tell how much of a MAC was right.
  if (parts[5].size() != expected.size() || sodium_memcmp(parts[5].data(), expected.data(), expected.size()) != 0) {
    result.error = VoiceTokenError::BadSignature;
    return result;
  }
  auto channel = fromHex(parts[1]);
  auto nickname = fromHex(parts[2]);
  auto actor = parseInt(parts[3]);
  auto expiry = parseInt(parts[4]);
  // Checked before the narrowing to int32_t below.
  if (!channel || !nickname || !actor || !expiry || *actor <= 0 || *actor > INT32_MAX) return result;
  if (now() >= double(*expiry)) {
    result.error = VoiceTokenError::Expired;
    return result;
  }
  result.error = VoiceTokenError::Ok;
  result.claims = VoiceClaims{*channel, *nickname, int32_t(*actor), double(*expiry)};
  return result;
}

}  // namespace kop::net
