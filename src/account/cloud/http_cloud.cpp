/*
 * Turns account, record and receipt calls into HTTP requests and hands each answer to the caller's
 * callback, either as a value or as a CloudError. Sign-in and sign-up share one path that stores
 * the user and both tokens; database, display name and receipt calls go through authorized(),
 * which signs them with the stored access token. Two guards cover answers that arrive late: alive_
 * tells a callback whether the object still exists, and generation_ tells it whether the session
 * it started under is still the current one. A caller whose HttpCloud has been destroyed gets no
 * callback.
 */
#include "account/cloud/http_cloud.h"

#include "account/cloud/cloud_errors.h"
#include "core/url_encode.h"

namespace kop::account {
namespace {

using nlohmann::json;
using platform::CloudNothing;
using platform::CloudResult;
using platform::CloudUser;
using platform::HttpRequest;
using platform::HttpResponse;

constexpr const char* kProofHeader = "X-Kopratu-WebShop-Token";

HttpRequest jsonRequest(std::string method, std::string url, const json& body) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers.push_back({"Content-Type", "application/json"});
  // A null body is sent as no content at all, not as the four characters "null"; signOut relies on
  // this.
  r.body = body.is_null() ? std::string() : body.dump();
  return r;
}

template <class T>
CloudResult<T> failed(const HttpResponse& res) {
  return CloudResult<T>(cloudErrorFrom(res));
}

template <class T>
CloudResult<T> succeeded(T value) {
  return CloudResult<T>(std::move(value));
}

// Absent fields become empty strings. The argument must be a JSON object, because value() throws
// on other types.
CloudUser userFrom(const json& j) {
  return CloudUser{j.value("id", std::string()), j.value("email", std::string()),
                   j.value("displayName", std::string())};
}

}  // namespace

HttpCloud::HttpCloud(platform::HttpClient& http, std::string baseUrl) : http_(http), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// Serves both sign-in and refresh answers, so a refresh answer must carry a "user" object too. An
// answer without "refreshToken" empties the stored one, and authorized() then stops renewing the
// session.
bool HttpCloud::takeSession(const json& body) {
  if (!body.is_object() || !body.contains("user") || !body["user"].is_object()) return false;
  user_ = userFrom(body["user"]);
  accessToken_ = body.value("accessToken", std::string());
  refreshToken_ = body.value("refreshToken", std::string());
  return !accessToken_.empty();
}

void HttpCloud::startSession(const std::string& path, const std::string& email, const std::string& password,
                             const std::string& webShopToken, platform::CloudCallback<CloudUser> done) {
  auto req = jsonRequest("POST", baseUrl_ + path, {{"email", email}, {"password", password}});
  if (!webShopToken.empty()) req.headers.push_back({kProofHeader, webShopToken});
  // Raising the number at send time makes the newest attempt win whatever the order of the
  // answers: if attempts 1 and 2 are both in flight, the answer to 1 finds generation_ at 2 and is
  // turned away.
  const unsigned generation = ++generation_;
  std::weak_ptr<int> alive = alive_;
  http_.send(std::move(req), [this, alive, generation, done](const HttpResponse& res) {
    // This test must come before any use of a member, since `this` dangles once the object is
    // destroyed. The weak_ptr is a copy held by the callback, so it can still be read then.
    if (alive.expired()) return;
    if (!res.success()) return done(failed<CloudUser>(res));
    // With exceptions switched off, unreadable text parses to a discarded value, which is not an
    // object and so fails in takeSession.
    auto body = json::parse(res.body, nullptr, false);
    if (generation != generation_) {
      // A newer sign-in or a sign-out came first; this answer no longer counts.
      return done(
          CloudResult<CloudUser>(makeCloudError("superseded", "Another sign-in or a sign-out replaced this one.")));
    }
    if (!takeSession(body)) {
      return done(
          CloudResult<CloudUser>(makeCloudError("bad_answer", "The service sent an answer this client cannot read.")));
    }
    done(succeeded(*user_));
  });
}

