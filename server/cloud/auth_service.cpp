/*
 * Applies the account rules between the HTTP routes and the store. Sign-in and sign-up check the
 * input, pass the throttle, check the web shop proof, do the password work and end in openSession,
 * which issues a token pair. Refresh trades a refresh token for a new pair under the same session
 * id, and sign-out ends that session. Access tokens are checked against an in-memory cache when
 * the store belongs to this process alone, otherwise against the store. Whatever ends a session or
 * changes a name must therefore update both the store and the cache.
 */
#include "auth_service.h"

#include <algorithm>

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "account/cloud/email_address.h"
#include "secrets.h"

namespace kop::cloud {
using account::isWellFormedEmail;
using account::normalizeEmail;
using account::parseSocialAddress;
using account::socialSuffix;
namespace {

// Account ids go into record paths, so they use letters and digits only.
std::string newAccountId() {
  // The array size includes the closing NUL, hence the minus one: 62 characters to draw from.
  // randombytes_uniform picks without modulo bias, and 28 draws give about 166 bits.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  for (int i = 0; i < 28; ++i) id += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return id;
}

}  // namespace

// Members are initialized in the order the class declares them, not the order written here.
// throttles_ stands before store_ there, so `store` can still be asked for its book; declaring
// store_ earlier would leave a null pointer to call through.
AuthService::AuthService(std::unique_ptr<AuthStore> store, const CloudSettings& settings, const Clock& clock,
                         PasswordHasher& hasher, WebShopVerifier verifier, WebShopPasswordCheck passwordCheck)
    : settings_(settings),
      clock_(clock),
      verifier_(std::move(verifier)),
      passwordCheck_(std::move(passwordCheck)),
      hasher_(hasher),
      throttles_(settings, clock, store->throttleBook(), "auth"),
      store_(std::move(store)) {}

AuthService::~AuthService() = default;

// Runs before the throttles, so a request that is malformed or lacks a field costs no attempt.
std::optional<ServiceError> AuthService::checkAddress(const std::string& email, const std::string& password) {
  if (email.empty()) return failure(400, "missing_email", "An e-mail address is required.");
  if (!isWellFormedEmail(email)) return failure(400, "invalid_email", "The e-mail address is badly formatted.");
  if (password.empty()) return failure(400, "missing_password", "A password is required.");
  return std::nullopt;
}

// Expects `email` already normalized. Without a proof only a plain e-mail account passes. With
// one, the token must name the same address: directly for an e-mail account, or through the
// matching provider and the address without its suffix for a social one.
Outcome<std::string> AuthService::checkProof(const std::string& email, const std::string& accountProvider,
                                             const std::string& proof) {
  const auto social = parseSocialAddress(email);
  if (proof.empty()) {
    if (social || !accountProvider.empty())
      return failure(401, "social_proof_required",
                     "A social account signs in only with the web shop token of its provider sign-in.");
    return std::string();
  }
  // With no verifier set, a non-empty proof is refused, even for an e-mail account that could sign
  // in without one.
  auto who = verifier_ ? verifier_(proof) : std::nullopt;
  if (!who) return failure(401, "invalid_proof", "The web shop token is not valid or has expired.");
  const auto reported = normalizeEmail(who->email);
  // An e-mail account proven by the web shop account of the same address.
  if (who->provider.empty() && accountProvider.empty() && reported == email) return std::string();
  // A social account: the provider of the suffix reported the address without it.
  if (social && who->provider == social->provider && reported == normalizeEmail(social->reportedEmail) &&
      (accountProvider.empty() || accountProvider == social->provider))
    return social->provider;
  // Reached by a valid token that fits neither case, such as one for a different address or from
  // another provider.
  return failure(403, "proof_mismatch", "The web shop token belongs to another account.");
}

Outcome<AuthSession> AuthService::signIn(const std::string& rawEmail, const std::string& password,
                                         const std::string& proof, const std::string& clientAddress) {
  if (auto bad = checkAddress(rawEmail, password)) return *bad;
  const auto email = normalizeEmail(rawEmail);
  // The normalized address is the key, so spellings that normalize alike share one counter.
  const auto accountKey = email;
  const auto addressKey = clientAddress;
  if (auto refused = throttles_.beginSignIn(accountKey, addressKey)) return *refused;

  AuthUser user;
  std::string hash, provider;
  if (auto found = store_->accountByEmail(email)) {
    user = found->user;
    hash = found->passwordHash;
    provider = found->socialProvider;
  }
  // Failures below stay counted: the attempt was counted when it began.
  if (user.id.empty()) {
    throttles_.signInFoundNoAccount(accountKey);
    return failure(404, "user_not_found", "There is no user with this e-mail address.");
  }
  // The proof comes before the password, so a bad one costs no hash check.
  auto proven = checkProof(email, provider, proof);
  if (!proven.ok()) return proven.error();
  // Two separate answers: a failed outcome means the password could not be checked, while a value
  // of false means it was checked and did not match.
  auto matches = hasher_.verify(hash, password);
  if (!matches.ok()) {
    throttles_.signInNotTried(accountKey, addressKey);
    return matches.error();
  }
  if (!matches.value() && !adoptWebShopPassword(user, provider, proof, password))
    return failure(401, "wrong_password", "The password is not right.");
  throttles_.signInSucceeded(accountKey, addressKey);
  spdlog::info("cloud auth: account {} signed in", user.id);
  // Each sign-in gets a session id of its own, so signing out on one device leaves the others
  // signed in.
  return openSession(user, randomToken());
}

bool AuthService::adoptWebShopPassword(const AuthUser& user, const std::string& provider, const std::string& proof,
                                       const std::string& password) {
  // Social accounts share one password that no reset touches; only e-mail accounts follow the web shop.
  if (!provider.empty() || parseSocialAddress(user.email) || proof.empty() || !verifier_ || !passwordCheck_)
    return false;
  // Asks the verifier again because checkProof hands back only the provider, and the password
  // check needs the whole identity.
  auto who = verifier_(proof);
  if (!who || !who->provider.empty() || normalizeEmail(who->email) != user.email) return false;
  // Comes last, so a password is passed on only for a proven account of the same address.
  if (!passwordCheck_(*who, password)) return false;
  // The password is right; when no slot is free for the new hash, the old one simply stays until next time.
  const auto hash = hasher_.hash(password);
  if (hash.ok()) store_->setPasswordHash(user.id, hash.value());
  spdlog::info("cloud auth: account {} takes the password its web shop account has now", user.id);
  return true;
}

Outcome<AuthSession> AuthService::signUp(const std::string& rawEmail, const std::string& password,
                                         const std::string& proof, const std::string& clientAddress) {
  if (auto bad = checkAddress(rawEmail, password)) return *bad;
  // Counted before the length check, so a too short password also uses up an attempt.
  if (auto refused = throttles_.beginSignUp(clientAddress)) return *refused;
  if (password.size() < settings_.minPasswordLength)
    return failure(400, "weak_password",
                   "The password needs at least " + std::to_string(settings_.minPasswordLength) + " characters.");
  const auto email = normalizeEmail(rawEmail);
  // No account exists yet, hence the empty provider: a social address must bring its proof, a
  // plain one may come without.
  auto proven = checkProof(email, "", proof);
  if (!proven.ok()) return proven.error();
  // Spares the cost of a hash for a known address; addAccount below still has the final say.
  if (store_->accountByEmail(email))
    return failure(409, "email_in_use", "The e-mail address is already in use by another account.");
  const auto hash = hasher_.hash(password);
  if (!hash.ok()) {
    throttles_.signUpNotTried(clientAddress);
    return hash.error();
  }
  AuthUser user{newAccountId(), email, ""};
  // Two registrations may race for one address; the first one wins.
  if (!store_->addAccount({user, hash.value(), proven.value()}, clock_.nowSeconds()))
    return failure(409, "email_in_use", "The e-mail address is already in use by another account.");
  spdlog::info("cloud auth: account {} created", user.id);
  return openSession(user, randomToken());
}

Outcome<AuthSession> AuthService::refresh(const std::string& refreshToken) {
  if (refreshToken.empty()) return failure(400, "missing_token", "A refresh token is required.");
  // Taking the token removes it before anything else is checked, so a second use of it fails even
  // if this refresh goes no further.
  auto taken = store_->takeRefreshToken(tokenDigest(refreshToken));
  if (!taken) return failure(401, "invalid_token", "The refresh token is not valid.");
  const auto session = taken->session;
  // A refresh replaces the whole pair; the previous access token ends here too (and so does an expired session).
  store_->endSession(session);
  {
    std::lock_guard lock(mutex_);
    forgetSession(session);
  }
  if (taken->expiresAt <= clock_.nowSeconds())
    return failure(401, "token_expired", "The session has expired. Sign in again.");
  // The refresh token's row carries only the user id, so the e-mail address and name are loaded
  // here.
  auto user = store_->accountById(taken->user.id);
  if (!user) return failure(401, "invalid_token", "The account no longer exists.");
  return openSession(*user, session);
}

Outcome<AuthUser> AuthService::authenticate(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in first.");
  const auto digest = tokenDigest(accessToken);
  const auto now = clock_.nowSeconds();
  std::optional<StoredToken> token;
  // The lock covers only the map; the store query below runs without it, so a slow read does not
  // hold up other requests.
  if (!store_->shared()) {
    std::lock_guard lock(mutex_);
    if (auto cached = accessCache_.find(digest); cached != accessCache_.end())
      token = StoredToken{cached->second.user, cached->second.session, cached->second.expiresAt};
  }
  if (!token) {
    token = store_->accessToken(digest);
    if (!token) return failure(401, "invalid_token", "The access token is not valid. Sign in again.");
    if (!store_->shared()) {
      std::lock_guard lock(mutex_);
      // A full cache is emptied at once instead of tracking age. This loses nothing but speed, as
      // the next use of a token reads the store again.
      if (accessCache_.size() > 200'000) accessCache_.clear();
      accessCache_.emplace(digest, CachedToken{token->user, token->session, token->expiresAt});
    }
  }
  // Applies to cached and stored tokens alike. The end time itself is already too late: with
  // expiresAt 1000, a request at 999 passes and one at 1000 does not.
  if (token->expiresAt <= now)
    return failure(401, "token_expired", "The access token has expired. Refresh it or sign in again.");
  return token->user;
}

void AuthService::forgetSession(const std::string& session) {
  // The cache is keyed by token digest, so finding a session's entries takes a walk over the whole
  // map.
  std::erase_if(accessCache_, [&](const auto& kv) { return kv.second.session == session; });
}

Outcome<Done> AuthService::signOut(const std::string& accessToken) {
  if (accessToken.empty()) return failure(401, "missing_token", "Sign in first.");
  // Expiry is not checked, so an expired access token can still end its session while the store
  // has its row.
  auto token = store_->accessToken(tokenDigest(accessToken));
  if (!token) return failure(401, "invalid_token", "The access token is not valid.");
  store_->endSession(token->session);
  {
    std::lock_guard lock(mutex_);
    forgetSession(token->session);
  }
  spdlog::info("cloud auth: account {} signed out", token->user.id);
  return Done{};
}

Outcome<AuthUser> AuthService::updateDisplayName(const std::string& accessToken, const std::string& displayName) {
  auto who = authenticate(accessToken);
  if (!who.ok()) return who.error();
  if (displayName.size() > settings_.profileLimits.maxStringLength)
    return failure(400, "too_large", "The display name is too long.");
  store_->setDisplayName(who.value().id, displayName);
  {
    // Cached users are copies, so without this authenticate would go on returning the old name. An
    // account may have several entries, one for each access token seen.
    std::lock_guard lock(mutex_);
    for (auto& [digest, entry] : accessCache_)
      if (entry.user.id == who.value().id) entry.user.displayName = displayName;
  }
  auto user = who.value();
  user.displayName = displayName;
  return user;
}

// The plain tokens leave only in the returned value; the store gets their digests. Lifetimes
// become end times here: at 1000 with a lifetime of 900, the access token ends at 1900.
AuthSession AuthService::openSession(const AuthUser& user, const std::string& session) {
  AuthSession s{user, randomToken(), randomToken(), settings_.accessTokenSeconds, settings_.refreshTokenSeconds};
  const auto now = clock_.nowSeconds();
  store_->addSession({user.id, session, tokenDigest(s.accessToken), now + s.accessExpiresIn,
                      tokenDigest(s.refreshToken), now + s.refreshExpiresIn},
                     now);
  return s;
}

}  // namespace kop::cloud
