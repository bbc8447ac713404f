/*
 * Wraps libsodium for two kinds of secret. Random tokens get a fast digest that can be looked up,
 * since equal tokens give equal digests; passwords get a slow salted hash that can only be checked
 * with verifyPassword. Call initSecrets before the others.
 */
#include "secrets.h"

#include <stdexcept>

#include <sodium.h>

namespace kop::cloud {

void initSecrets() {
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string randomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // 32 bytes become 43 characters plus the closing zero.
  char out[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

std::string tokenDigest(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  // Two hex digits per byte and the closing zero: 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string hashPassword(std::string_view password, PasswordHashStrength strength) {
  unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  std::size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // The limits are written into the hash string, so changing the strength leaves older hashes
  // verifiable.
  if (strength == PasswordHashStrength::Moderate) {
    ops = crypto_pwhash_OPSLIMIT_MODERATE;
    mem = crypto_pwhash_MEMLIMIT_MODERATE;
  } else if (strength == PasswordHashStrength::Minimum) {
    ops = crypto_pwhash_OPSLIMIT_MIN;
    mem = crypto_pwhash_MEMLIMIT_MIN;
  }
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  // Takes the salt and limits from the hash itself; a malformed hash counts as a mismatch.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kop::cloud
