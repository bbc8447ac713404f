#pragma once
// The cloud services the game signs in to and keeps its profile in, and the web shop's
// login. Every call returns at once; its callback runs later, from poll(), on the
// caller's thread. Implementations: account/cloud/http_cloud.h (the real service over
// HTTP) and account/cloud/embedded_cloud.h (in memory, same rules, for in-process runs).
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace kop::platform {

// What went wrong, in the kinds callers act on. `code` keeps the service's own code.
enum class CloudErrorKind {
  Network,            // no answer
  InvalidEmail,       // malformed e-mail
  UserNotFound,       // no user with that e-mail
  MissingEmail,       // e-mail missing
  EmailAlreadyInUse,  // e-mail already in use
  WrongPassword,
  MissingPassword,
  WeakPassword,
  TooManyAttempts,      // sign-ins slowed down; retryAfterSeconds says how long
  SocialProofRequired,  // a social account without a valid web shop token
  NotSignedIn,          // no, invalid or expired token
  Forbidden,            // another account's record
  BadValue,             // unknown key, wrong type or oversized value
  InvalidCredentials,   // web shop sign-in refused
  NotConfirmed,         // web shop account not confirmed yet
  InvalidCode,          // social code unknown, used or expired
  Conflict,             // a key no longer holds the value the change was based on
  Other,
};

struct CloudError {
  CloudErrorKind kind = CloudErrorKind::Other;
  std::string code;
  std::string message;
  std::int64_t retryAfterSeconds = 0;
};

// The kind a service error code stands for.
CloudErrorKind cloudErrorKind(std::string_view code);

// Either the value of a call that succeeded or the error of one that failed, never both.
template <class T>
class [[nodiscard]] CloudResult {
 public:
  CloudResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  CloudResult(CloudError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  const T& value() const {
    assert(ok() && "value() of a failed cloud call");
    return std::get<0>(v_);
  }
  T& value() {
    assert(ok() && "value() of a failed cloud call");
    return std::get<0>(v_);
  }
  const CloudError& error() const {
    assert(!ok() && "error() of a cloud call that succeeded");
    return std::get<1>(v_);
  }

 private:
  std::variant<T, CloudError> v_;
};

struct CloudNothing {};

template <class T>
using CloudCallback = std::function<void(const CloudResult<T>&)>;

struct CloudUser {
  std::string id;
  std::string email;
  std::string displayName;
};

// Cloud authentication. The web shop token is the proof a social account needs; pass
// the token of the web shop sign-in that led here (empty when there is none).
class CloudAuth {
 public:
  virtual ~CloudAuth() = default;
  virtual void signIn(const std::string& email, const std::string& password, const std::string& webShopToken,
                      CloudCallback<CloudUser> done) = 0;
  virtual void createUser(const std::string& email, const std::string& password, const std::string& webShopToken,
                          CloudCallback<CloudUser> done) = 0;
  virtual void updateDisplayName(const std::string& name, CloudCallback<CloudUser> done) = 0;
  virtual void signOut(CloudCallback<CloudNothing> done) = 0;
  // The signed-in user, or nullopt.
  virtual std::optional<CloudUser> currentUser() const = 0;
  // The signed-in session's bearer token for the cloud service's other routes (the golden-box claim code);
  // empty without a session or on a cloud that has no such routes.
  virtual std::string sessionToken() const { return {}; }
  virtual std::size_t poll() = 0;
};

// The profile records "Users"/<account id>: read whole, written one key at a time.
class CloudDatabase {
 public:
  virtual ~CloudDatabase() = default;
  // The record as a JSON object, or an empty optional when the account has none.
  virtual void readRecord(const std::string& accountId, CloudCallback<std::optional<nlohmann::json>> done) = 0;
  virtual void writeKey(const std::string& accountId, const std::string& key, const nlohmann::json& value,
                        CloudCallback<CloudNothing> done) = 0;
  // Several keys in one change that lands whole or not at all (a purchase grants and charges together).
  // `values` is an object of key -> value; `reason` is what the change is for, kept by the service's ledger.
  // `expected` (an object of key -> value, null for an absent key, or empty) names the values the change was
  // computed from: when one of those keys holds something else now, nothing lands and the answer is Conflict.
  virtual void writeKeys(const std::string& accountId, const nlohmann::json& values, const nlohmann::json& expected,
                         const std::string& reason, CloudCallback<CloudNothing> done) = 0;
  virtual std::size_t poll() = 0;
};

struct WebShopToken {
  std::string accessToken;
  std::int64_t expiresInSeconds = 0;
};

struct WebShopUserInfo {
  std::string email;
  std::string username;
  std::string provider;  // "Facebook", "Google", "Apple", or empty
};

class WebShopLogin {
 public:
  virtual ~WebShopLogin() = default;
  // `login` is the user name or the account's e-mail address.
  virtual void signIn(const std::string& login, const std::string& password, bool rememberMe,
                      CloudCallback<WebShopToken> done) = 0;
  virtual void registerUser(const std::string& username, const std::string& password, const std::string& email,
                            CloudCallback<CloudNothing> done) = 0;
  virtual void resetPassword(const std::string& username, CloudCallback<CloudNothing> done) = 0;
  // The provider's sign-in page; it ends at `redirectUri` with "code" and "state" added.
  virtual std::string socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                                      const std::string& state) const = 0;
  virtual void exchangeCode(const std::string& code, const std::string& redirectUri,
                            CloudCallback<WebShopToken> done) = 0;
  virtual void userInfo(const std::string& accessToken, CloudCallback<WebShopUserInfo> done) = 0;
  virtual std::size_t poll() = 0;
};

}  // namespace kop::platform