void HttpCloud::signIn(const std::string& email, const std::string& password, const std::string& webShopToken,
                       platform::CloudCallback<CloudUser> done) {
  startSession("/auth/signin", email, password, webShopToken, std::move(done));
}

void HttpCloud::createUser(const std::string& email, const std::string& password, const std::string& webShopToken,
                           platform::CloudCallback<CloudUser> done) {
  startSession("/auth/signup", email, password, webShopToken, std::move(done));
}

void HttpCloud::updateDisplayName(const std::string& name, platform::CloudCallback<CloudUser> done) {
  std::weak_ptr<int> alive = alive_;
  authorized(jsonRequest("PUT", baseUrl_ + "/auth/display-name", {{"displayName", name}}),
             [this, alive, done](const HttpResponse& res) {
               if (alive.expired()) return;
               if (!res.success()) return done(failed<CloudUser>(res));
               auto body = json::parse(res.body, nullptr, false);
               auto user = body.is_object() && body.contains("user") ? userFrom(body["user"]) : CloudUser{};
               // The id is compared because another player may have signed in while the request
               // was under way; the cached name changes only for the user the answer is about.
               if (user_ && user_->id == user.id) user_->displayName = user.displayName;
               done(succeeded(user));
             });
}

void HttpCloud::signOut(platform::CloudCallback<CloudNothing> done) {
  // The local session ends at once; the service is told to revoke its tokens.
  HttpRequest req = jsonRequest("POST", baseUrl_ + "/auth/signout", json());
  // The token is copied into the request before the members are cleared below. The request
  // bypasses authorized(), so an expired token is not renewed just to sign out.
  req.headers.push_back({"Authorization", "Bearer " + accessToken_});
  user_.reset();
  accessToken_.clear();
  refreshToken_.clear();
  // Sign-in and refresh answers still in flight now carry an old number and cannot bring the
  // session back.
  ++generation_;
  std::weak_ptr<int> alive = alive_;
  http_.send(std::move(req), [alive, done](const HttpResponse& res) {
    if (alive.expired() || !done) return;
    if (!res.success()) return done(failed<CloudNothing>(res));
    done(succeeded(CloudNothing{}));
  });
}

void HttpCloud::readRecord(const std::string& accountId, platform::CloudCallback<std::optional<json>> done) {
  HttpRequest req;
  req.url = baseUrl_ + "/db/Users/" + urlEncode(accountId);
  std::weak_ptr<int> alive = alive_;
  authorized(std::move(req), [alive, done](const HttpResponse& res) {
    if (alive.expired()) return;
    if (!res.success()) return done(failed<std::optional<json>>(res));
    auto body = json::parse(res.body, nullptr, false);
    // A JSON null is a successful answer meaning no record, and gives an empty optional. An empty
    // or unreadable body parses to a discarded value, which is not null, and ends as "bad_answer"
    // below.
    if (body.is_null()) return done(succeeded(std::optional<json>()));
    if (!body.is_object()) {
      return done(CloudResult<std::optional<json>>(
          makeCloudError("bad_answer", "The service sent a record this client cannot read.")));
    }
    done(succeeded(std::optional<json>(std::move(body))));
  });
}

void HttpCloud::writeKey(const std::string& accountId, const std::string& key, const json& value,
                         platform::CloudCallback<CloudNothing> done) {
  HttpRequest req;
  req.method = "PUT";
  req.url = baseUrl_ + "/db/Users/" + urlEncode(accountId) + "/" + urlEncode(key);
  req.headers.push_back({"Content-Type", "application/json"});
  // Dumped directly, not through jsonRequest, so that a null value is sent as the text "null" and
  // not as an empty body.
  req.body = value.dump();
  std::weak_ptr<int> alive = alive_;
  authorized(std::move(req), [alive, done](const HttpResponse& res) {
    if (alive.expired() || !done) return;
    if (!res.success()) return done(failed<CloudNothing>(res));
    done(succeeded(CloudNothing{}));
  });
}

