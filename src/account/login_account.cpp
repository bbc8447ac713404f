/*
 * Turns the player's choice, or the sign-in remembered in the preferences, into a call on
 * LoginManager. E-mail and social sign-ins share a chain of web shop answers: a token is stored,
 * the e-mail behind it is fetched, and that e-mail goes to the cloud sign-in; a guest skips the
 * chain. A social sign-in also spans frames, since update polls the redirect listener until a code
 * arrives. Answers can come after the screen is gone, so each web shop callback tests a weak
 * reference to alive_ before it touches a member. User data and preferences also decide which menu
 * objects OnShown displays.
 */
#include "account/login_account.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_operations.h"
#include "account/account_services.h"
#include "account/cloud/email_address.h"
#include "account/login_manager.h"
#include "account/menu_paths.h"
#include "account/redirect_listener.h"
#include "account/ui_access.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

namespace kop::account {
namespace {

constexpr const char* kAuthUser = "CanvasRoot/SafeAreaUI/P_SignIn/AuthorizationPage/UsernameInput";
constexpr const char* kAuthPassword = "CanvasRoot/SafeAreaUI/P_SignIn/AuthorizationPage/PasswordInputField";
constexpr const char* kRegUser = "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage/UsernameInput";
constexpr const char* kRegEmail = "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage/EmailInputField";
constexpr const char* kRegPassword = "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage/PasswordInputField";
constexpr const char* kResetUser = "CanvasRoot/SafeAreaUI/P_SignIn/ResetPasswordPage/UsernameInput";

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for
// negative values, which bytes above 127 are where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The suffix follows the whole address, domain included, so the same e-mail reported through two
// providers leads to two cloud accounts. Changing this form would send returning social players to
// different accounts.
std::string socialCloudEmail(const std::string& reportedEmail, const std::string& platform) {
  return reportedEmail + socialSuffix(platform);
}

LoginAccount::LoginAccount(client::ClientContext& ctx) : ctx_(ctx), services_(accountServices(ctx)) {}

LoginAccount::~LoginAccount() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

LoginManager* LoginAccount::login() const { return ctx_.controllers().get<LoginManager>(); }
std::string LoginAccount::text(ui::TextKey key) const { return ctx_.text().text(key); }
void LoginAccount::notice(const std::string& t) { net::notifications(ctx_).PopupNotification(t); }
void LoginAccount::boxNotice(const std::string& title, const std::string& t) {
  net::notifications(ctx_).PopupBoxNotification(title, t);
}
// A missing node reads as an empty string, so a form whose page is absent sends empty values
// instead of stopping.
std::string LoginAccount::field(const char* path) const {
  auto* n = uiaccess::node(world(), path);
  return n ? n->inputText() : std::string();
}

void LoginAccount::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "LoginAccount");
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  // Must be read before anything on this screen can sign in; OnShown uses it to tell an earlier
  // sign-in from one made here.
  signedInBeforeScreen_ = userData(ctx_).userHasLogin;
  auto& ops = world().ops();
  const auto h = handle();
  // Builds the handler for both social operations, which differ only in fromPage, the flag that
  // later decides how OnError reacts.
  auto social = [this](bool fromPage) {
    return [this, fromPage](const engine::OpArgs& a) {
      if (a.empty() || a.size() > 2) return engine::Status::failure("expects a platform and an optional e-mail");
      // The e-mail has to reach the browser before SocialLogin opens the page.
      if (a.size() == 2 && services_.browser) services_.browser->setProviderEmail(a[1]);
      SocialLogin(a[0], fromPage);
      // Success means the arguments were accepted. SocialLogin returns nothing and only logs its
      // refusals, and the sign-in itself ends frames later.
      return engine::Status::success();
    };
  };
  ops.add(ops::kLoginAccountSocialLogin, social(false), h);
  ops.add(ops::kSocialAuthorizationPageSocialLogin, social(true), h);
  ops.addSimple(
      ops::kLoginAccountResetLogin, [this] { ResetLogin(); }, h);
  ops.addSimple(
      ops::kLoginAccountStartClicked, [this] { StartClicked(); }, h);
  ops.addSimple(
      ops::kLoginAccountOnShown, [this] { OnShown(); }, h);
  ops.addSimple(
      ops::kAuthorizationPageSignIn, [this] { AuthorizationSignIn(); }, h);
  ops.addSimple(
      ops::kRegistrationPageRegister, [this] { RegistrationRegister(); }, h);
  ops.addSimple(
      ops::kResetPasswordPageResetPassword, [this] { ResetPassword(); }, h);
}

