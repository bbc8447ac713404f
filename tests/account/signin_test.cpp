// Sign-in, registration and sign-out through the sign-in screen against the real cloud service on loopback.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "account/menu_paths.h"
#include "account/user_data_manager.h"
#include "cloud_stack.h"
#include "support/browser_form.h"
#include "ui/preference_keys.h"

namespace kop::account::test {
namespace {

// Fills in the sign-in screen's fields, triggers its operations and checks what ends up in the
// preferences, the credential file, the notices, the log and the profile cache. An e-mail sign-in
// has two stages, first the web shop by user name and then the cloud account by e-mail address,
// and many checks depend on which stage answered. Stopping a client and starting one with the same
// name reuses its home, which is how remembered sign-ins are tested. Small wrappers around a
// single service hold back, alter or count one kind of call and forward the others.
constexpr const char* kSignInPage = "CanvasRoot/SafeAreaUI/P_SignIn/AuthorizationPage/";
constexpr const char* kRegisterPage = "CanvasRoot/SafeAreaUI/P_SignIn/RegistrationPage/";
constexpr const char* kResetPage = "CanvasRoot/SafeAreaUI/P_SignIn/ResetPasswordPage/";

// A file that cannot be opened gives an empty string, so comparing with the expected text also
// catches a missing file.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns void because the ASSERT macros need it; a wrong path ends only this helper, with the
// path in the message.
void type(Client& c, const std::string& path, const std::string& text) {
  auto* n = c.ui(path);
  ASSERT_NE(n, nullptr) << path;
  n->setInputText(text);
}

// The main-menu buttons other screens own, so their state can be seen.
void addMenuButtons(Client& c) {
  auto* group = c.ui(paths::kMainGroup);
  ASSERT_NE(group, nullptr);
  // Buttons the scene already has are left alone, so a name is not added twice.
  for (const char* name : {"ButtonRedeem", "ButtonOnline", "ButtonChikyBank", "ButtonShop"})
    if (!group->findChild(name)) group->addChild(name, engine::UiKind::Button);
}

// A web shop login whose next sign-in answer waits until the test lets it through: the start's check of the
// remembered sign-in, made slow.
class HeldWebShop final : public platform::WebShopLogin {
 public:
  explicit HeldWebShop(std::unique_ptr<platform::WebShopLogin> inner) : inner_(std::move(inner)) {}
  void signIn(const std::string& login, const std::string& password, bool rememberMe,
              platform::CloudCallback<platform::WebShopToken> done) override {
    // Only the first sign-in is held. Later ones, such as a sign-in by hand, pass straight
    // through.
    if (!holdNext_) return inner_->signIn(login, password, rememberMe, std::move(done));
    // Lowered before the call is forwarded, so a sign-in started from within the answer is not
    // held as well.
    holdNext_ = false;
    inner_->signIn(login, password, rememberMe,
                   [this, done = std::move(done)](const platform::CloudResult<platform::WebShopToken>& r) {
                     // Copies both the callback and the result, because the reference need not
                     // stay valid once this callback returns.
                     held_.push_back([done, r] { done(r); });
                   });
  }
  // True once the real service has replied, while the caller that asked has heard nothing yet.
  bool answered() const { return !held_.empty(); }
  void release() {
    // The list is moved out first: an answer may start new requests, and the loop must not run
    // over a vector that changes.
    auto held = std::move(held_);
    held_.clear();
    for (auto& answer : held) answer();
  }
  void registerUser(const std::string& username, const std::string& password, const std::string& email,
                    platform::CloudCallback<platform::CloudNothing> done) override {
    inner_->registerUser(username, password, email, std::move(done));
  }
  void resetPassword(const std::string& username, platform::CloudCallback<platform::CloudNothing> done) override {
    inner_->resetPassword(username, std::move(done));
  }
  std::string socialSignInUrl(const std::string& provider, const std::string& redirectUri,
                              const std::string& state) const override {
    return inner_->socialSignInUrl(provider, redirectUri, state);
  }
  void exchangeCode(const std::string& code, const std::string& redirectUri,
                    platform::CloudCallback<platform::WebShopToken> done) override {
    inner_->exchangeCode(code, redirectUri, std::move(done));
  }
  void userInfo(const std::string& accessToken, platform::CloudCallback<platform::WebShopUserInfo> done) override {
    inner_->userInfo(accessToken, std::move(done));
  }
  // Drives the wrapped service only. Held answers are delivered by release(), not by polling.
  std::size_t poll() override { return inner_->poll(); }

