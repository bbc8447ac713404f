#pragma once
// The web shop's login: accounts with user name, e-mail and password, confirmation and
// reset mails into an outbox, and a stand-in for the three social providers that hands a
// single-use code back to an allowed redirect address.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "attempt_throttles.h"
#include "clock.h"
#include "password_hasher.h"
#include "service_result.h"
#include "settings.h"
#include "webshop_store.h"

namespace kop::cloud {

struct WebShopToken {
  std::string accessToken;
  std::int64_t expiresIn = 0;  // seconds
};

class WebShopService {
 public:
  WebShopService(std::unique_ptr<WebShopStore> store, const CloudSettings& settings, const Clock& clock,
                 std::string publicBaseUrl, PasswordHasher& hasher);
  ~WebShopService();

  Outcome<Done> registerUser(const std::string& username, const std::string& password, const std::string& email,
                             const std::string& clientAddress);
  Outcome<Done> confirmAccount(const std::string& linkToken);
  // `login` is a user name or the account's e-mail address.
  Outcome<WebShopToken> signIn(const std::string& login, const std::string& password, bool rememberMe,
                               const std::string& clientAddress);
  Outcome<Done> requestPasswordReset(const std::string& username);
  Outcome<Done> checkResetLink(const std::string& linkToken);
  Outcome<Done> resetPassword(const std::string& linkToken, const std::string& newPassword);

  Outcome<Done> checkSocialRequest(const std::string& provider, const std::string& redirectUri);
  // Returns the address to send the browser to: the redirect URI with "code" and "state".
  Outcome<std::string> authorizeSocial(const std::string& provider, const std::string& email,
                                       const std::string& redirectUri, const std::string& state);
  Outcome<WebShopToken> exchangeCode(const std::string& code, const std::string& redirectUri);
  Outcome<WebShopIdentity> userInfo(const std::string& accessToken);
  // Whether `password` is the current password of the user-name account `username`.
  bool passwordMatches(const std::string& username, const std::string& password);

  std::vector<MailMessage> outbox(std::size_t limit);

 private:
  void sendMail(const std::string& recipient, const std::string& subject, const std::string& body,
                const std::string& link);
  std::string storeLink(const std::string& kind, const std::string& username);
  std::optional<std::string> linkOwner(const std::string& kind, const std::string& linkToken, bool consume);
  WebShopToken issueToken(const WebShopIdentity& who, std::int64_t lifetime);

  const CloudSettings& settings_;
  const Clock& clock_;
  std::string baseUrl_;
  PasswordHasher& hasher_;
  AttemptThrottles throttles_;
  std::unique_ptr<WebShopStore> store_;
};

// "Facebook", "Google", "Apple" are the providers; anything else is refused.
bool isSocialProvider(const std::string& provider);

}  // namespace kop::cloud