void LoginAccount::start() { OnShown(); }

void LoginAccount::update() {
  if (listener_) {
    // OnUrlChanged may destroy listener_, so nothing after this call uses it.
    if (auto url = listener_->poll()) OnUrlChanged(*url);
  }
  // The title screen's start button is there once a sign-in has completed.
  auto& w = world();
  // Written on every update, so a visibility set for this button elsewhere lasts only until the
  // next one.
  uiaccess::show(w, paths::kStartButton, userData(ctx_).userHasLogin && !uiaccess::shown(w, paths::kLoginGO));
}

void LoginAccount::setButtonsUsable(bool on) {
  for (const char* p : paths::kPlatformButtons) uiaccess::usable(world(), p, on);
}

// A platform that is neither social, Email nor Guest starts nothing. For Guest the call goes
// straight to LoginManager, with no web shop step.
void LoginAccount::signInByPlatform(ui::SignInPlatform platform) {
  if (ui::isSocialPlatform(platform))
    SocialLogin(std::string(ui::signInPlatformText(platform)));
  else if (platform == ui::SignInPlatform::Email)
    AutomaticEmailSignIn();
  else if (platform == ui::SignInPlatform::Guest) {
    if (auto* lm = login()) lm->GuestLogin();
  }
}

void LoginAccount::OnShown() {
  auto& w = world();
  auto& prefs = w.prefs();
  auto& data = userData(ctx_);
  // Counts only together with userHasLogin, tested next. Signed out at awake but signed in by the
  // first show means the sign-in was made here, so it isn't repeated. On later shows this is
  // false, and a completed sign-in is run again if the stored flag says so.
  const bool signedInOnThisScreen = firstShow_ && !signedInBeforeScreen_;
  // Cleared before the early return below, so a show that finds no preferences still counts as the
  // first.
  firstShow_ = false;
  if (data.userHasLogin) {
    if (!signedInOnThisScreen && prefs.getString(ui::prefs::kHasLogin) == ui::prefs::kTrueLower)
      signInByPlatform(ui::parseSignInPlatform(prefs.getString(ui::prefs::kPlatform)));
    uiaccess::hide(w, paths::kBlockOverlay);
    uiaccess::hide(w, paths::kLoginGO);
  } else if (!prefs.hasKey(ui::prefs::kHasLogin) || !prefs.hasKey(ui::prefs::kPlatform)) {
    // With either preference missing there is nothing to replay, and the buttons and menu objects
    // stay as they were.
    return;
  } else if (prefs.getString(ui::prefs::kHasLogin) == ui::prefs::kTrueLower) {
    invoke("DelayCheckingYour", 0.1, [this] { DelayCheckingYour(); });
    // Buttons are disabled before the sign-in starts. In the other order, an answer arriving
    // within the call could enable them and then have that undone.
    setButtonsUsable(false);
    signInByPlatform(ui::parseSignInPlatform(prefs.getString(ui::prefs::kPlatform)));
  } else {
    invoke("DelayStop", 0.1, [this] { DelayStop(); });
    setButtonsUsable(true);
  }
  // Signed out with no sign-in under way, the title screen is where the sign-in buttons are: it shows even
  // after start was pressed once in this run.
  const bool signInDue = data.userHasLogin || prefs.getString(ui::prefs::kHasLogin) == ui::prefs::kTrueLower;
  if (data.startAlreadyClicked && signInDue) {
    uiaccess::hide(w, paths::kStartMenu);
    uiaccess::hide(w, paths::kOrangeBG);
    uiaccess::show(w, paths::kMainMenuGO);
    uiaccess::show(w, paths::kNetworkStats);
  } else {
    uiaccess::show(w, paths::kStartMenu);
    uiaccess::show(w, paths::kOrangeBG);
    uiaccess::hide(w, paths::kNetworkStats);
  }
}

