/*
 * Sends the web shop account calls as HTTP requests and turns each response into a CloudResult.
 * The calls with a JSON body go through post(), and their answers pass through tokenFrom or
 * nothingFrom before the caller's done callback sees them; userInfo builds its own request and
 * reads its own answer. Both ways of sending share the alive_ token, which silences answers that
 * arrive after this object is gone. The social sign-in address is only put together as a string,
 * with no request.
 */
#include "account/cloud/http_webshop_login.h"

#include "account/cloud/cloud_errors.h"
#include "core/url_encode.h"

namespace kop::account {
namespace {

using nlohmann::json;
using platform::CloudNothing;
using platform::CloudResult;
using platform::HttpResponse;
using platform::WebShopToken;

// T appears only in the return type, so callers have to spell it out, as in
// failed<WebShopToken>(res).
template <class T>
CloudResult<T> failed(const HttpResponse& res) {
  return CloudResult<T>(cloudErrorFrom(res));
}

template <class T>
CloudResult<T> succeeded(T value) {
  return CloudResult<T>(std::move(value));
}

// The status is checked before the body, so an error response goes to cloudErrorFrom and is not
// searched for a token. A success without a string access_token becomes "bad_answer".
CloudResult<WebShopToken> tokenFrom(const HttpResponse& res) {
  if (!res.success()) return failed<WebShopToken>(res);
  // With exceptions switched off, malformed JSON yields a discarded value, which is_object() then
  // rejects. The checks below must keep their order: the body may be indexed only once it is known
  // to be an object holding the key.
  auto body = json::parse(res.body, nullptr, false);
  if (!body.is_object() || !body.contains("access_token") || !body["access_token"].is_string()) {
    return CloudResult<WebShopToken>(
        makeCloudError("bad_answer", "The web shop sent an answer this client cannot read."));
  }
  // An answer without expires_in is still accepted and reads as 0.
  return succeeded(WebShopToken{body["access_token"].get<std::string>(), body.value("expires_in", std::int64_t{0})});
}

CloudResult<CloudNothing> nothingFrom(const HttpResponse& res) {
  if (!res.success()) return failed<CloudNothing>(res);
  return succeeded(CloudNothing{});
}

}  // namespace

// The request paths begin with a slash, so trailing ones are cut from the base: "host//" is kept
// as "host" and gives "host/webshop/login".
HttpWebShopLogin::HttpWebShopLogin(platform::HttpClient& http, std::string baseUrl)
    : http_(http), baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

void HttpWebShopLogin::post(const std::string& path, const json& body, platform::HttpCompletion done) {
  platform::HttpRequest req;
  req.method = "POST";
  req.url = baseUrl_ + path;
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = body.dump();
  // The callback holds a weak pointer, so a pending request does not keep the token alive. Once
  // this object is destroyed the pointer has expired and done is not called at all, not even with
  // an error.
  std::weak_ptr<int> alive = alive_;
  http_.send(std::move(req), [alive, done](const HttpResponse& res) {
    if (!alive.expired()) done(res);
  });
}

void HttpWebShopLogin::signIn(const std::string& login, const std::string& password, bool rememberMe,
                              platform::CloudCallback<WebShopToken> done) {
  post("/webshop/login", {{"username", login}, {"password", password}, {"rememberMe", rememberMe}},
       [done](const HttpResponse& res) { done(tokenFrom(res)); });
}

void HttpWebShopLogin::registerUser(const std::string& username, const std::string& password, const std::string& email,
                                    platform::CloudCallback<CloudNothing> done) {
  post("/webshop/register", {{"username", username}, {"password", password}, {"email", email}},
       [done](const HttpResponse& res) { done(nothingFrom(res)); });
}

void HttpWebShopLogin::resetPassword(const std::string& username, platform::CloudCallback<CloudNothing> done) {
  post("/webshop/password-reset", {{"username", username}},
       [done](const HttpResponse& res) { done(nothingFrom(res)); });
}

// Each argument is encoded on its own before joining, to keep a character such as '&' inside the
// state from being read as a separator.
std::string HttpWebShopLogin::socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                                              const std::string& state) const {
  return baseUrl_ + "/webshop/social/" + urlEncode(provider) + "/authorize?redirect_uri=" + urlEncode(redirectUri) +
         "&state=" + urlEncode(state);
}

void HttpWebShopLogin::exchangeCode(const std::string& code, const std::string& redirectUri,
                                    platform::CloudCallback<WebShopToken> done) {
  post("/webshop/token", {{"code", code}, {"redirect_uri", redirectUri}},
       [done](const HttpResponse& res) { done(tokenFrom(res)); });
}

void HttpWebShopLogin::userInfo(const std::string& accessToken,
                                platform::CloudCallback<platform::WebShopUserInfo> done) {
  // post() does not fit here: the token travels in a header, there is no body, and the method
  // stays at the HttpRequest default.
  platform::HttpRequest req;
  req.url = baseUrl_ + "/webshop/userinfo";
  req.headers.push_back({"Authorization", "Bearer " + accessToken});
  std::weak_ptr<int> alive = alive_;
  http_.send(std::move(req), [alive, done](const HttpResponse& res) {
    if (alive.expired()) return;
    if (!res.success()) return done(failed<platform::WebShopUserInfo>(res));
    auto body = json::parse(res.body, nullptr, false);
    // Only a body that is not an object is refused. Absent fields read as empty strings, so a
    // successful result can still lack an email or username.
    if (!body.is_object()) {
      return done(CloudResult<platform::WebShopUserInfo>(
          makeCloudError("bad_answer", "The web shop sent an answer this client cannot read.")));
    }
    done(succeeded(platform::WebShopUserInfo{body.value("email", std::string()), body.value("username", std::string()),
                                             body.value("provider", std::string())}));
  });
}

}  // namespace kop::account
