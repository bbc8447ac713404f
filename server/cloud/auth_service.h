#pragma once
// Cloud accounts: e-mail + password users with a display name, short-lived access tokens
// and refresh tokens (stored as digests only), sign-out revoking both, and back-off for
// repeated failed sign-ins. Social accounts need proof from the web shop login.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "attempt_throttles.h"
#include "auth_store.h"
#include "clock.h"
#include "password_hasher.h"
#include "service_result.h"
#include "settings.h"
#include "webshop_service.h"

namespace kop::cloud {

struct AuthSession {
  AuthUser user;
  std::string accessToken;
  std::string refreshToken;
  std::int64_t accessExpiresIn = 0;
  std::int64_t refreshExpiresIn = 0;
};

// Looks up who a web shop access token belongs to; nullopt when it is not valid.
using WebShopVerifier = std::function<std::optional<WebShopIdentity>(const std::string& token)>;
// Whether a password is the current one of that web shop account.
using WebShopPasswordCheck = std::function<bool(const WebShopIdentity& who, const std::string& password)>;

class AuthService {
 public:
  // With `passwordCheck`, an e-mail account whose password the web shop has reset takes the new one at its
  // next sign-in, provided that sign-in brings the web shop token of the same address and that password.
  AuthService(std::unique_ptr<AuthStore> store, const CloudSettings& settings, const Clock& clock,
              PasswordHasher& hasher, WebShopVerifier verifier, WebShopPasswordCheck passwordCheck = {});
  ~AuthService();

  // `proof` is a web shop access token, empty when the client has none.
  Outcome<AuthSession> signIn(const std::string& email, const std::string& password, const std::string& proof,
                              const std::string& clientAddress);
  Outcome<AuthSession> signUp(const std::string& email, const std::string& password, const std::string& proof,
                              const std::string& clientAddress);
  Outcome<AuthSession> refresh(const std::string& refreshToken);
  Outcome<AuthUser> authenticate(const std::string& accessToken);
  Outcome<Done> signOut(const std::string& accessToken);
  Outcome<AuthUser> updateDisplayName(const std::string& accessToken, const std::string& displayName);

 private:
  std::optional<ServiceError> checkAddress(const std::string& email, const std::string& password);
  // Returns the provider the account is proven for ("" for e-mail accounts) or an error.
  Outcome<std::string> checkProof(const std::string& email, const std::string& accountProvider,
                                  const std::string& proof);
  // A wrong password for an e-mail account proven by `proof`: true (and the stored hash replaced) when it
  // is that web shop account's current password.
  bool adoptWebShopPassword(const AuthUser& user, const std::string& provider, const std::string& proof,
                            const std::string& password);
  AuthSession openSession(const AuthUser& user, const std::string& session);
  void forgetSession(const std::string& session);  // call with mutex_ held

  // Access tokens seen recently, by digest, so a profile request does not query SQLite. Only for a store
  // of this process alone: with a shared one, a sign-out elsewhere would go unseen here.
  // Entries go with their session at sign-out and refresh; expiry is checked on use.
  struct CachedToken {
    AuthUser user;
    std::string session;
    std::int64_t expiresAt = 0;
  };
  std::unordered_map<std::string, CachedToken> accessCache_;

  const CloudSettings& settings_;
  const Clock& clock_;
  WebShopVerifier verifier_;
  WebShopPasswordCheck passwordCheck_;
  PasswordHasher& hasher_;
  AttemptThrottles throttles_;
  std::mutex mutex_;  // guards accessCache_
  std::unique_ptr<AuthStore> store_;
};

}  // namespace kop::cloud