void LoginAccount::DelayCheckingYour() {
  if (auto* bubble = uiaccess::node(world(), paths::kPoliceSaidText)) bubble->text = text(ui::TextKeys::kLOGINCHECK);
}

void LoginAccount::DelayStop() {
  if (auto* bubble = uiaccess::node(world(), paths::kPoliceSaidText))
    bubble->text = "<color=red>" + text(ui::TextKeys::kLOGINSTOP) + "</color>";
}

// Makes the same menu changes as the started branch of OnShown; keep the two in step, or the menu
// will differ between pressing start and showing the screen again.
void LoginAccount::StartClicked() {
  auto& w = world();
  userData(ctx_).StartHasClicked();
  uiaccess::hide(w, paths::kStartMenu);
  uiaccess::hide(w, paths::kOrangeBG);
  uiaccess::show(w, paths::kMainMenuGO);
  uiaccess::show(w, paths::kNetworkStats);
}

void LoginAccount::ResetLogin() {
  if (auto* lm = login()) lm->SignOutAccount();
  // Runs even when no LoginManager is registered, so the buttons become usable either way.
  setButtonsUsable(true);
}

void LoginAccount::storeToken(const std::string& token) { userData(ctx_).webShopToken = token; }

// Callers must have a web shop at hand, as it isn't tested here. The liveness test below also
// covers `then`, which is why the callers' continuations use `this` without a test of their own.
void LoginAccount::withWebShopEmail(const std::string& token, std::function<void(const std::string&)> then) {
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->userInfo(
      token, [this, alive, then = std::move(then)](const platform::CloudResult<platform::WebShopUserInfo>& info) {
        if (alive.expired()) return;
        if (!info.ok()) return ctx_.log().info("Could not get user info");
        if (info.value().email.empty()) return ctx_.log().info("Empty Email");
        then(info.value().email);
      });
}

// --- automatic e-mail sign-in ---------------------------------------------------------------------------------

// The start's check of the remembered sign-in: a sign-in the player makes by hand meanwhile (or a sign-out)
// supersedes it, and its answer, a refusal as much as a success, is dropped.
void LoginAccount::AutomaticEmailSignIn() {
  auto* manager = login();
  if (!services_.webShop || !manager) return;
  // The serial is only read here, while a sign-in by hand begins a new one, so `current` can tell
  // whether this check still counts.
  const int serial = manager->signInSerial();
  auto current = [this, serial] {
    // Looked up again on each call, since the manager may have gone by the time an answer arrives;
    // a missing one counts as superseded.
    auto* m = login();
    if (m && m->signInCurrent(serial)) return true;
    ctx_.log().info("the remembered sign-in's check was superseded by a later sign-in; its answer is dropped");
    return false;
  };
  // With no credential store or nothing saved, the password is empty and the request is still
  // sent.
  const std::string password = services_.credentials ? services_.credentials->load().value_or("") : "";
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->signIn(lower(world().prefs().getString(ui::prefs::kEmail)), password, true,
                            [this, alive, password, current](const platform::CloudResult<platform::WebShopToken>& r) {
                              // Liveness comes first because `current` itself reads members of
                              // this screen.
                              if (alive.expired() || !current()) return;
                              if (!r.ok()) {
                                notice(r.error().message);
                                signOutAfter(r.error());
                                setButtonsUsable(true);
                                return;
                              }
                              // Stored before the test for empty, so an empty answer also replaces
                              // the token held until now.
                              storeToken(r.value().accessToken);
                              if (r.value().accessToken.empty()) return;
                              withWebShopEmail(r.value().accessToken,
                                               [this, password, current](const std::string& email) {
                                                 // Tested a second time because fetching the e-mail
                                                 // is another round trip, during which the player may
                                                 // have signed in by hand.
                                                 if (!current()) return;
                                                 if (auto* lm = login()) lm->SignInCustomEmail(email, password);
                                               });
                            });
}

