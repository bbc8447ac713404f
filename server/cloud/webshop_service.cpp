#include "webshop_service.h"

#include <algorithm>
#include <cctype>

#include <spdlog/spdlog.h>

#include "account/cloud/email_address.h"
#include "migrations.h"
#include "redirect_uri.h"
#include "secrets.h"
#include "sqlite_db.h"
#include "text_util.h"

namespace kop::cloud {
using account::isWellFormedEmail;
using account::normalizeEmail;
using account::parseSocialAddress;
using account::socialSuffix;
namespace {

bool validUsername(const std::string& name) {
  if (name.size() < 3 || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
}

ServiceError badCredentials() {
  return failure(401, "invalid_credentials", "The user name or the password is not right.");
}

}  // namespace

bool isSocialProvider(const std::string& provider) { return !socialSuffix(provider).empty(); }

WebShopService::WebShopService(const std::filesystem::path& dbFile, const CloudSettings& settings, const Clock& clock,
                               std::string publicBaseUrl, PasswordHasher& hasher)
    : settings_(settings),
      clock_(clock),
      baseUrl_(std::move(publicBaseUrl)),
      hasher_(hasher),
      throttles_(settings, clock),
      db_(std::make_unique<SqliteDb>(dbFile)) {
  applySqliteMigrations(*db_, "sqlite-webshop");  // migrations/sqlite-webshop
}

WebShopService::~WebShopService() = default;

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
    throttles_.signUpNotTried(clientAddress);
    return hash.error();
  }
  const auto address = normalizeEmail(email);
  std::string link;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement taken(db_->handle(), "SELECT username, email FROM webshop_users WHERE username = ?1 OR email = ?2");
    taken.bind(1, username).bind(2, address);
    if (taken.step()) {
      if (normalizeEmail(taken.text(1)) == address && normalizeEmail(taken.text(0)) != normalizeEmail(username))
        return failure(409, "email_in_use", "An account with this e-mail address exists already.");
      return failure(409, "username_taken", "This user name is taken.");
    }
    SqliteStatement add(
        db_->handle(),
        "INSERT INTO webshop_users (username, email, password_hash, created_at) VALUES (?1, ?2, ?3, ?4)");
    add.bind(1, username).bind(2, address).bind(3, hash.value()).bind(4, clock_.nowSeconds());
    add.step();
  }
  link = storeLink("confirm", username);
  sendMail(address, "Confirm your Kopratu account",
           "Hello " + username + ",\n\nopen this link to confirm your account:\n" + link + "\n", link);
  spdlog::info("web shop: account registered, confirmation mail queued");
  return Done{};
}

Outcome<Done> WebShopService::confirmAccount(const std::string& linkToken) {
  auto owner = linkOwner("confirm", linkToken, true);
  if (!owner) return failure(400, "invalid_link", "This confirmation link is not valid or has expired.");
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE webshop_users SET confirmed = 1 WHERE username = ?1");
  q.bind(1, *owner).step();
  return Done{};
}

