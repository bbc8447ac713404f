#include "auth_service.h"

#include <algorithm>

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "account/cloud/email_address.h"
#include "migrations.h"
#include "secrets.h"
#include "sqlite_db.h"

namespace kop::cloud {
using account::isWellFormedEmail;
using account::normalizeEmail;
using account::parseSocialAddress;
using account::socialSuffix;
namespace {

enum TokenKind : std::int64_t { kAccess = 1, kRefresh = 2 };

// Account ids go into record paths, so they use letters and digits only.
std::string newAccountId() {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  for (int i = 0; i < 28; ++i) id += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return id;
}

}  // namespace

AuthService::AuthService(const std::filesystem::path& dbFile, const CloudSettings& settings, const Clock& clock,
                         PasswordHasher& hasher, WebShopVerifier verifier, WebShopPasswordCheck passwordCheck)
    : settings_(settings),
      clock_(clock),
      verifier_(std::move(verifier)),
      passwordCheck_(std::move(passwordCheck)),
      hasher_(hasher),
      throttles_(settings, clock),
      db_(std::make_unique<SqliteDb>(dbFile)) {
  applySqliteMigrations(*db_, "sqlite-auth");  // migrations/sqlite-auth
}

AuthService::~AuthService() = default;

std::optional<ServiceError> AuthService::checkAddress(const std::string& email, const std::string& password) {
  if (email.empty()) return failure(400, "missing_email", "An e-mail address is required.");
  if (!isWellFormedEmail(email)) return failure(400, "invalid_email", "The e-mail address is badly formatted.");
  if (password.empty()) return failure(400, "missing_password", "A password is required.");
  return std::nullopt;
}

Outcome<std::string> AuthService::checkProof(const std::string& email, const std::string& accountProvider,
                                             const std::string& proof) {
  const auto social = parseSocialAddress(email);
  if (proof.empty()) {
    if (social || !accountProvider.empty())
      return failure(401, "social_proof_required",
                     "A social account signs in only with the web shop token of its provider sign-in.");
    return std::string();
  }
  auto who = verifier_ ? verifier_(proof) : std::nullopt;
  if (!who) return failure(401, "invalid_proof", "The web shop token is not valid or has expired.");
  const auto reported = normalizeEmail(who->email);
  // An e-mail account proven by the web shop account of the same address.
  if (who->provider.empty() && accountProvider.empty() && reported == email) return std::string();
  // A social account: the provider of the suffix reported the address without it.
  if (social && who->provider == social->provider && reported == normalizeEmail(social->reportedEmail) &&
      (accountProvider.empty() || accountProvider == social->provider))
    return social->provider;
  return failure(403, "proof_mismatch", "The web shop token belongs to another account.");
}

Outcome<AuthSession> AuthService::signIn(const std::string& rawEmail, const std::string& password,
                                         const std::string& proof, const std::string& clientAddress) {
  if (auto bad = checkAddress(rawEmail, password)) return *bad;
  const auto email = normalizeEmail(rawEmail);
  const auto accountKey = email;
  const auto addressKey = clientAddress;
  if (auto refused = throttles_.beginSignIn(accountKey, addressKey)) return *refused;

  AuthUser user;
  std::string hash, provider;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(),
                      "SELECT id, email, password_hash, display_name, social_provider FROM users WHERE email = ?1");
    q.bind(1, email);
    if (q.step()) {
      user = {q.text(0), q.text(1), q.text(3)};
      hash = q.text(2);
      provider = q.text(4);
    }
  }
  // Failures below stay counted: the attempt was counted when it began.
  if (user.id.empty()) {
    throttles_.signInFoundNoAccount(accountKey);
    return failure(404, "user_not_found", "There is no user with this e-mail address.");
  }
  auto proven = checkProof(email, provider, proof);
  if (!proven.ok()) return proven.error();
  auto matches = hasher_.verify(hash, password);
  if (!matches.ok()) {
    throttles_.signInNotTried(accountKey, addressKey);
    return matches.error();
  }
  if (!matches.value() && !adoptWebShopPassword(user, provider, proof, password))
    return failure(401, "wrong_password", "The password is not right.");
  throttles_.signInSucceeded(accountKey, addressKey);
  spdlog::info("cloud auth: account {} signed in", user.id);
  return openSession(user, randomToken());
}