// --- the three e-mail forms -----------------------------------------------------------------------------------

void LoginAccount::AuthorizationSignIn() {
  if (!services_.webShop) return;
  if (auto* lm = login()) lm->beginSignIn();  // by hand: a check of the remembered sign-in gives way
  notice(text(ui::TextKeys::kPLEASEWAIT));
  // The password the web shop checks is the one the cloud sign-in uses, even if the field changes meanwhile.
  const std::string password = field(kAuthPassword);
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->signIn(field(kAuthUser), password, true,
                            [this, alive, password](const platform::CloudResult<platform::WebShopToken>& r) {
                              if (alive.expired()) return;
                              if (!r.ok()) return notice(text(ui::TextKeys::kLOGINFAILED) + " " + r.error().message);
                              notice(text(ui::TextKeys::kSIGNINREDIRECT));
                              storeToken(r.value().accessToken);
                              if (r.value().accessToken.empty()) return;
                              withWebShopEmail(r.value().accessToken, [this, password](const std::string& email) {
                                if (auto* lm = login()) lm->SignInCustomEmail(email, password);
                                // Cleared only after the cloud sign-in has been asked for. If the
                                // web shop refuses or no e-mail comes back, the typed password
                                // stays for another try; the user name is kept in every case.
                                if (auto* pw = uiaccess::node(world(), kAuthPassword))
                                  pw->setInputTextWithoutNotify("");
                              });
                            });
}

// Creates the web shop account but signs nobody in: no token is requested, and the player is told
// to confirm the e-mail first. It doesn't call beginSignIn, so a running check of the remembered
// sign-in carries on.
void LoginAccount::RegistrationRegister() {
  if (!services_.webShop) return;
  notice(text(ui::TextKeys::kPLEASEWAIT));
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->registerUser(field(kRegUser), field(kRegPassword), field(kRegEmail),
                                  [this, alive](const platform::CloudResult<platform::CloudNothing>& r) {
                                    if (alive.expired()) return;
                                    if (!r.ok())
                                      return notice(text(ui::TextKeys::kREGISTERFAILED) + " " + r.error().message);
                                    boxNotice(text(ui::TextKeys::kSYSTEMTITLE), text(ui::TextKeys::kCONFIRMEMAILFIRST));
                                    // Only a successful registration gets here, and the fields are
                                    // emptied one second later. After a refusal they keep their
                                    // text, so the player can correct it.
                                    invoke("ClearRegistration", 1.0, [this] {
                                      for (const char* p : {kRegUser, kRegEmail, kRegPassword})
                                        if (auto* n = uiaccess::node(world(), p)) n->setInputTextWithoutNotify("");
                                    });
                                  });
}

// Only asks the web shop for the reset. The stored preferences, the saved credential and the
// current sign-in are left untouched, whatever the answer.
void LoginAccount::ResetPassword() {
  if (!services_.webShop) return;
  notice(text(ui::TextKeys::kPLEASEWAIT));
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->resetPassword(field(kResetUser),
                                   [this, alive](const platform::CloudResult<platform::CloudNothing>& r) {
                                     if (alive.expired()) return;
                                     if (!r.ok())
                                       return notice(text(ui::TextKeys::kPASSRESETFAILED) + " " + r.error().message);
                                     boxNotice(text(ui::TextKeys::kSYSTEMTITLE), text(ui::TextKeys::kPASSRESETSENT));
                                   });
}

// --- social sign-in -------------------------------------------------------------------------------------------

