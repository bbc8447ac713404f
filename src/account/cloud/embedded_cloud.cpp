/*
 * Plays the cloud service and the web shop inside the process. EmbeddedCloudBackend holds the
 * shared users, sessions, records, shop accounts, links and codes; EmbeddedCloud and
 * EmbeddedWebShopLogin work on it at the moment of the call but queue their answers, which reach
 * the callbacks in poll. In a social sign-in authorizeSocial issues a code, exchangeCode swaps it
 * for a shop token, and signIn or createUser takes that token as proof. Shop tokens and cloud
 * sessions are kept apart, so one does not stand in for the other.
 */
#include "account/cloud/embedded_cloud.h"

#include "account/cloud/cloud_errors.h"
#include "account/cloud/email_address.h"
#include "core/url_encode.h"

namespace kop::account {
namespace {

using nlohmann::json;
using platform::CloudError;
using platform::CloudNothing;
using platform::CloudResult;
using platform::CloudUser;

template <class T>
CloudResult<T> ok(T value) {
  return CloudResult<T>(std::move(value));
}

template <class T>
CloudResult<T> fail(CloudError e) {
  return CloudResult<T>(std::move(e));
}

CloudError err(const char* code, const char* message) { return makeCloudError(code, message); }

// The result is fixed when it is queued, so later changes in the backend do not alter the answer.
// Without a callback nothing is queued, but the work already done stands.
template <class T>
void later(std::deque<std::function<void()>>& queue, const platform::CloudCallback<T>& done, CloudResult<T> result) {
  if (done) queue.push_back([done, result = std::move(result)] { done(result); });
}

// The order decides which error is reported: with both texts empty it is "missing_email".
std::optional<CloudError> checkCredentials(const std::string& email, const std::string& password) {
  if (email.empty()) return err("missing_email", "An e-mail address is required.");
  if (!isWellFormedEmail(email)) return err("invalid_email", "The e-mail address is badly formatted.");
  if (password.empty()) return err("missing_password", "A password is required.");
  return std::nullopt;
}

CloudError unreachableError() { return err("network", "The cloud cannot be reached."); }

// The queue is emptied before the callbacks run, so one that makes another call adds its answer to
// the new queue for the next poll and does not disturb this loop.
std::size_t drain(std::deque<std::function<void()>>& queue) {
  std::deque<std::function<void()>> ready;
  ready.swap(queue);
  for (auto& f : ready) f();
  return ready.size();
}

}  // namespace

// --- backend ---------------------------------------------------------------

json& EmbeddedCloudBackend::storedRecord(const std::string& accountId) {
  // Looking up a new account creates a null value, which is turned into an object so that the
  // caller can set keys on it.
  auto& record = records_[accountId];
  if (!record.is_object()) record = json::object();
  return record;
}

// Returns a copy, and nullopt keeps "no record yet" apart from an empty record.
std::optional<json> EmbeddedCloudBackend::record(const std::string& accountId) const {
  auto it = records_.find(accountId);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

std::optional<CloudUser> EmbeddedCloudBackend::userByEmail(const std::string& email) const {
  auto it = users_.find(normalizeEmail(email));
  if (it == users_.end()) return std::nullopt;
  return CloudUser{it->second.id, it->second.email, it->second.displayName};
}

bool EmbeddedCloudBackend::openConfirmLink(const std::string& link) {
  auto it = confirmLinks_.find(link);
  if (it == confirmLinks_.end()) return false;
  // The link's user name is read before the erase, which makes the iterator invalid. A link works
  // once; opening it again returns false.
  shopUsers_[it->second].confirmed = true;
  confirmLinks_.erase(it);
  return true;
}

bool EmbeddedCloudBackend::openResetLink(const std::string& link, const std::string& newPassword) {
  auto it = resetLinks_.find(link);
  // A password that is too short is refused before the link is used up, so the same link can be
  // tried again.
  if (it == resetLinks_.end() || newPassword.size() < 6) return false;
  shopUsers_[it->second].password = newPassword;
  resetLinks_.erase(it);
  return true;
}

std::string EmbeddedCloudBackend::authorizeSocial(const std::string& provider, const std::string& email,
                                                  const std::string& redirectUri, const std::string& state) {
  // An unknown provider or a malformed address gives an empty text, and no code is issued.
  if (socialSuffix(provider).empty() || !isWellFormedEmail(email)) return {};
  auto code = next("code-");
  // The empty first field means that a social identity has no shop user name.
  codes_[code] = Identity{"", normalizeEmail(email), provider};
  // A redirect address that already has a query is continued with "&". The state goes back with
  // the code so that the receiver can match the answer to its request.
  return redirectUri + (redirectUri.find('?') == std::string::npos ? "?" : "&") + "code=" + urlEncode(code) +
         "&state=" + urlEncode(state);
}

std::optional<CloudError> EmbeddedCloudBackend::checkProof(const std::string& email, const std::string& provider,
                                                           const std::string& proof) const {
  auto social = parseSocialAddress(email);
  if (proof.empty()) {
    if (social || !provider.empty())
      return err("social_proof_required", "A social account signs in only with its web shop token.");
    return std::nullopt;
  }
  auto it = shopTokens_.find(proof);
  if (it == shopTokens_.end()) return err("invalid_proof", "The web shop token is not valid.");
  const auto reported = normalizeEmail(it->second.email);
  // Compares with `email` directly, so the caller must pass it normalized, as signIn and
  // createUser do.
  if (it->second.provider.empty() && provider.empty() && reported == email) return std::nullopt;
  if (social && it->second.provider == social->provider && reported == normalizeEmail(social->reportedEmail) &&
      (provider.empty() || provider == social->provider))
    return std::nullopt;
  return err("proof_mismatch", "The web shop token belongs to another account.");
}

// Lets a plain account follow a password changed in the web shop. After openResetLink has set a
// new one there, the stored cloud password no longer matches; a shop token for the same address
// together with the new password replaces it. If a condition fails, the user is left as it was.
// Social accounts are excluded by provider, by address and by token.
bool EmbeddedCloudBackend::adoptWebShopPassword(User& user, const std::string& proof, const std::string& password) {
  if (!user.provider.empty() || parseSocialAddress(user.email) || proof.empty()) return false;
  auto token = shopTokens_.find(proof);
  if (token == shopTokens_.end() || !token->second.provider.empty() ||
      normalizeEmail(token->second.email) != user.email)
    return false;
  auto shop = shopUsers_.find(token->second.username);
  // The token alone is not enough: the typed password must also be the shop account's present one.
  if (shop == shopUsers_.end() || shop->second.password != password) return false;
  user.password = password;
  return true;
}

// --- cloud auth and database ------------------------------------------------

void EmbeddedCloud::signIn(const std::string& rawEmail, const std::string& password, const std::string& webShopToken,
                           platform::CloudCallback<CloudUser> done) {
  // The refusals return before token_ is touched, so a failed sign-in leaves the current session
  // in place.
  if (!backend_.reachable()) return later(queue_, done, fail<CloudUser>(unreachableError()));
  if (auto bad = checkCredentials(rawEmail, password)) return later(queue_, done, fail<CloudUser>(*bad));
  const auto email = normalizeEmail(rawEmail);
  auto it = backend_.users_.find(email);
  if (it == backend_.users_.end())
    return later(queue_, done, fail<CloudUser>(err("user_not_found", "There is no user with this e-mail address.")));
  // Checked before the password, so a social account without a token gets "social_proof_required"
  // even when its password is right.
  if (auto bad = backend_.checkProof(email, it->second.provider, webShopToken))
    return later(queue_, done, fail<CloudUser>(*bad));
  // Adoption is tried only after the stored password failed to match, and on success it updates
  // the stored user in place.
  if (it->second.password != password && !backend_.adoptWebShopPassword(it->second, webShopToken, password))
    return later(queue_, done, fail<CloudUser>(err("wrong_password", "The password is not right.")));
  // A client holds one session, so its previous token is removed from the shared map before a new
  // one is issued.
  backend_.sessions_.erase(token_);
  token_ = backend_.next("access-");
  backend_.sessions_[token_] = email;
  later(queue_, done, ok(CloudUser{it->second.id, it->second.email, it->second.displayName}));
}

void EmbeddedCloud::createUser(const std::string& rawEmail, const std::string& password,
                               const std::string& webShopToken, platform::CloudCallback<CloudUser> done) {
  if (!backend_.reachable()) return later(queue_, done, fail<CloudUser>(unreachableError()));
  if (auto bad = checkCredentials(rawEmail, password)) return later(queue_, done, fail<CloudUser>(*bad));
  if (password.size() < 6)
    return later(queue_, done, fail<CloudUser>(err("weak_password", "The password needs at least 6 characters.")));
  const auto email = normalizeEmail(rawEmail);
  // The provider is empty because no user exists yet; whether the account is social follows from
  // the address suffix.
  if (auto bad = backend_.checkProof(email, "", webShopToken)) return later(queue_, done, fail<CloudUser>(*bad));
  // Comes after the proof, so only a caller who passed that check learns that the address is
  // taken.
  if (backend_.users_.count(email))
    return later(queue_, done, fail<CloudUser>(err("email_in_use", "The e-mail address is already in use.")));
  auto social = parseSocialAddress(email);
  EmbeddedCloudBackend::User user{backend_.next("uid"), email, password, "", social ? social->provider : ""};
  backend_.users_[email] = user;
  backend_.sessions_.erase(token_);
  token_ = backend_.next("access-");
  backend_.sessions_[token_] = email;
  later(queue_, done, ok(CloudUser{user.id, user.email, ""}));
}

void EmbeddedCloud::updateDisplayName(const std::string& name, platform::CloudCallback<CloudUser> done) {
  if (!backend_.reachable()) return later(queue_, done, fail<CloudUser>(unreachableError()));
  auto s = backend_.sessions_.find(token_);
  if (token_.empty() || s == backend_.sessions_.end())
    return later(queue_, done, fail<CloudUser>(err("invalid_token", "Sign in first.")));
  // The limit counts bytes, so a name with non-ASCII letters reaches it with fewer characters.
  if (name.size() > backend_.limits_.maxStringLength)
    return later(queue_, done, fail<CloudUser>(err("too_large", "The display name is too long.")));
  auto& user = backend_.users_[s->second];
  user.displayName = name;
  later(queue_, done, ok(CloudUser{user.id, user.email, user.displayName}));
}

void EmbeddedCloud::signOut(platform::CloudCallback<CloudNothing> done) {
  // There is no reachability check, so signing out succeeds offline too, and a second call simply
  // finds nothing to erase.
  backend_.sessions_.erase(token_);
  token_.clear();
  later(queue_, done, ok(CloudNothing{}));
}

// Goes from token to address to user on each call, so it reflects a display name changed since the
// sign-in.
std::optional<CloudUser> EmbeddedCloud::currentUser() const {
  auto s = backend_.sessions_.find(token_);
  if (token_.empty() || s == backend_.sessions_.end()) return std::nullopt;
  return backend_.userByEmail(s->second);
}

// Returns nullopt when access is allowed. The record methods call it first, so an unreachable
// cloud is reported before a missing session, and that before a foreign account. The comparison
// uses the user's id, not the address.
std::optional<CloudError> EmbeddedCloud::owner(const std::string& accountId) const {
  if (!backend_.reachable()) return unreachableError();
  auto user = currentUser();
  if (!user) return err("invalid_token", "Sign in first.");
  if (user->id != accountId) return err("forbidden", "A profile record can be read and written by its owner only.");
  return std::nullopt;
}

void EmbeddedCloud::readRecord(const std::string& accountId, platform::CloudCallback<std::optional<json>> done) {
  if (auto bad = owner(accountId)) return later(queue_, done, fail<std::optional<json>>(*bad));
  // An owner who has no record yet gets a success holding nullopt, not an error.
  later(queue_, done, ok(backend_.record(accountId)));
}

void EmbeddedCloud::writeKey(const std::string& accountId, const std::string& key, const json& value,
                             platform::CloudCallback<CloudNothing> done) {
  if (auto bad = owner(accountId)) return later(queue_, done, fail<CloudNothing>(*bad));
  if (auto bad = checkProfileValue(key, value, backend_.limits_))
    return later(queue_, done, fail<CloudNothing>(makeCloudError(bad->code, bad->message)));
  auto& record = backend_.records_[accountId];
  // A first write finds the null value just created by the lookup and needs an object to put the
  // key into.
  if (!record.is_object()) record = json::object();
  record[key] = value;
  later(queue_, done, ok(CloudNothing{}));
}

// Every value is checked before any is stored, so a refused change leaves the record as it was.
void EmbeddedCloud::writeKeys(const std::string& accountId, const json& values, const json& expected,
                              const std::string&, platform::CloudCallback<CloudNothing> done) {
  if (auto bad = owner(accountId)) return later(queue_, done, fail<CloudNothing>(*bad));
  // An empty object is refused as well, with the same "wrong_type" code as a value that is not an
  // object.
  if (!values.is_object() || values.empty())
    return later(queue_, done, fail<CloudNothing>(makeCloudError("wrong_type", "Send an object of keys.")));
  for (const auto& [key, value] : values.items())
    if (auto bad = checkProfileValue(key, value, backend_.limits_))
      return later(queue_, done, fail<CloudNothing>(makeCloudError(bad->code, bad->message)));
  auto& record = backend_.records_[accountId];
  if (!record.is_object()) record = json::object();
  // Compared after the values are checked and before any is stored, so a conflict names the
  // changed key and writes none of them. For an account without a record the comparison is made
  // against an empty object.
  if (auto changed = firstChangedKey(record, expected))
    return later(queue_, done,
                 fail<CloudNothing>(makeCloudError("conflict", "'" + *changed + "' changed since it was read.")));
  // Merges into the record: keys that `values` does not name keep what they had.
  for (const auto& [key, value] : values.items()) record[key] = value;
  later(queue_, done, ok(CloudNothing{}));
}

std::size_t EmbeddedCloud::poll() { return drain(queue_); }

// --- web shop login ---------------------------------------------------------

void EmbeddedWebShopLogin::signIn(const std::string& login, const std::string& password, bool,
                                  platform::CloudCallback<platform::WebShopToken> done) {
  using R = platform::WebShopToken;
  if (!backend_.reachable()) return later(queue_, done, fail<R>(unreachableError()));
  const EmbeddedCloudBackend::ShopUser* found = nullptr;
  // The login may be a user name or an e-mail address, in any letter case. The map is keyed by the
  // name as typed at registration, so a direct lookup would miss "ann" for "Ann".
  for (const auto& [name, u] : backend_.shopUsers_)
    if (normalizeEmail(name) == normalizeEmail(login) || u.email == normalizeEmail(login)) found = &u;
  // An unknown login and a wrong password give the same answer, so the caller cannot tell which it
  // was. The unconfirmed state below is reported only after the right password.
  if (!found || found->password != password)
    return later(queue_, done, fail<R>(err("invalid_credentials", "The user name or the password is not right.")));
  if (!found->confirmed)
    return later(queue_, done, fail<R>(err("not_confirmed", "Confirm your e-mail address first.")));
  auto token = backend_.next("shop-");
  // The empty provider marks a plain shop account, which checkProof and adoptWebShopPassword both
  // test for.
  backend_.shopTokens_[token] = {found->username, found->email, ""};
  later(queue_, done, ok(R{token, 3600}));
}

void EmbeddedWebShopLogin::registerUser(const std::string& username, const std::string& password,
                                        const std::string& email, platform::CloudCallback<CloudNothing> done) {
  if (!backend_.reachable()) return later(queue_, done, fail<CloudNothing>(unreachableError()));
  if (username.size() < 3)
    return later(queue_, done, fail<CloudNothing>(err("invalid_username", "User name too short.")));
  if (email.empty())
    return later(queue_, done, fail<CloudNothing>(err("missing_email", "An e-mail address is required.")));
  if (!isWellFormedEmail(email))
    return later(queue_, done, fail<CloudNothing>(err("invalid_email", "The e-mail address is not valid.")));
  if (password.size() < 6)
    return later(queue_, done, fail<CloudNothing>(err("weak_password", "The password needs at least 6 characters.")));
  // Both comparisons ignore letter case, so an existing "Ann" blocks "ann", although the name
  // itself is stored as typed.
  for (const auto& [name, u] : backend_.shopUsers_) {
    if (normalizeEmail(name) == normalizeEmail(username))
      return later(queue_, done, fail<CloudNothing>(err("username_taken", "This user name is taken.")));
    if (u.email == normalizeEmail(email))
      return later(queue_, done, fail<CloudNothing>(err("email_in_use", "An account with this e-mail exists.")));
  }
  // The account starts unconfirmed, and signIn refuses it until openConfirmLink has been called
  // with the link below.
  backend_.shopUsers_[username] = {username, normalizeEmail(email), password, false};
  auto link = "embedded://confirm/" + backend_.next("");
  backend_.confirmLinks_[link] = username;
  // The message only goes into the backend's outbox, where the link can be picked up.
  backend_.outbox_.push_back({normalizeEmail(email), "Confirm your Kopratu account", link});
  later(queue_, done, ok(CloudNothing{}));
}

void EmbeddedWebShopLogin::resetPassword(const std::string& username, platform::CloudCallback<CloudNothing> done) {
  if (!backend_.reachable()) return later(queue_, done, fail<CloudNothing>(unreachableError()));
  // Unlike signIn this needs the exact user name: another letter case or the e-mail address gives
  // "user_not_found".
  auto it = backend_.shopUsers_.find(username);
  if (it == backend_.shopUsers_.end())
    return later(queue_, done, fail<CloudNothing>(err("user_not_found", "There is no account with this user name.")));
  auto link = "embedded://reset/" + backend_.next("");
  // The old password stays in force until openResetLink is called with this link.
  backend_.resetLinks_[link] = username;
  backend_.outbox_.push_back({it->second.email, "Reset your Kopratu password", link});
  later(queue_, done, ok(CloudNothing{}));
}

// Only builds the address and changes nothing in the backend. The provider is not checked here;
// authorizeSocial does that when it issues the code.
std::string EmbeddedWebShopLogin::socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                                                  const std::string& state) const {
  return "embedded://social/" + urlEncode(provider) + "?redirect_uri=" + urlEncode(redirectUri) +
         "&state=" + urlEncode(state);
}

void EmbeddedWebShopLogin::exchangeCode(const std::string& code, const std::string&,
                                        platform::CloudCallback<platform::WebShopToken> done) {
  using R = platform::WebShopToken;
  if (!backend_.reachable()) return later(queue_, done, fail<R>(unreachableError()));
  auto it = backend_.codes_.find(code);
  if (it == backend_.codes_.end())
    return later(queue_, done, fail<R>(err("invalid_code", "This authorization code is not valid or was used.")));
  auto token = backend_.next("shop-");
  // The identity is copied before the code is erased, since the erase makes the iterator invalid.
  // Each code therefore yields one token, and a second exchange answers "invalid_code".
  backend_.shopTokens_[token] = it->second;
  backend_.codes_.erase(it);
  later(queue_, done, ok(R{token, 3600}));
}

void EmbeddedWebShopLogin::userInfo(const std::string& accessToken,
                                    platform::CloudCallback<platform::WebShopUserInfo> done) {
  using R = platform::WebShopUserInfo;
  if (!backend_.reachable()) return later(queue_, done, fail<R>(unreachableError()));
  auto it = backend_.shopTokens_.find(accessToken);
  if (it == backend_.shopTokens_.end())
    return later(queue_, done, fail<R>(err("invalid_token", "The web shop token is not valid.")));
  // For a token from a social sign-in the user name is empty, as authorizeSocial left it, and the
  // provider is set. Reading does not use up the token.
  later(queue_, done, ok(R{it->second.email, it->second.username, it->second.provider}));
}

std::size_t EmbeddedWebShopLogin::poll() { return drain(queue_); }

}  // namespace kop::account