 private:
  std::unique_ptr<platform::WebShopLogin> inner_;
  bool holdNext_ = true;
  std::vector<std::function<void()>> held_;
};

class SignInTest : public CloudStack {
 protected:
  // The login flag alone would not do, since guests have it too; a cloud sign-in also has a user
  // id. Gives false when the wait runs out, so callers assert on it.
  bool signedIn(Client& c) {
    return harness.until([&] { return c.data().userHasLogin && !c.data().userID.empty(); });
  }
  // The directory outlives stop(), so the next client of the same name finds the files left here.
  std::filesystem::path home(Client& c) const { return c.ctx->homeDir(); }
};

TEST_F(SignInTest, RegisteredPlayersFirstSignInCreatesTheCloudAccountAndAsksForAName) {
  auto& c = client("ann");
  // Registration form: the web shop account, to be confirmed by mail.
  type(c, std::string(kRegisterPage) + "UsernameInput", "ann_p");
  // Typed in mixed case on purpose: the preference checked further down holds the address in lower
  // case.
  type(c, std::string(kRegisterPage) + "EmailInputField", "Ann@Example.com");
  type(c, std::string(kRegisterPage) + "PasswordInputField", "ann-secret-77");
  c.op("RegistrationPage.Register");
  // The first notice only asks the player to wait; the second carries the result, so the test
  // waits for two.
  ASSERT_TRUE(harness.until([&] { return c.notices().size() >= 2; }));
  EXPECT_EQ(c.notices()[0], c.text(ui::TextKeys::kPLEASEWAIT));
  EXPECT_EQ(c.notices()[1], c.text(ui::TextKeys::kSYSTEMTITLE) + "|" + c.text(ui::TextKeys::kCONFIRMEMAILFIRST));
  harness.run(1.1);
  EXPECT_EQ(c.ui(std::string(kRegisterPage) + "PasswordInputField")->inputText(), "");
  // The account must be confirmed through the mailed link before the web shop lets this user name
  // in.
  ASSERT_TRUE(openLatestMail());

  // E-mail sign-in form: the web shop first, then the cloud, which has no such user yet and registers one.
  type(c, std::string(kSignInPage) + "UsernameInput", "ann_p");
  type(c, std::string(kSignInPage) + "PasswordInputField", "ann-secret-77");
  // Shown by hand, so that the later check that the form is closed proves something.
  c.ui(paths::kSignInGO)->setVisible(true);
  c.op("AuthorizationPage.SignIn");
  ASSERT_TRUE(signedIn(c));
  EXPECT_TRUE(c.logged("Done Register, wait 1s, redirect to login"));
  EXPECT_TRUE(c.logged("Successfully Registered, Close login"));
  // The sign-in flag goes up before the record has loaded; a filled unlock list shows that the
  // defaults have arrived.
  ASSERT_TRUE(harness.until([&] { return !c.data().policeUnlockChars.empty(); }));
  EXPECT_EQ(c.pref("hasLogin"), "true");
  EXPECT_EQ(c.pref("platform"), "Email");
  EXPECT_EQ(c.pref("email"), "ann@example.com");
  EXPECT_EQ(c.pref("userid"), c.data().userID);
  EXPECT_EQ(c.data().username, "");
  // A new account has no name, and the empty name is what brings up the name form.
  EXPECT_TRUE(c.shown(paths::kNameForm));
  EXPECT_FALSE(c.shown(paths::kLoginGO));
  EXPECT_FALSE(c.shown(paths::kSignInGO));
  EXPECT_EQ(c.data().coin, 0);
  EXPECT_EQ(c.data().policeUnlockChars, c.login().defaultPoliceChar);
  EXPECT_EQ(c.data().currentEmoteSlot, c.login().defaultCurrentSlotRobberEmote);
  EXPECT_EQ(c.ui(std::string(kSignInPage) + "PasswordInputField")->inputText(), "");

  // The password went to a file only the player can read, and nowhere else.
  struct stat st {};
  ASSERT_EQ(::stat((home(c) / "credential").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
  // write and gives others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fileText(home(c) / "credential"), "ann-secret-77");
  // Saved first, so the file searched next holds the current preferences and not an older state.
  ASSERT_TRUE(c.world().prefs().save().ok);
  EXPECT_EQ(fileText(home(c) / "preferences.json").find("ann-secret-77"), std::string::npos);
  EXPECT_FALSE(c.logged("ann-secret-77"));
  EXPECT_FALSE(c.logged(c.data().webShopToken));
}

TEST_F(SignInTest, ARememberedEmailAccountSignsInAgainAtStartUntilSignedOut) {
  webShopAccount("ben_p", "ben@example.com", "ben-secret-77");
  {
    // Kept in its own block because the reference must not be used after stop() below.
    auto& c = client("ben");
    type(c, std::string(kSignInPage) + "UsernameInput", "ben_p");
    type(c, std::string(kSignInPage) + "PasswordInputField", "ben-secret-77");
    c.op("AuthorizationPage.SignIn");
    ASSERT_TRUE(signedIn(c));
    // A name stored in the cloud lets the next start show that it loaded the record and did not
    // merely restore a flag.
    c.login().SetUsernameCloud("BEN");
    ASSERT_TRUE(harness.until([&] { return c.data().username == "BEN"; }));
  }
  harness.stop("ben");

  auto& again = client("ben");
  // Short enough to catch the screen while the remembered sign-in is still being checked: the
  // label says so and the guest button is locked.
  harness.run(0.2);
  EXPECT_EQ(again.ui(paths::kPoliceSaidText)->text, again.text(ui::TextKeys::kLOGINCHECK));
  EXPECT_FALSE(again.ui(paths::kGuestButton)->interactable());
  ASSERT_TRUE(signedIn(again));
  ASSERT_TRUE(harness.until([&] { return again.data().username == "BEN"; }));
  EXPECT_EQ(again.pref("platform"), "Email");
  EXPECT_FALSE(again.data().webShopToken.empty());

  again.op("LoginAccount.ResetLogin");
  // Set to "false" rather than removed. The third start below reads it as a deliberate sign-out
  // and shows the matching message.
  EXPECT_EQ(again.pref("hasLogin"), "false");
  EXPECT_EQ(again.pref("platform"), "");
  EXPECT_EQ(again.pref("email"), "");
  EXPECT_EQ(again.pref("userid"), "");
  // Without the saved password, a later start has nothing to sign in with.
  EXPECT_FALSE(std::filesystem::exists(again.ctx->homeDir() + "/credential"));
  EXPECT_FALSE(again.data().userHasLogin);
  EXPECT_TRUE(again.data().webShopToken.empty());
  EXPECT_TRUE(again.login().userlogID.empty());
  // The sign-in buttons are on screen again: the title screen they live on comes back with them.
  EXPECT_TRUE(again.ui(paths::kLoginGO)->visibleInHierarchy());
  EXPECT_TRUE(again.ui(paths::kGuestButton)->interactable());
  harness.stop("ben");

  auto& third = client("ben");
  harness.run(0.2);
  EXPECT_EQ(third.ui(paths::kPoliceSaidText)->text, "<color=red>" + third.text(ui::TextKeys::kLOGINSTOP) + "</color>");
  EXPECT_TRUE(third.ui(paths::kGuestButton)->interactable());
  // More time than the message needs, to show that no sign-in follows it.
  harness.run(0.5);
  EXPECT_FALSE(third.data().userHasLogin);
}

TEST_F(SignInTest, CloudErrorsShowTheirNoticeOnce) {
  webShopAccount("cara_p", "cara@example.com", "cara-secret-77");
  auto& first = client("first");
  // Creates the cloud account that the "e-mail in use" case collides with and the wrong-password
  // case is aimed at.
  first.login().CloudRegister("cara@example.com", "cara-secret-77", "Email");
  ASSERT_TRUE(signedIn(first));

  struct Case {
    const char* name;
    std::function<void(LoginManager&)> act;
    // Compared as a whole list, so a notice shown twice fails just like a missing one.
    std::vector<std::string> notices;
    // Whether the failure also brings the sign-in buttons back, as a sign-out does. A malformed
    // address does so on both platforms, though only the Email platform shows a notice.
    bool signsOut;
  };
  const Case cases[] = {
      {"wrong password: nothing shown, nothing changed",
       [](LoginManager& l) { l.CloudLogin("cara@example.com", "not-her-password", "Email"); },
       {},
       false},
      {"malformed e-mail",
       [](LoginManager& l) { l.CloudLogin("cara@", "whatever-1", "Email"); },
       {"Invalid Email"},
       true},
      {"malformed e-mail on a social platform: no notice",
       [](LoginManager& l) { l.CloudLogin("cara@", "whatever-1", "Google"); },
       {},
       true},
      {"e-mail in use",
       [](LoginManager& l) { l.RegisterCustomEmail("cara@example.com", "cara-secret-77"); },
       {"Email already in use"},
       false},
      {"registration refused otherwise",
       [](LoginManager& l) { l.CloudRegister("new@example.com", "x", "Email"); },
       {"Register Failed"},
       false},
      {"registration without e-mail", [](LoginManager& l) { l.CloudRegister("", "whatever-1", "Email"); }, {}, false},
  };
  int n = 0;
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A fresh client for each case, with the preferences set before its screen starts, so no
    // remembered sign-in mixes its own notices in.
    auto& c = client("err" + std::to_string(n++), [](client::ClientContext& ctx) {
      ctx.world().prefs().setString("hasLogin", "false");
      ctx.world().prefs().setString("platform", "");
    });
    // Noted beforehand, because in cases that do not sign out the buttons must simply stay as they
    // were.
    const bool loginShown = c.shown(paths::kLoginGO);
    tc.act(c.login());
    harness.run(0.5);
    // Ends early once a failure is logged and otherwise gives up after three seconds. The result
    // is not checked; the expectations below decide.
    harness.until([&] { return c.logged("Failed to register task with") || c.logged("Missing email"); }, 3);
    harness.run(0.3);
    EXPECT_EQ(c.notices(), tc.notices);
    EXPECT_FALSE(c.data().userHasLogin);
    EXPECT_EQ(c.pref("hasLogin"), "false");
    EXPECT_EQ(c.shown(paths::kLoginGO), tc.signsOut || loginShown);
  }
}

TEST_F(SignInTest, AfterAWebShopPasswordResetTheFormSignsInWithTheNewPassword) {
  webShopAccount("eve_p", "eve@example.com", "eve-old-pass");
  auto& c = client("eve");
  // Fills in both fields every time, since a successful sign-in empties the password field.
  const auto signInWith = [&](const std::string& password) {
    type(c, std::string(kSignInPage) + "UsernameInput", "eve_p");
    type(c, std::string(kSignInPage) + "PasswordInputField", password);
    c.op("AuthorizationPage.SignIn");
  };
  signInWith("eve-old-pass");
  ASSERT_TRUE(signedIn(c));
  // Kept to prove later that the new password leads to the same account and not to a newly
  // registered one.
  const auto id = c.data().userID;
  c.op("LoginAccount.ResetLogin");

  // The reset mail's form sets a new web shop password; the cloud account still has the old one.
  auto http = raw();
  ASSERT_EQ(http.Post("/webshop/password-reset", json{{"username", "eve_p"}}.dump(), "application/json")->status, 200);
  // Asks for a single mail, taken to be the reset mail just sent. Reading the outbox needs the
  // operator's token.
  auto box = http.Get("/webshop/outbox?limit=1", {{"Authorization", std::string("Bearer ") + kOperatorToken}});
  const auto link = json::parse(box->body)["mails"][0]["link"].get<std::string>();
  // The mail holds a full link; the test's HTTP client is already bound to the host, so only the
  // part from "/webshop/" on is requested.
  const auto path = link.substr(link.find("/webshop/"));
  // Skips the six characters of "token=" and takes the rest, which works because the token is the
  // last thing in the link.
  const auto token = link.substr(link.find("token=") + 6);
  ASSERT_EQ(kop::test::sendForm(http, path, "/webshop/reset", "token=" + token + "&password=eve-new-pass")->status,
            200);

  // The web shop knows only the new password and the cloud account still has the old one, so the
  // sign-in has to bridge the two.
  signInWith("eve-new-pass");
  ASSERT_TRUE(signedIn(c));
  EXPECT_EQ(c.data().userID, id) << "the same cloud account and profile";
  // The saved password is replaced too; the next start would otherwise check with the old one.
  EXPECT_EQ(fileText(home(c) / "credential"), "eve-new-pass");
}

TEST_F(SignInTest, WebShopFormErrorsKeepTheFormOpen) {
  webShopAccount("dina_p", "dina@example.com", "dina-secret-77");
  auto& c = client("dina");
  type(c, std::string(kSignInPage) + "UsernameInput", "dina_p");
  type(c, std::string(kSignInPage) + "PasswordInputField", "wrong-password");
  c.ui(paths::kSignInGO)->setVisible(true);
  c.op("AuthorizationPage.SignIn");
  // Every attempt on these forms adds two notices, "please wait" and then the result. The results
  // therefore sit at indexes 1, 3, 5 and 7, and the waits count 2, 4, 6 and 8.
  ASSERT_TRUE(harness.until([&] { return c.notices().size() >= 2; }));
  // rfind with position 0 matches only at the start, so this tests a prefix. The text after it is
  // the reason given by the service and is left open.
  EXPECT_EQ(c.notices()[1].rfind(c.text(ui::TextKeys::kLOGINFAILED) + " ", 0), 0u) << c.notices()[1];
  EXPECT_TRUE(c.shown(paths::kSignInGO));

  // The user name is taken while the address is new, so the refusal comes from the name.
  type(c, std::string(kRegisterPage) + "UsernameInput", "dina_p");
  type(c, std::string(kRegisterPage) + "EmailInputField", "other@example.com");
  type(c, std::string(kRegisterPage) + "PasswordInputField", "whatever-77");
  c.op("RegistrationPage.Register");
  ASSERT_TRUE(harness.until([&] { return c.notices().size() >= 4; }));
  EXPECT_EQ(c.notices()[3].rfind(c.text(ui::TextKeys::kREGISTERFAILED) + " ", 0), 0u) << c.notices()[3];

  type(c, std::string(kResetPage) + "UsernameInput", "nobody_here");
  c.op("ResetPasswordPage.ResetPassword");
  ASSERT_TRUE(harness.until([&] { return c.notices().size() >= 6; }));
  EXPECT_EQ(c.notices()[5].rfind(c.text(ui::TextKeys::kPASSRESETFAILED) + " ", 0), 0u) << c.notices()[5];
  // The same form with a known user name now succeeds, which shows that the failed attempt did not
  // block it.
  type(c, std::string(kResetPage) + "UsernameInput", "dina_p");
  c.op("ResetPasswordPage.ResetPassword");
  ASSERT_TRUE(harness.until([&] { return c.notices().size() >= 8; }));
  EXPECT_EQ(c.notices()[7], c.text(ui::TextKeys::kSYSTEMTITLE) + "|" + c.text(ui::TextKeys::kPASSRESETSENT));
}

// The start checks the remembered sign-in with the web shop; a player who signs in by hand before that check
// answers keeps the hand sign-in, whether the check is refused (no saved password: "A password is required")
// or succeeds for the remembered account.
TEST_F(SignInTest, AHandSignInSupersedesTheStartsPendingCheckOfTheRememberedSignIn) {
  webShopAccount("dan_p", "dan@example.com", "dan-secret-77");
  {
    auto& c = client("dan");
    type(c, std::string(kSignInPage) + "UsernameInput", "dan_p");
    type(c, std::string(kSignInPage) + "PasswordInputField", "dan-secret-77");
    c.op("AuthorizationPage.SignIn");
    ASSERT_TRUE(signedIn(c));
  }
  // Without a saved password the start's check is refused, and with one it succeeds. Neither
  // answer may replace the sign-in made by hand.
  struct Case {
    bool savedPassword;
    const char* byHand;
  };
  for (const auto& k : {Case{false, "erin@example.com"}, Case{true, "finn@example.com"}}) {
    SCOPED_TRACE(k.byHand);
    harness.stop("dan");
    HeldWebShop* held = nullptr;
    // Copied into the factory, while `held` is captured by reference so that the factory can hand
    // the wrapper out.
    const auto s = settings();
    auto& c = harness.add("dan", AccountHarness::ServicesFactory([&held, s](client::ClientContext& ctx) {
                            auto made = makeAccountServices(ctx, s);
                            // Takes the real login out of the services and wraps it. The raw
                            // pointer is noted before ownership goes back to the services.
                            auto shop = std::make_unique<HeldWebShop>(std::move(made->webShop));
                            held = shop.get();
                            made->webShop = std::move(shop);
                            return made;
                          }),
                          [&](client::ClientContext& ctx) {
                            const auto saved = std::filesystem::path(ctx.homeDir()) / "credential";
                            // Removes what the earlier run saved, so the password is there only
                            // when the case asks for it.
                            std::filesystem::remove(saved);
                            if (k.savedPassword) {
                              // The temporary stream closes at the end of this statement, so the
                              // text is in the file before its permissions change.
                              std::ofstream(saved) << "dan-secret-77";
                              std::filesystem::permissions(
                                  saved, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
                            }
                            // The earlier case signed in by hand as someone else; the start remembers dan again.
                            ctx.world().prefs().setString(ui::prefs::kEmail, "dan@example.com");
                            ctx.world().prefs().setString(ui::prefs::kPlatform, "Email");
                          });
    // The factory has to have run inside add(), because the start's check must already pass
    // through the wrapper.
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(harness.until([&] { return held->answered(); }));  // the check's answer is in, not yet heard
    c.login().CloudLogin(k.byHand, "hand-secret-77", "Email");
    ASSERT_TRUE(signedIn(c));
    // The address is stored some time after the sign-in counts as done; releasing the old answer
    // only now shows whether it would overwrite it.
    ASSERT_TRUE(harness.until([&] { return c.pref("email") == k.byHand; }));
    held->release();
    harness.run(2.0);  // time for a sign-out or the remembered account's sign-in to land, were they let through
    EXPECT_TRUE(c.data().userHasLogin);
    EXPECT_EQ(c.pref("hasLogin"), "true");
    EXPECT_EQ(c.pref("email"), k.byHand);
    // Asserted, not just expected, because the next line reads through the optional.
    ASSERT_TRUE(c.login().User.has_value());
    EXPECT_EQ(c.login().User->email, k.byHand);
    EXPECT_FALSE(c.shown(paths::kLoginGO));
    // The message reads front() only when the check fails, and then the list is not empty.
    EXPECT_TRUE(c.notices().empty()) << c.notices().front();
    EXPECT_TRUE(c.logged("check was superseded by a later sign-in"));
  }
}

TEST_F(SignInTest, PrivilegedFlagAtEveryCloudSignInButNeverForAGuest) {
  // Set before the client signs in, since the flag is worked out at a cloud sign-in.
  privileged = {"boss@example.com"};
  auto& c = client("boss");
  c.login().CloudRegister("boss@example.com", "boss-secret-77", "Email");
  ASSERT_TRUE(signedIn(c));
  EXPECT_FALSE(c.login().userSuperSpecial);  // registration leaves the flag alone
  // The same account signs in once more: registering left the flag down, and this sign-in raises
  // it.
  c.login().CloudLogin("boss@example.com", "boss-secret-77", "Email");
  ASSERT_TRUE(harness.until([&] { return c.login().userSuperSpecial; }));
  c.op("LoginManager.GuestLogin");
  // Checked without running a frame, so the guest sign-in itself has to lower the flag before it
  // returns.
  EXPECT_FALSE(c.login().userSuperSpecial);
}

TEST_F(SignInTest, GuestsSignInAtOnceAgainAfterARestartWithTheirStoredName) {
  auto& c = client("gus");
  addMenuButtons(c);
  // The guest's name comes from this preference, not from a cloud record.
  c.world().prefs().setString("Username", "GUS");
  c.op("LoginManager.GuestLogin");
  // No wait before these checks: a guest sign-in asks no service and is finished when the call
  // returns.
  EXPECT_TRUE(c.logged("Guest Login"));
  EXPECT_EQ(c.pref("platform"), "Guest");
  EXPECT_EQ(c.data().username, "GUS");
  EXPECT_FALSE(c.shown(paths::kRedeemGO));
  // Guests find this button locked and the redeem button hidden, while the shop stays open to
  // them.
  EXPECT_FALSE(c.ui(paths::kChikyBankBtn)->interactable());
  EXPECT_TRUE(c.ui(paths::kShopBtn)->interactable());
  // Applies the guest rules a second time; the result must stay the same and not flip back.
  c.op("HideOnGuestAccount.RecheckHide");
  EXPECT_FALSE(c.shown(paths::kRedeemGO));
  EXPECT_EQ(c.ctx->nickname(), "GUS");
  harness.stop("gus");

  auto& again = client("gus");
  // The screen starts on the scene's first frame and signs the guest in there, with nothing to wait for.
  harness.frame();
  EXPECT_TRUE(again.data().userHasLogin);
  EXPECT_EQ(again.data().username, "GUS");
  EXPECT_EQ(again.data().petUnlockChars, again.login().defaultPets);
}

TEST_F(SignInTest, SocialSignInThroughTheProviderPageUsesTheSuffixedAddressAndTheProof) {
  auto& c = client("fan");
  // The second argument is the address the provider page is to answer with in this run.
  c.op("LoginAccount.SocialLogin", {"Google", "fan@example.com"});
  ASSERT_TRUE(signedIn(c));
  ASSERT_TRUE(harness.until([&] { return c.pref("email") == "fan@example.comgg"; }));
  EXPECT_EQ(c.pref("platform"), "Google");
  EXPECT_EQ(c.login().User->email, "fan@example.comgg");
  EXPECT_FALSE(c.data().webShopToken.empty());
  // This address comes from the loaded record, which arrives later than the sign-in, hence the
  // separate wait.
  ASSERT_TRUE(harness.until([&] { return c.data().email == "fan@example.comgg"; }));
  EXPECT_FALSE(c.logged(kSocialPassword));

  // The shared password alone does not open a social account: the cloud wants the web shop's proof.
  auto& thief = client("thief");
  // Address, platform and shared password are all right here; only the web shop's proof is absent,
  // so the refusal can have no other cause.
  thief.login().CloudLogin("fan@example.comgg", kSocialPassword, "Google");
  harness.run(1.0);
  EXPECT_FALSE(thief.data().userHasLogin);
  EXPECT_TRUE(thief.logged("Failed to register task with"));

  // A restart opens the provider page again and signs in with the platform it recorded.
  harness.stop("fan");
  // The restarted client opens the page by itself and passes no address, so the one to answer with
  // is set here.
  providerEmail = "fan@example.com";
  auto& again = client("fan");
  ASSERT_TRUE(harness.until([&] { return again.screen().currentPlatform == "Google" && again.data().userHasLogin; }));
  EXPECT_EQ(again.pref("email"), "fan@example.comgg");
}

// A start without a connection cannot check the remembered sign-in: the player reads why and gets the
// sign-in buttons, and the sign-in is still remembered for the next start, which signs in by itself.
TEST_F(SignInTest, ARememberedSignInOutlivesAStartWithoutAnswer) {
  webShopAccount("gil_p", "gil@example.com", "gil-secret-77");
  {
    auto& c = client("gil");
    type(c, std::string(kSignInPage) + "UsernameInput", "gil_p");
    type(c, std::string(kSignInPage) + "PasswordInputField", "gil-secret-77");
    c.op("AuthorizationPage.SignIn");
    ASSERT_TRUE(signedIn(c));
  }
  harness.stop("gil");
  // Only the cloud address differs from the normal settings, so whatever fails does so for lack of
  // a connection.
  auto offline = settings();
  offline.cloudUrl = "http://127.0.0.1:9";  // nothing listens there
  auto& c = harness.add("gil", AccountHarness::ServicesFactory([offline](client::ClientContext& ctx) {
                          return makeAccountServices(ctx, offline);
                        }));
  // A notice marks the moment the start has given up on the check; the states below are valid only
  // after it.
  ASSERT_TRUE(harness.until([&] { return !c.notices().empty(); }, 10));
  harness.run(0.3);
  EXPECT_FALSE(c.data().userHasLogin);
  EXPECT_TRUE(c.ui(paths::kLoginGO)->visibleInHierarchy());
  EXPECT_TRUE(c.ui(paths::kGuestButton)->interactable());
  // A deliberate sign-out would have cleared these preferences and the credential file. A failed
  // connection must leave all of them in place.
  EXPECT_EQ(c.pref("hasLogin"), "true");
  EXPECT_EQ(c.pref("platform"), "Email");
  EXPECT_EQ(c.pref("email"), "gil@example.com");
  EXPECT_TRUE(std::filesystem::exists(home(c) / "credential"));
  harness.stop("gil");

  // Started with the normal settings in the same home and without any typing, so what was
  // remembered is all it has to sign in with.
  auto& back = client("gil");
  ASSERT_TRUE(signedIn(back));
  EXPECT_EQ(back.pref("email"), "gil@example.com");
}

TEST_F(SignInTest, WithoutAStoredPlatformTheScreenLeavesTheTitleAndTheMenuAlone) {
  // A login flag without a platform: there is something to remember, but not which way to sign in.
  auto& c = client("new", [](client::ClientContext& ctx) { ctx.world().prefs().setString("hasLogin", "true"); });
  // Before the screen starts, the opposite of what its routing would set.
  c.ui(paths::kStartMenu)->setVisible(false);
  c.ui(paths::kNetworkStats)->setVisible(true);
  // Recorded rather than assumed, because the point is that the screen does not change it,
  // whatever it was.
  const bool menu = c.shown(paths::kMainMenuGO);
  harness.run(0.3);
  EXPECT_FALSE(c.shown(paths::kStartMenu));
  EXPECT_TRUE(c.shown(paths::kNetworkStats));
  EXPECT_EQ(c.shown(paths::kMainMenuGO), menu);
  EXPECT_EQ(c.ui(paths::kPoliceSaidText)->text, "");
  EXPECT_TRUE(c.ui(paths::kGuestButton)->interactable());
  EXPECT_FALSE(c.data().userHasLogin);
}

// The web shop login of the fake, with user information that reports no e-mail.
class NoEmailWebShop final : public platform::WebShopLogin {
 public:
  // Takes over the real login. Apart from userInfo(), calls are passed on unchanged.
  explicit NoEmailWebShop(std::unique_ptr<platform::WebShopLogin> inner) : inner_(std::move(inner)) {}
  void signIn(const std::string& l, const std::string& p, bool r,
              platform::CloudCallback<platform::WebShopToken> d) override {
    inner_->signIn(l, p, r, std::move(d));
  }
  void registerUser(const std::string& u, const std::string& p, const std::string& e,
                    platform::CloudCallback<platform::CloudNothing> d) override {
    inner_->registerUser(u, p, e, std::move(d));
  }
  void resetPassword(const std::string& u, platform::CloudCallback<platform::CloudNothing> d) override {
    inner_->resetPassword(u, std::move(d));
  }
  std::string socialSignInUrl(const std::string& p, const std::string& r, const std::string& s) const override {
    return inner_->socialSignInUrl(p, r, s);
  }
  void exchangeCode(const std::string& c, const std::string& r,
                    platform::CloudCallback<platform::WebShopToken> d) override {
    inner_->exchangeCode(c, r, std::move(d));
  }
  void userInfo(const std::string& token, platform::CloudCallback<platform::WebShopUserInfo> done) override {
    inner_->userInfo(token, [done](const platform::CloudResult<platform::WebShopUserInfo>& r) {
      // The result arrives as const, so a copy is altered.
      auto emptied = r;
      // A failed result has no value to empty, so errors pass through as they are.
      if (emptied.ok()) emptied.value().email.clear();
      done(emptied);
    });
  }
  std::size_t poll() override { return inner_->poll(); }

 private:
  std::unique_ptr<platform::WebShopLogin> inner_;
};

TEST(SignInScreenTest, UserInformationWithoutAnEmailEndsTheSignInWithoutAMessage) {
  FakeCloudBackend backend;
  // A second login on the same backend prepares the account without leaving notices or log lines
  // in the client under test.
  EmbeddedWebShopLogin shop(backend);
  shop.registerUser("nomail_p", "nomail-pass-1", "nomail@example.com", [](const auto&) {});
  shop.poll();
  // Opens the confirmation link from the newest mail, so that the later sign-in reaches the user
  // information step.
  ASSERT_TRUE(backend.openConfirmLink(backend.outbox().back().link));
  AccountHarness harness{"nomail"};
  auto services = harness.fake(backend);
  // The original is moved into the wrapper first, and the wrapper then takes its place in the
  // services.
  services->webShop = std::make_unique<NoEmailWebShop>(std::move(services->webShop));
  auto& c = harness.add("nomail", std::move(services));
  // Lets the screen start before the form is used, so its starting steps cannot undo what is
  // typed.
  harness.frame();
  c.ui(paths::kSignInGO)->setVisible(true);
  type(c, std::string(kSignInPage) + "UsernameInput", "nomail_p");
  type(c, std::string(kSignInPage) + "PasswordInputField", "nomail-pass-1");
  c.op("AuthorizationPage.SignIn");
  harness.run(1.0);
  EXPECT_TRUE(c.logged("Empty Email"));
  // Comparing the whole list shows that no third notice, such as an error, followed the two
  // expected ones.
  EXPECT_EQ(c.notices(),
            (std::vector<std::string>{c.text(ui::TextKeys::kPLEASEWAIT), c.text(ui::TextKeys::kSIGNINREDIRECT)}));
  EXPECT_FALSE(c.data().userHasLogin);
  EXPECT_FALSE(backend.userByEmail("nomail@example.com").has_value()) << "no cloud account was made";
  EXPECT_TRUE(harness.lastCounting->writes.empty());
}

TEST_F(SignInTest, UnknownSocialPlatformStops) {
  auto& c = client("odd");
  c.op("LoginAccount.SocialLogin", {"MySpace"});
  EXPECT_TRUE(c.logged("Platform not define"));
  // The platform is not recorded when its name is unknown, so nothing later can take the attempt
  // as started.
  EXPECT_EQ(c.screen().currentPlatform, "");
}

// Counts the sign-outs the service is asked for, and forwards everything to the real client.
class SignOutCounter final : public platform::CloudAuth {
 public:
  // Owns the real client, so calls keep reaching the same session as before the wrapping.
  explicit SignOutCounter(std::unique_ptr<platform::CloudAuth> inner) : inner_(std::move(inner)) {}
  void signIn(const std::string& e, const std::string& p, const std::string& t,
              platform::CloudCallback<platform::CloudUser> done) override {
    inner_->signIn(e, p, t, std::move(done));
  }
  void createUser(const std::string& e, const std::string& p, const std::string& t,
                  platform::CloudCallback<platform::CloudUser> done) override {
    inner_->createUser(e, p, t, std::move(done));
  }
  void updateDisplayName(const std::string& n, platform::CloudCallback<platform::CloudUser> done) override {
    inner_->updateDisplayName(n, std::move(done));
  }
  void signOut(platform::CloudCallback<platform::CloudNothing> done) override {
    // Counts the request and not its answer, so a sign-out is visible as soon as it is asked for.
    ++signOuts;
    inner_->signOut(std::move(done));
  }
  std::optional<platform::CloudUser> currentUser() const override { return inner_->currentUser(); }
  std::size_t poll() override { return inner_->poll(); }
  int signOuts = 0;

 private:
  std::unique_ptr<platform::CloudAuth> inner_;
};

TEST_F(SignInTest, SignOutEndsTheCloudSessionAfterTheWritesOnTheirWayHaveLanded) {
  webShopAccount("cara_p", "cara@example.com", "cara-secret-55");
  {
    auto& c = client("cara");
    auto counter = std::make_unique<SignOutCounter>(std::move(c.services->auth));
    // Stays valid only while the client's services live, so it is not used after stop().
    auto* count = counter.get();
    // Put in place before the form is used, so the sign-in and the sign-out go through the same
    // wrapper.
    c.services->auth = std::move(counter);
    type(c, std::string(kSignInPage) + "UsernameInput", "cara_p");
    type(c, std::string(kSignInPage) + "PasswordInputField", "cara-secret-55");
    c.op("AuthorizationPage.SignIn");
    ASSERT_TRUE(signedIn(c));
    // The name write is still on its way when the player signs out: it must land all the same.
    c.login().SetUsernameCloud("CARA");
    c.op("LoginAccount.ResetLogin");
    // ResetLogin returns at once but must hold the cloud sign-out back: ending the session now
    // could leave the name write refused.
    EXPECT_EQ(count->signOuts, 0);
    ASSERT_TRUE(harness.until([&] { return count->signOuts == 1; }));
    EXPECT_FALSE(count->currentUser().has_value());
    // Extra time to show that the delayed sign-out is not sent a second time.
    harness.run(0.5);
    EXPECT_EQ(count->signOuts, 1);
  }
  harness.stop("cara");

  auto& again = client("cara");
  type(again, std::string(kSignInPage) + "UsernameInput", "cara_p");
  type(again, std::string(kSignInPage) + "PasswordInputField", "cara-secret-55");
  again.op("AuthorizationPage.SignIn");
  ASSERT_TRUE(signedIn(again));
  // This client has only the cloud to take the name from after the sign-in, so finding it proves
  // that the write landed before the session ended.
  EXPECT_TRUE(harness.until([&] { return again.data().username == "CARA"; }));
}

}  // namespace
}  // namespace kop::account::test