void LoginAccount::SocialLogin(const std::string& platform, bool fromSocialPage) {
  // Checked before any state changes, so an unknown platform name leaves a social sign-in already
  // in progress running.
  if (!ui::isSocialPlatform(ui::parseSignInPlatform(platform))) {
    ctx_.log().info("Platform not define");
    return;
  }
  if (!services_.webShop || !services_.browser) {
    ctx_.log().warn("no page to show the {} sign-in in", platform);
    return;
  }
  currentPlatform = platform;
  socialFromPage_ = fromSocialPage;
  // One social sign-in runs at a time: the earlier page and listener are closed before a new
  // listener is made.
  stopSocial();
  const std::string state = randomState();
  listener_ = std::make_unique<RedirectListener>(state);
  // An empty state is treated like a listener that failed, because the answer could not then be
  // matched to this request.
  if (state.empty() || !listener_->listening()) {
    ctx_.log().error("the sign-in redirect could not listen on 127.0.0.1");
    listener_.reset();
    return;
  }
  // Kept for the later exchange, where OAuth expects the same redirect address that was used to
  // request the code.
  redirectUri_ = listener_->redirectUri();
  const auto url = services_.webShop->socialSignInUrl(platform, redirectUri_, state);
  if (!services_.browser->open(url)) {
    ctx_.log().warn("the {} sign-in page could not be opened", platform);
    // Dropping the listener as well ends the polling in update, which would otherwise wait for a
    // page that never opened.
    stopSocial();
  }
}

// Also called when nothing is open, as at the start of a first attempt, so each part is tested for
// presence.
void LoginAccount::stopSocial() {
  if (services_.browser) services_.browser->close();
  if (listener_) listener_->stop();
  listener_.reset();
}

void LoginAccount::OnUrlChanged(const std::string& url) {
  const auto code = queryParameter(url, "code");
  // An address without a code closes nothing: the listener stays and update goes on polling.
  if (code.empty()) return;
  const std::string redirect = redirectUri_;
  // Done before the exchange, so the next update finds no listener and the code is handed in once.
  stopSocial();
  std::weak_ptr<bool> alive = alive_;
  services_.webShop->exchangeCode(code, redirect,
                                  [this, alive](const platform::CloudResult<platform::WebShopToken>& r) {
                                    if (alive.expired()) return;
                                    if (r.ok())
                                      OnSuccess(r.value());
                                    else
                                      OnError(r.error());
                                  });
}

void LoginAccount::OnSuccess(const platform::WebShopToken& token) {
  storeToken(token.accessToken);
  if (currentPlatform.empty()) {
    ctx_.log().info("Current Platform is missing.");
    return;
  }
  // Copied because a new SocialLogin may change currentPlatform while the e-mail is being fetched,
  // and the account suffix must match the provider that answered.
  const std::string platform = currentPlatform;
  withWebShopEmail(token.accessToken, [this, platform](const std::string& email) {
    // This password comes from the deployment settings, not from the player. Without it the
    // sign-in ends here, though the web shop token is already stored.
    if (services_.settings.socialAccountPassword.empty()) {
      ctx_.log().error("socialAccountPassword is not set in the deployment settings; the social sign-in stops");
      return;
    }
    if (auto* lm = login())
      lm->LoginGateway(socialCloudEmail(email, platform), services_.settings.socialAccountPassword, platform);
  });
}

void LoginAccount::OnError(const platform::CloudError& error) {
  notice(error.message);
  // An attempt from the social page leaves the present sign-in state and buttons alone. A replay
  // from OnShown uses the default of false, so its failure goes on to sign out and free the
  // buttons that OnShown disabled.
  if (socialFromPage_) return;
  signOutAfter(error);
  setButtonsUsable(true);
}

void LoginAccount::signOutAfter(const platform::CloudError& error) {
  auto* lm = login();
  if (!lm) return;
  // No answer says nothing about the remembered sign-in: a lost connection must not forget it.
  if (error.kind == platform::CloudErrorKind::Network)
    lm->SignOutKeepingSavedSignIn();
  else
    lm->SignOutAccount();
}

void LoginAccount::describe(nlohmann::json& out) const {
  out["currentPlatform"] = currentPlatform;
  // True from the opening of the listener until the code arrives; already false while the code is
  // being exchanged.
  out["socialSignInWaiting"] = listener_ != nullptr;
}

}  // namespace kop::account