Outcome<WebShopToken> WebShopService::signIn(const std::string& login, const std::string& password, bool rememberMe,
                                             const std::string& clientAddress) {
  if (login.empty()) return failure(400, "missing_username", "A user name is required.");
  if (password.empty()) return failure(400, "missing_password", "A password is required.");
  const auto accountKey = normalizeEmail(login);
  const auto& addressKey = clientAddress;
  if (auto refused = throttles_.beginSignIn(accountKey, addressKey)) return *refused;
  std::string username, email, hash;
  bool confirmed = false;
  {
    std::lock_guard lock(mutex_);
    const bool byEmail = login.find('@') != std::string::npos;
    SqliteStatement q(db_->handle(),
                      byEmail
                          ? "SELECT username, email, password_hash, confirmed FROM webshop_users WHERE email = ?1"
                          : "SELECT username, email, password_hash, confirmed FROM webshop_users WHERE username = ?1");
    q.bind(1, byEmail ? normalizeEmail(login) : login);
    if (q.step()) {
      username = q.text(0);
      email = q.text(1);
      hash = q.text(2);
      confirmed = q.integer(3) != 0;
    }
  }
  // A failure stays counted: the attempt was counted when it began.
  if (hash.empty()) {
    throttles_.signInFoundNoAccount(accountKey);
    return badCredentials();
  }
  auto matches = hasher_.verify(hash, password);
  if (!matches.ok()) {
    throttles_.signInNotTried(accountKey, addressKey);
    return matches.error();
  }
  if (!matches.value()) return badCredentials();
  throttles_.signInSucceeded(accountKey, addressKey);
  if (!confirmed)
    return failure(403, "not_confirmed", "Confirm your e-mail address first: open the link in the mail we sent.");
  return issueToken(WebShopIdentity{username, email, ""},
                    rememberMe ? settings_.webShopRememberMeSeconds : settings_.webShopTokenSeconds);
}

Outcome<Done> WebShopService::requestPasswordReset(const std::string& username) {
  if (username.empty()) return failure(400, "missing_username", "A user name is required.");
  std::string email, name;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(), "SELECT username, email FROM webshop_users WHERE username = ?1");
    q.bind(1, username);
    if (q.step()) {
      name = q.text(0);
      email = q.text(1);
    }
  }
  if (email.empty()) return failure(404, "user_not_found", "There is no account with this user name.");
  auto link = storeLink("reset", name);
  sendMail(email, "Reset your Kopratu password",
           "Hello " + name + ",\n\nopen this link to choose a new password:\n" + link + "\n", link);
  return Done{};
}

Outcome<Done> WebShopService::checkResetLink(const std::string& linkToken) {
  if (!linkOwner("reset", linkToken, false))
    return failure(400, "invalid_link", "This reset link is not valid or has expired.");
  return Done{};
}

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
  std::lock_guard lock(mutex_);
  SqliteStatement set(db_->handle(), "UPDATE webshop_users SET password_hash = ?1 WHERE username = ?2");
  set.bind(1, hash.value()).bind(2, *owner).step();
  // Sessions opened with the old password end with it.
  SqliteStatement revoke(db_->handle(), "DELETE FROM webshop_tokens WHERE username = ?1 AND provider = ''");
  revoke.bind(1, *owner).step();
  return Done{};
}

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
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(),
                      "INSERT INTO webshop_codes (digest, provider, email, redirect_uri, expires_at)"
                      " VALUES (?1, ?2, ?3, ?4, ?5)");
    q.bind(1, tokenDigest(code)).bind(2, provider).bind(3, normalizeEmail(email)).bind(4, redirectUri);
    q.bind(5, clock_.nowSeconds() + settings_.socialCodeSeconds).step();
  }
  std::string location = redirectUri;
  location += redirectUri.find('?') == std::string::npos ? '?' : '&';
  location += "code=" + urlEncode(code) + "&state=" + urlEncode(state);
  return location;
}

Outcome<WebShopToken> WebShopService::exchangeCode(const std::string& code, const std::string& redirectUri) {
  if (code.empty()) return failure(400, "missing_code", "An authorization code is required.");
  WebShopIdentity who;
  {
    std::lock_guard lock(mutex_);
    // Taking the code and deleting it is one step, so a code opens one session only.
    SqliteStatement take(
        db_->handle(),
        "DELETE FROM webshop_codes WHERE digest = ?1 RETURNING provider, email, redirect_uri, expires_at");
    take.bind(1, tokenDigest(code));
    if (!take.step()) return failure(400, "invalid_code", "This authorization code is not valid or was used already.");
    who.provider = take.text(0);
    who.email = take.text(1);
    const auto issuedFor = take.text(2);
    const auto expires = take.integer(3);
    while (take.step()) {
    }
    if (expires <= clock_.nowSeconds()) return failure(400, "invalid_code", "This authorization code has expired.");
    if (!redirectUri.empty() && redirectUri != issuedFor)
      return failure(400, "invalid_code", "This authorization code was issued for another redirect address.");
  }
  return issueToken(who, settings_.webShopTokenSeconds);
}

