/*
 * Declares a web shop login that works through a borrowed HTTP client and reports results through
 * done callbacks. The owner drives that client through poll(), and must keep it alive longer than
 * this object.
 */
#pragma once
// WebShopLogin over HTTP against the web shop login of the cloud service.
#include <memory>
#include <string>

#include "platform/cloud.h"
#include "platform/http.h"

namespace kop::account {

class HttpWebShopLogin final : public platform::WebShopLogin {
 public:
  HttpWebShopLogin(platform::HttpClient& http, std::string baseUrl);

  void signIn(const std::string& login, const std::string& password, bool rememberMe,
              platform::CloudCallback<platform::WebShopToken> done) override;
  void registerUser(const std::string& username, const std::string& password, const std::string& email,
                    platform::CloudCallback<platform::CloudNothing> done) override;
  void resetPassword(const std::string& username, platform::CloudCallback<platform::CloudNothing> done) override;
  std::string socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                              const std::string& state) const override;
  void exchangeCode(const std::string& code, const std::string& redirectUri,
                    platform::CloudCallback<platform::WebShopToken> done) override;
  void userInfo(const std::string& accessToken, platform::CloudCallback<platform::WebShopUserInfo> done) override;
  std::size_t poll() override { return http_.poll(); }

 private:
  void post(const std::string& path, const nlohmann::json& body, platform::HttpCompletion done);

  // A reference, not ownership: poll() and each request use it directly.
  platform::HttpClient& http_;
  std::string baseUrl_;
  // The sole strong reference, and its number carries no meaning. Destroying this object expires
  // the weak copies held by pending callbacks, which then skip done.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kop::account