bool AuthService::adoptWebShopPassword(const AuthUser& user, const std::string& provider, const std::string& proof,
                                       const std::string& password) {
  // Social accounts share one password that no reset touches; only e-mail accounts follow the web shop.
  if (!provider.empty() || parseSocialAddress(user.email) || proof.empty() || !verifier_ || !passwordCheck_)
    return false;
  auto who = verifier_(proof);
  if (!who || !who->provider.empty() || normalizeEmail(who->email) != user.email) return false;
  if (!passwordCheck_(*who, password)) return false;
  // The password is right; when no slot is free for the new hash, the old one simply stays until next time.
  const auto hash = hasher_.hash(password);
  if (hash.ok()) {
    std::lock_guard lock(mutex_);
    SqliteStatement set(db_->handle(), "UPDATE users SET password_hash = ?1 WHERE id = ?2");
    set.bind(1, hash.value()).bind(2, user.id);
    set.step();
  }
  spdlog::info("cloud auth: account {} takes the password its web shop account has now", user.id);
  return true;
}

Outcome<AuthSession> AuthService::signUp(const std::string& rawEmail, const std::string& password,
                                         const std::string& proof, const std::string& clientAddress) {
  if (auto bad = checkAddress(rawEmail, password)) return *bad;
  if (auto refused = throttles_.beginSignUp(clientAddress)) return *refused;
  if (password.size() < settings_.minPasswordLength)
    return failure(400, "weak_password",
                   "The password needs at least " + std::to_string(settings_.minPasswordLength) + " characters.");
  const auto email = normalizeEmail(rawEmail);
  auto proven = checkProof(email, "", proof);
  if (!proven.ok()) return proven.error();
  {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_->handle(), "SELECT 1 FROM users WHERE email = ?1");
    if (q.bind(1, email).step())
      return failure(409, "email_in_use", "The e-mail address is already in use by another account.");
  }
  const auto hash = hasher_.hash(password);
  if (!hash.ok()) {
    throttles_.signUpNotTried(clientAddress);
    return hash.error();
  }
  AuthUser user{newAccountId(), email, ""};
  {
    std::lock_guard lock(mutex_);
    try {
      SqliteStatement add(db_->handle(),
                          "INSERT INTO users (id, email, password_hash, social_provider, created_at)"
                          " VALUES (?1, ?2, ?3, ?4, ?5)");
      add.bind(1, user.id).bind(2, email).bind(3, hash.value()).bind(4, proven.value()).bind(5, clock_.nowSeconds());
      add.step();
    } catch (const std::exception&) {
      // Two registrations raced for one address; the first one won.
      return failure(409, "email_in_use", "The e-mail address is already in use by another account.");
    }
  }
  spdlog::info("cloud auth: account {} created", user.id);
  return openSession(user, randomToken());
}

Outcome<AuthSession> AuthService::refresh(const std::string& refreshToken) {
  if (refreshToken.empty()) return failure(400, "missing_token", "A refresh token is required.");
  AuthUser user;
  std::string session;
  {
    std::lock_guard lock(mutex_);
    SqliteStatement take(db_->handle(),
                         "DELETE FROM tokens WHERE digest = ?1 AND kind = ?2 RETURNING user_id, session, expires_at");
    take.bind(1, tokenDigest(refreshToken)).bind(2, static_cast<std::int64_t>(kRefresh));
    if (!take.step()) return failure(401, "invalid_token", "The refresh token is not valid.");
    user.id = take.text(0);
    session = take.text(1);
    const auto expires = take.integer(2);
    while (take.step()) {
    }
    if (expires <= clock_.nowSeconds()) {
      SqliteStatement end(db_->handle(), "DELETE FROM tokens WHERE session = ?1");
      end.bind(1, session).step();
      forgetSession(session);
      return failure(401, "token_expired", "The session has expired. Sign in again.");
    }
    // A refresh replaces the whole pair; the previous access token ends here too.
    SqliteStatement old(db_->handle(), "DELETE FROM tokens WHERE session = ?1");
    old.bind(1, session).step();
    forgetSession(session);
    SqliteStatement who(db_->handle(), "SELECT email, display_name FROM users WHERE id = ?1");
    if (!who.bind(1, user.id).step()) return failure(401, "invalid_token", "The account no longer exists.");
    user.email = who.text(0);
    user.displayName = who.text(1);
  }
  return openSession(user, session);
}