void HttpCloud::verifyReceipt(const std::string& receipt, platform::CloudCallback<platform::ReceiptCredit> done) {
  std::weak_ptr<int> alive = alive_;
  authorized(jsonRequest("POST", baseUrl_ + "/cloud/receipts", {{"receipt", receipt}}),
             [alive, done](const HttpResponse& res) {
               if (alive.expired() || !done) return;
               if (!res.success()) return done(failed<platform::ReceiptCredit>(res));
               auto body = json::parse(res.body, nullptr, false);
               // A missing "goldbar" falls back to null and is refused here together with strings
               // and fractions, so the get() below always reads an integer.
               if (!body.is_object() || !body.value("goldbar", json()).is_number_integer())
                 return done(CloudResult<platform::ReceiptCredit>(
                     platform::CloudError{platform::CloudErrorKind::Other, "malformed_answer", res.body, 0}));
               // For example, status "already_credited" with goldbar 50 yields true, the product
               // id and 50; any other status text yields false with the same amount.
               done(succeeded(platform::ReceiptCredit{body.value("status", std::string()) == "already_credited",
                                                      body.value("productId", std::string()),
                                                      body["goldbar"].get<std::int32_t>()}));
             });
}

// One POST to the record itself: the service stores every key in one transaction or none of them.
void HttpCloud::writeKeys(const std::string& accountId, const json& values, const json& expected,
                          const std::string& reason, platform::CloudCallback<CloudNothing> done) {
  HttpRequest req;
  req.method = "POST";
  req.url = baseUrl_ + "/db/Users/" + urlEncode(accountId);
  req.headers.push_back({"Content-Type", "application/json"});
  json body{{"values", values}, {"reason", reason}};
  // Without expectations the key is left out entirely, not sent as null or {}.
  if (expected.is_object() && !expected.empty()) body["expected"] = expected;
  req.body = body.dump();
  std::weak_ptr<int> alive = alive_;
  authorized(std::move(req), [alive, done](const HttpResponse& res) {
    if (alive.expired() || !done) return;
    if (!res.success()) return done(failed<CloudNothing>(res));
    done(succeeded(CloudNothing{}));
  });
}

// Example: a request signed with token A gets 401 "token_expired", the refresh stores token B, and
// the request goes out again signed with B. If that fails as well, its answer goes to the caller,
// because mayRefresh is now false.
void HttpCloud::authorized(HttpRequest request, platform::HttpCompletion done, bool mayRefresh) {
  // The signature goes on a copy; the callback keeps the unsigned request, so a resend carries one
  // Authorization header with the new token.
  HttpRequest signedRequest = request;
  signedRequest.headers.push_back({"Authorization", "Bearer " + accessToken_});
  const unsigned generation = generation_;
  std::weak_ptr<int> alive = alive_;
  http_.send(std::move(signedRequest), [this, alive, generation, request, done, mayRefresh](const HttpResponse& res) {
    if (alive.expired()) return;
    const bool expired = res.status == 401 && cloudErrorFrom(res).code == "token_expired";
    // Any other failure, including a 401 with a different code, goes straight to the caller. The
    // generation test keeps a request begun under one session from being repeated under another
    // player's token.
    if (!expired || !mayRefresh || refreshToken_.empty() || generation != generation_) return done(res);
    auto refresh = jsonRequest("POST", baseUrl_ + "/auth/refresh", {{"refreshToken", refreshToken_}});
    http_.send(std::move(refresh), [this, alive, generation, request, done, res](const HttpResponse& answer) {
      if (alive.expired()) return;
      // The session may have changed during the refresh too, so the number is tested before
      // takeSession can overwrite the tokens. When renewal fails the caller receives the original
      // 401, not the refresh answer.
      if (generation != generation_ || !answer.success() || !takeSession(json::parse(answer.body, nullptr, false)))
        return done(res);
      authorized(request, done, false);
    });
  });
}

}  // namespace kop::account
