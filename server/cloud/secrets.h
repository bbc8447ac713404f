#pragma once
// Random tokens, their stored form, and password hashes (libsodium).
#include <string>
#include <string_view>

#include "settings.h"

namespace kop::cloud {

// Prepares libsodium; safe to call more than once and from several threads.
void initSecrets();

// 32 random bytes as URL-safe base64 without padding.
std::string randomToken();

// What is stored in place of a token: a keyed-free BLAKE2b-256 digest, hex encoded.
// Tokens are long and random, so a plain digest is enough to make a stolen table useless.
std::string tokenDigest(std::string_view token);

// argon2id hash string (algorithm, limits and salt included).
std::string hashPassword(std::string_view password, PasswordHashStrength strength);
bool verifyPassword(const std::string& hash, std::string_view password);

}  // namespace kop::cloud