Outcome<WebShopIdentity> WebShopService::userInfo(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in to the web shop first.");
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT username, email, provider, expires_at FROM webshop_tokens WHERE digest = ?1");
  q.bind(1, tokenDigest(accessToken));
  if (!q.step()) return failure(401, "invalid_token", "The web shop token is not valid.");
  if (q.integer(3) <= clock_.nowSeconds()) return failure(401, "token_expired", "The web shop token has expired.");
  return WebShopIdentity{q.text(0), q.text(1), q.text(2)};
}

bool WebShopService::passwordMatches(const std::string& username, const std::string& password) {
  if (username.empty() || password.empty()) return false;
  std::string hash;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(), "SELECT password_hash FROM webshop_users WHERE username = ?1");
    q.bind(1, username);
    if (q.step()) hash = q.text(0);
  }
  if (hash.empty()) return false;
  auto matches = hasher_.verify(hash, password);
  return matches.ok() && matches.value();
}

std::vector<MailMessage> WebShopService::outbox(std::size_t limit) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "SELECT id, recipient, subject, body, link, created_at FROM outbox ORDER BY id DESC LIMIT ?1");
  q.bind(1, static_cast<std::int64_t>(limit));
  std::vector<MailMessage> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
  return out;
}

void WebShopService::sendMail(const std::string& recipient, const std::string& subject, const std::string& body,
                              const std::string& link) {
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO outbox (recipient, subject, body, link, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  q.bind(1, recipient).bind(2, subject).bind(3, body).bind(4, link).bind(5, clock_.nowSeconds()).step();
}

std::string WebShopService::storeLink(const std::string& kind, const std::string& username) {
  const auto token = randomToken();
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    "INSERT INTO webshop_links (digest, kind, username, expires_at) VALUES (?1, ?2, ?3, ?4)");
  q.bind(1, tokenDigest(token)).bind(2, kind).bind(3, username);
  q.bind(4, clock_.nowSeconds() + settings_.mailLinkSeconds).step();
  return baseUrl_ + "/webshop/" + kind + "?token=" + urlEncode(token);
}

std::optional<std::string> WebShopService::linkOwner(const std::string& kind, const std::string& linkToken,
                                                     bool consume) {
  if (linkToken.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(),
                    consume ? "DELETE FROM webshop_links WHERE digest = ?1 AND kind = ?2 RETURNING username, expires_at"
                            : "SELECT username, expires_at FROM webshop_links WHERE digest = ?1 AND kind = ?2");
  q.bind(1, tokenDigest(linkToken)).bind(2, kind);
  if (!q.step()) return std::nullopt;
  auto owner = q.text(0);
  auto expires = q.integer(1);
  while (q.step()) {
  }
  if (expires <= clock_.nowSeconds()) return std::nullopt;
  return owner;
}

WebShopToken WebShopService::issueToken(const WebShopIdentity& who, std::int64_t lifetime) {
  const auto token = randomToken();
  std::lock_guard lock(mutex_);
  const auto now = clock_.nowSeconds();
  SqliteStatement purge(db_->handle(), "DELETE FROM webshop_tokens WHERE expires_at <= ?1");
  purge.bind(1, now).step();
  SqliteStatement q(
      db_->handle(),
      "INSERT INTO webshop_tokens (digest, username, email, provider, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  q.bind(1, tokenDigest(token)).bind(2, who.username).bind(3, who.email).bind(4, who.provider);
  q.bind(5, now + lifetime).step();
  return WebShopToken{token, lifetime};
}

}  // namespace kop::cloud
