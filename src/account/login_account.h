#pragma once
// LoginAccount: the sign-in screen. When the screen comes up it signs in again with the platform stored on
// the device (the saved credential for "Email", the provider page again for a social platform, at once for a
// guest); otherwise it offers the e-mail forms (sign-in, registration, password reset), the three social
// buttons and the guest button. E-mail and social players sign in to the web shop login first; the cloud
// sign-in (LoginManager) follows with the e-mail the web shop reports.
//
// Social sign-in: the provider page is opened with a loopback redirect (redirect_listener.h) whose state the
// answer must carry back; the "code" is exchanged for a web shop token, which is also the proof the cloud
// service asks of a social account. Operations: "LoginAccount.SocialLogin PLATFORM [EMAIL]" (EMAIL: what a
// headless client types into the provider page), "LoginAccount.ResetLogin", "LoginAccount.StartClicked",
// "AuthorizationPage.SignIn", "RegistrationPage.Register", "ResetPasswordPage.ResetPassword",
// "SocialAuthorizationPage.SocialLogin".
#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "platform/cloud.h"
#include "ui/sign_in_platform.h"
#include "ui/text_keys.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class RedirectListener;
class LoginManager;
struct AccountServices;

class LoginAccount : public engine::Component {
 public:
  explicit LoginAccount(client::ClientContext& ctx);
  ~LoginAccount() override;

  std::string_view typeName() const override { return "LoginAccount"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void start() override;
  void update() override;

  // What the screen does when it is shown (also run by start()).
  void OnShown();
  // `fromSocialPage`: started by the social buttons' own page, whose errors only show their message.
  void SocialLogin(const std::string& platform, bool fromSocialPage = false);
  void OnUrlChanged(const std::string& url);
  void OnSuccess(const platform::WebShopToken& token);
  void OnError(const platform::CloudError& error);
  void ResetLogin();
  void DelayCheckingYour();
  void DelayStop();
  void StartClicked();
  void AutomaticEmailSignIn();

  // The three forms.
  void AuthorizationSignIn();
  void RegistrationRegister();
  void ResetPassword();

  std::string currentPlatform;  // platform of the social sign-in in progress

 private:
  void signInByPlatform(ui::SignInPlatform platform);
  void setButtonsUsable(bool on);
  void signOutAfter(const platform::CloudError& error);  // a web shop error ends the sign-in
  void storeToken(const std::string& token);
  // Asks the web shop for the e-mail behind `token` and hands it on; a failed or empty answer is logged and
  // ends the sign-in there.
  void withWebShopEmail(const std::string& token, std::function<void(const std::string& email)> then);
  void notice(const std::string& text);
  void boxNotice(const std::string& title, const std::string& text);
  std::string text(ui::TextKey key) const;
  std::string field(const char* path) const;
  LoginManager* login() const;
  void stopSocial();

  client::ClientContext& ctx_;
  AccountServices& services_;
  std::unique_ptr<RedirectListener> listener_;
  std::string redirectUri_;
  bool socialFromPage_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool registered_ = false;
  // A sign-in had completed before this screen was built (an earlier menu scene of this process). A sign-in
  // made on this screen before its first show ran (a tap in the very first frame) is not made a second time.
  bool signedInBeforeScreen_ = false;
  bool firstShow_ = true;
};

// "fb", "gg", "ap" appended to the reported e-mail: the cloud account of a social player.
std::string socialCloudEmail(const std::string& reportedEmail, const std::string& platform);

}  // namespace kop::account