Outcome<AuthUser> AuthService::authenticate(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in first.");
  const auto digest = tokenDigest(accessToken);
  const auto now = clock_.nowSeconds();
  std::lock_guard lock(mutex_);
  auto cached = accessCache_.find(digest);
  if (cached == accessCache_.end()) {
    SqliteStatement q(db_->handle(),
                      "SELECT t.expires_at, u.id, u.email, u.display_name, t.session FROM tokens t"
                      " JOIN users u ON u.id = t.user_id WHERE t.digest = ?1 AND t.kind = ?2");
    q.bind(1, digest).bind(2, static_cast<std::int64_t>(kAccess));
    if (!q.step()) return failure(401, "invalid_token", "The access token is not valid. Sign in again.");
    if (accessCache_.size() > 200'000) accessCache_.clear();
    cached =
        accessCache_.emplace(digest, CachedToken{{q.text(1), q.text(2), q.text(3)}, q.text(4), q.integer(0)}).first;
  }
  if (cached->second.expiresAt <= now)
    return failure(401, "token_expired", "The access token has expired. Refresh it or sign in again.");
  return cached->second.user;
}

void AuthService::forgetSession(const std::string& session) {
  std::erase_if(accessCache_, [&](const auto& kv) { return kv.second.session == session; });
}

Outcome<Done> AuthService::signOut(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in first.");
  std::lock_guard lock(mutex_);
  SqliteStatement find(db_->handle(), "SELECT session, user_id FROM tokens WHERE digest = ?1 AND kind = ?2");
  find.bind(1, tokenDigest(accessToken)).bind(2, static_cast<std::int64_t>(kAccess));
  if (!find.step()) return failure(401, "invalid_token", "The access token is not valid.");
  const auto session = find.text(0);
  const auto userId = find.text(1);
  find.reset();
  SqliteStatement end(db_->handle(), "DELETE FROM tokens WHERE session = ?1");
  end.bind(1, session).step();
  forgetSession(session);
  spdlog::info("cloud auth: account {} signed out", userId);
  return Done{};
}

Outcome<AuthUser> AuthService::updateDisplayName(const std::string& accessToken, const std::string& displayName) {
  auto who = authenticate(accessToken);
  if (!who.ok()) return who.error();
  if (displayName.size() > settings_.profileLimits.maxStringLength)
    return failure(400, "too_large", "The display name is too long.");
  std::lock_guard lock(mutex_);
  SqliteStatement q(db_->handle(), "UPDATE users SET display_name = ?1 WHERE id = ?2");
  q.bind(1, displayName).bind(2, who.value().id).step();
  for (auto& [digest, entry] : accessCache_)
    if (entry.user.id == who.value().id) entry.user.displayName = displayName;
  auto user = who.value();
  user.displayName = displayName;
  return user;
}

AuthSession AuthService::openSession(const AuthUser& user, const std::string& session) {
  AuthSession s{user, randomToken(), randomToken(), settings_.accessTokenSeconds, settings_.refreshTokenSeconds};
  std::lock_guard lock(mutex_);
  const auto now = clock_.nowSeconds();
  SqliteStatement purge(db_->handle(), "DELETE FROM tokens WHERE expires_at <= ?1");
  purge.bind(1, now).step();
  SqliteStatement add(db_->handle(),
                      "INSERT INTO tokens (digest, kind, user_id, session, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  add.bind(1, tokenDigest(s.accessToken)).bind(2, static_cast<std::int64_t>(kAccess)).bind(3, user.id);
  add.bind(4, session).bind(5, now + s.accessExpiresIn).step();
  add.reset();
  add.bind(1, tokenDigest(s.refreshToken)).bind(2, static_cast<std::int64_t>(kRefresh)).bind(3, user.id);
  add.bind(4, session).bind(5, now + s.refreshExpiresIn).step();
  return s;
}

}  // namespace kop::cloud
