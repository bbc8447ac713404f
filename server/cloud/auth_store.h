#pragma once
// Where cloud accounts and the digests of their tokens live. AuthService holds the rules (passwords,
// proofs, expiry); a store keeps rows. Every method is thread-safe and throws std::runtime_error when the
// database cannot be read or written.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kop::cloud {

class ThrottleBook;

struct AuthUser {
  std::string id;
  std::string email;
  std::string displayName;
};

struct StoredAccount {
  AuthUser user;
  std::string passwordHash;
  std::string socialProvider;  // "" for e-mail accounts
};

struct StoredToken {
  AuthUser user;  // the refresh token's row carries the id only
  std::string session;
  std::int64_t expiresAt = 0;
};

// One session's pair of tokens, by digest (a token itself is never stored).
struct SessionTokens {
  std::string userId;
  std::string session;
  std::string accessDigest;
  std::int64_t accessExpiresAt = 0;
  std::string refreshDigest;
  std::int64_t refreshExpiresAt = 0;
};

class AuthStore {
 public:
  virtual ~AuthStore() = default;
  virtual std::optional<StoredAccount> accountByEmail(const std::string& email) = 0;
  virtual std::optional<AuthUser> accountById(const std::string& id) = 0;
  // false when the e-mail address is taken (also when another process took it a moment before).
  virtual bool addAccount(const StoredAccount& account, std::int64_t createdAt) = 0;
  virtual void setPasswordHash(const std::string& id, const std::string& hash) = 0;
  virtual void setDisplayName(const std::string& id, const std::string& displayName) = 0;
  // Stores the pair and drops tokens expired by `now`.
  virtual void addSession(const SessionTokens& tokens, std::int64_t now) = 0;
  // The access token of this digest with its account, expired or not.
  virtual std::optional<StoredToken> accessToken(const std::string& digest) = 0;
  // Removes the refresh token of this digest and returns it: of two refreshes with one token, in this
  // process or another, exactly one gets it.
  virtual std::optional<StoredToken> takeRefreshToken(const std::string& digest) = 0;
  virtual void endSession(const std::string& session) = 0;
  // true when other processes write the same rows: nothing read may then be kept in memory, since a
  // sign-out elsewhere must end the token here too.
  virtual bool shared() const = 0;
  // Where the sign-in back-off counts: null keeps them in this process.
  virtual std::shared_ptr<ThrottleBook> throttleBook() { return nullptr; }
};

}  // namespace kop::cloud
