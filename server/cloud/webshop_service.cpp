/*
 * Holds the rules of the web shop's login on top of a WebShopStore. Registration stores an account
 * and mails a confirm link; signIn checks the password and the confirmed flag before it issues an
 * access token. The social path runs from authorizeSocial, which stores a code, to exchangeCode,
 * which trades it for the same kind of token, and userInfo resolves either one. Links, codes and
 * tokens are random strings filed under their tokenDigest, so a lookup digests the presented value
 * first. Expiry is judged here against clock_, not left to the store.
 */
#include "webshop_service.h"

#include <algorithm>
#include <cctype>

#include <spdlog/spdlog.h>

#include "account/cloud/email_address.h"
#include "redirect_uri.h"
#include "secrets.h"
#include "text_util.h"

namespace kop::cloud {
using account::isWellFormedEmail;
using account::normalizeEmail;
using account::parseSocialAddress;
using account::socialSuffix;
namespace {

// Counts bytes, 3 and 32 included. The cast matters because isalnum is undefined for negative char
// values. Leaving out '@' is also what lets signIn tell an e-mail address from a user name.
bool validUsername(const std::string& name) {
  if (name.size() < 3 || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
}

// Shared by the unknown account and the wrong password, so both get the same reply.
ServiceError badCredentials() {
  return failure(401, "invalid_credentials", "The user name or the password is not right.");
}

}  // namespace

// An empty suffix is how socialSuffix reports a provider it does not know.
bool isSocialProvider(const std::string& provider) { return !socialSuffix(provider).empty(); }

// Members are initialized in the order the class declares them, and throttles_ comes before
// store_. That lets it call store->throttleBook() while the parameter still owns the store;
// declaring store_ first would leave a null pointer here. Settings, clock and hasher are kept as
// references and must outlive the service.
WebShopService::WebShopService(std::unique_ptr<WebShopStore> store, const CloudSettings& settings, const Clock& clock,
                               std::string publicBaseUrl, PasswordHasher& hasher)
    : settings_(settings),
      clock_(clock),
      baseUrl_(std::move(publicBaseUrl)),
      hasher_(hasher),
      throttles_(settings, clock, store->throttleBook(), "webshop"),
      store_(std::move(store)) {}

WebShopService::~WebShopService() = default;

// Checks the input from cheap to costly: malformed fields are refused before the throttle is
// asked, and the password is hashed only once the throttle agrees. The link and the mail follow
// the insert, so a refused registration leaves neither behind.
Outcome<Done> WebShopService::registerUser(const std::string& username, const std::string& password,
                                           const std::string& email, const std::string& clientAddress) {
  if (username.empty()) return failure(400, "missing_username", "A user name is required.");
  if (!validUsername(username))
    return failure(400, "invalid_username", "A user name has 3 to 32 letters, digits, dots, hyphens or underscores.");
  if (email.empty()) return failure(400, "missing_email", "An e-mail address is required.");
  if (!isWellFormedEmail(email)) return failure(400, "invalid_email", "The e-mail address is not valid.");
  if (password.empty()) return failure(400, "missing_password", "A password is required.");
  if (password.size() < settings_.minPasswordLength)
    return failure(400, "weak_password",
                   "The password needs at least " + std::to_string(settings_.minPasswordLength) + " characters.");
  if (auto refused = throttles_.beginSignUp(clientAddress)) return *refused;
  const auto hash = hasher_.hash(password);
  if (!hash.ok()) {
    // A hasher error says nothing about the client, so the throttle is told that this attempt did
    // not take place. A taken name or address gets no such call.
    throttles_.signUpNotTried(clientAddress);
    return hash.error();
  }
  const auto address = normalizeEmail(email);
  std::string link;
  // Looked up again when the insert loses a race, so the answer names what was taken.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Example of the race: two requests for "anna" both find nothing, and one insert wins. The
    // other gets false from addAccount, goes round again, and now finds the winner's row to name
    // in its answer.
    if (auto taken = store_->accountByNameOrEmail(username, address)) {
      // The address is blamed only when the name differs; if both match the found row, the answer
      // is username_taken. Both names pass through normalizeEmail so that they are compared in the
      // same form.
      if (normalizeEmail(taken->email) == address && normalizeEmail(taken->username) != normalizeEmail(username))
        return failure(409, "email_in_use", "An account with this e-mail address exists already.");
      return failure(409, "username_taken", "This user name is taken.");
    }
    if (store_->addAccount({username, address, hash.value(), false}, clock_.nowSeconds())) break;
    // Reached when the second insert fails although the second lookup found nothing; without this
    // return the code below would mail a link for an account that was not stored.
    if (attempt == 1) return failure(409, "username_taken", "This user name is taken.");
  }
  link = storeLink("confirm", username);
  sendMail(address, "Confirm your Kopratu account",
           "Hello " + username + ",\n\nopen this link to confirm your account:\n" + link + "\n", link);
  spdlog::info("web shop: account registered, confirmation mail queued");
  return Done{};
}

// Consumes the link, so opening it a second time answers invalid_link even though the account is
// confirmed.
Outcome<Done> WebShopService::confirmAccount(const std::string& linkToken) {
  auto owner = linkOwner("confirm", linkToken, true);
  if (!owner) return failure(400, "invalid_link", "This confirmation link is not valid or has expired.");
  store_->confirm(*owner);
  return Done{};
}

// The throttle is asked before any lookup or hashing, under two keys: the normalized login and the
// client's address. From there every exit either leaves the attempt counted or tells the throttle
// otherwise.
Outcome<WebShopToken> WebShopService::signIn(const std::string& login, const std::string& password, bool rememberMe,
                                             const std::string& clientAddress) {
  if (login.empty()) return failure(400, "missing_username", "A user name is required.");
  if (password.empty()) return failure(400, "missing_password", "A password is required.");
  const auto accountKey = normalizeEmail(login);
  const auto& addressKey = clientAddress;
  if (auto refused = throttles_.beginSignIn(accountKey, addressKey)) return *refused;
  std::string username, email, hash;
  bool confirmed = false;
  // Unambiguous because validUsername admits no '@' in a registered name.
  const bool byEmail = login.find('@') != std::string::npos;
  if (auto found = byEmail ? store_->accountByEmail(normalizeEmail(login)) : store_->accountByName(login)) {
    username = found->username;
    email = found->email;
    hash = found->passwordHash;
    confirmed = found->confirmed;
  }
  // A failure stays counted: the attempt was counted when it began.
  if (hash.empty()) {
    throttles_.signInFoundNoAccount(accountKey);
    return badCredentials();
  }
  auto matches = hasher_.verify(hash, password);
  // An error means the password was never judged, unlike a value of false, so the attempt is
  // reported as not tried instead of being left as a failure.
  if (!matches.ok()) {
    throttles_.signInNotTried(accountKey, addressKey);
    return matches.error();
  }
  if (!matches.value()) return badCredentials();
  throttles_.signInSucceeded(accountKey, addressKey);
  // Comes after the password check, so only a caller who knows the password learns that the
  // account is unconfirmed. The throttle has already recorded a success by then.
  if (!confirmed)
    return failure(403, "not_confirmed", "Confirm your e-mail address first: open the link in the mail we sent.");
  // The empty provider marks a user-name account.
  return issueToken(WebShopIdentity{username, email, ""},
                    rememberMe ? settings_.webShopRememberMeSeconds : settings_.webShopTokenSeconds);
}

Outcome<Done> WebShopService::requestPasswordReset(const std::string& username) {
  if (username.empty()) return failure(400, "missing_username", "A user name is required.");
  std::string email, name;
  if (auto found = store_->accountByName(username)) {
    name = found->username;
    email = found->email;
  }
  if (email.empty()) return failure(404, "user_not_found", "There is no account with this user name.");
  // Uses the name as the account stores it, not as the caller typed it, since the link's owner is
  // later passed to setPassword.
  auto link = storeLink("reset", name);
  sendMail(email, "Reset your Kopratu password",
           "Hello " + name + ",\n\nopen this link to choose a new password:\n" + link + "\n", link);
  return Done{};
}

// Looks without consuming, so the link still works for the resetPassword call that follows.
Outcome<Done> WebShopService::checkResetLink(const std::string& linkToken) {
  if (!linkOwner("reset", linkToken, false))
    return failure(400, "invalid_link", "This reset link is not valid or has expired.");
  return Done{};
}

// Looks at the link, hashes, and only then consumes it. A short password or a hasher error
// therefore leaves the link usable, and a bad link costs no hashing. Of two resets running at once
// with one link, both may pass the first look, but only one gets an owner from the consuming call;
// the other ends with invalid_link.
Outcome<Done> WebShopService::resetPassword(const std::string& linkToken, const std::string& newPassword) {
  if (newPassword.size() < settings_.minPasswordLength)
    return failure(400, "weak_password",
                   "The password needs at least " + std::to_string(settings_.minPasswordLength) + " characters.");
  if (!linkOwner("reset", linkToken, false))
    return failure(400, "invalid_link", "This reset link is not valid or has expired.");
  const auto hash = hasher_.hash(newPassword);
  if (!hash.ok()) return hash.error();
  auto owner = linkOwner("reset", linkToken, true);
  if (!owner) return failure(400, "invalid_link", "This reset link is not valid or has expired.");
  store_->setPassword(*owner, hash.value());  // sessions opened with the old password end with it
  return Done{};
}

// Also called by authorizeSocial, so the provider and the redirect address are checked again at
// the moment a code is issued.
Outcome<Done> WebShopService::checkSocialRequest(const std::string& provider, const std::string& redirectUri) {
  if (!isSocialProvider(provider)) return failure(404, "unknown_provider", "There is no such sign-in provider.");
  if (!isAllowedRedirectUri(redirectUri, settings_.allowedRedirectUris))
    return failure(400, "invalid_redirect_uri", "The redirect address is not allowed.");
  return Done{};
}

Outcome<std::string> WebShopService::authorizeSocial(const std::string& provider, const std::string& email,
                                                     const std::string& redirectUri, const std::string& state) {
  if (auto check = checkSocialRequest(provider, redirectUri); !check.ok()) return check.error();
  if (email.empty()) return failure(400, "missing_email", "An e-mail address is required.");
  if (!isWellFormedEmail(email)) return failure(400, "invalid_email", "The e-mail address is not valid.");
  const auto code = randomToken();
  // The redirect address is stored with the code so that exchangeCode can compare it.
  store_->addCode(tokenDigest(code),
                  {provider, normalizeEmail(email), redirectUri, clock_.nowSeconds() + settings_.socialCodeSeconds});
  std::string location = redirectUri;
  // Keeps a query the redirect URI already has: one ending in "?a=1" continues with "&code=", one
  // without a query with "?code=". Code and state are URL-encoded so that their characters cannot
  // split the query.
  location += redirectUri.find('?') == std::string::npos ? '?' : '&';
  location += "code=" + urlEncode(code) + "&state=" + urlEncode(state);
  return location;
}

Outcome<WebShopToken> WebShopService::exchangeCode(const std::string& code, const std::string& redirectUri) {
  if (code.empty()) return failure(400, "missing_code", "An authorization code is required.");
  // Taking the code and deleting it is one step, so a code opens one session only.
  auto taken = store_->takeCode(tokenDigest(code));
  if (!taken) return failure(400, "invalid_code", "This authorization code is not valid or was used already.");
  // The code is already gone from the store here, so an exchange refused for its expiry or
  // redirect address cannot be repeated. The end is exclusive: a code expiring at 1060 is accepted
  // at 1059 and refused at 1060.
  if (taken->expiresAt <= clock_.nowSeconds())
    return failure(400, "invalid_code", "This authorization code has expired.");
  if (!redirectUri.empty() && redirectUri != taken->redirectUri)
    return failure(400, "invalid_code", "This authorization code was issued for another redirect address.");
  // Social identities carry no user name; the e-mail address and the provider identify them.
  return issueToken(WebShopIdentity{"", taken->email, taken->provider}, settings_.webShopTokenSeconds);
}

Outcome<WebShopIdentity> WebShopService::userInfo(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in to the web shop first.");
  auto found = store_->token(tokenDigest(accessToken));
  if (!found) return failure(401, "invalid_token", "The web shop token is not valid.");
  // Needed although the store drops expired tokens: it does so when a token is added, so an
  // expired one can still be found in between.
  if (found->second <= clock_.nowSeconds()) return failure(401, "token_expired", "The web shop token has expired.");
  return found->first;
}

// Takes the user name only, not the e-mail address as signIn does. A hasher error also gives
// false, so callers cannot tell it from a wrong password.
bool WebShopService::passwordMatches(const std::string& username, const std::string& password) {
  if (username.empty() || password.empty()) return false;
  std::string hash;
  if (auto found = store_->accountByName(username)) hash = found->passwordHash;
  if (hash.empty()) return false;
  auto matches = hasher_.verify(hash, password);
  return matches.ok() && matches.value();
}

std::vector<MailMessage> WebShopService::outbox(std::size_t limit) {
  return store_->latestMails(limit);
}

// Sending means adding a row to the outbox; the link is kept in its own field as well as inside
// the body.
void WebShopService::sendMail(const std::string& recipient, const std::string& subject, const std::string& body,
                              const std::string& link) {
  store_->addMail({0, recipient, subject, body, link, clock_.nowSeconds()});
}

// The kind goes into both the stored row and the path, so "reset" gives a link under
// /webshop/reset that linkOwner finds only when asked for "reset". The link row is filed under the
// digest; the plain token leaves in the returned link.
std::string WebShopService::storeLink(const std::string& kind, const std::string& username) {
  const auto token = randomToken();
  store_->addLink(tokenDigest(token), kind, {username, clock_.nowSeconds() + settings_.mailLinkSeconds});
  return baseUrl_ + "/webshop/" + kind + "?token=" + urlEncode(token);
}

// Gives the user name behind a live link, or nothing when the token is empty, unknown, of another
// kind or expired. With consume the store removes the link before the expiry is looked at, so an
// expired link is used up too.
std::optional<std::string> WebShopService::linkOwner(const std::string& kind, const std::string& linkToken,
                                                     bool consume) {
  if (linkToken.empty()) return std::nullopt;
  auto found = store_->link(tokenDigest(linkToken), kind, consume);
  if (!found || found->expiresAt <= clock_.nowSeconds()) return std::nullopt;
  return found->username;
}

// The store gets the absolute expiry, the client the lifetime in seconds: 3600 issued at 1000 is
// stored as 4600 and returned as 3600. The same clock reading tells the store which old tokens to
// drop.
WebShopToken WebShopService::issueToken(const WebShopIdentity& who, std::int64_t lifetime) {
  const auto token = randomToken();
  const auto now = clock_.nowSeconds();
  store_->addToken(tokenDigest(token), who, now + lifetime, now);
  return WebShopToken{token, lifetime};
}

}  // namespace kop::cloud
