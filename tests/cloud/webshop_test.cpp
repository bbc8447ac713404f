// The web shop login sandbox: accounts and mails, password reset, social sign-in codes,
// and the proof a social account must bring to the cloud sign-in.
#include "cloud/page_layout.h"
#include "each_store.h"

namespace kop::cloud::test {
namespace {

// Drives the login sandbox over HTTP on a running test server and checks statuses, error codes and
// bodies. Accounts begin with a mailed confirmation link or a social code; both paths end in a web
// shop access token, which later tests hand to the cloud sign-in as proof in a request header.
// Tests step clock_ forward instead of waiting, so their order of calls decides what has expired.
// Form posts need their page opened first, because the form token and cookie come from there. The
// TEST_P cases are repeated for each store, the TEST_F ones are not.
class WebShopTest : public CloudFixture {};
using WebShopOnEachStore = OnEachStore<WebShopTest>;

TEST_P(WebShopOnEachStore, RegistrationNeedsTheConfirmationLinkBeforeSignIn) {
  ASSERT_EQ(
      post("/webshop/register", {{"username", "robby"}, {"password", "shop-pass"}, {"email", "R@Example.com"}}).status,
      201);
  auto mail = latestMail();
  EXPECT_EQ(mail["to"], "r@example.com");
  const auto link = mail["link"].get<std::string>();
  EXPECT_NE(mail["body"].get<std::string>().find(link), std::string::npos);

  const json login = {{"username", "robby"}, {"password", "shop-pass"}};
  // Name and password are right here, so the refusal comes from the missing confirmation alone.
  // The same pair is accepted once the link has been opened.
  EXPECT_EQ(post("/webshop/login", login).code(), "not_confirmed");
  EXPECT_EQ(call("GET", pathOf(link)).status, 200);
  EXPECT_EQ(call("GET", pathOf(link)).status, 400);  // a link works once
  // An unknown token gets the same status as a used one.
  EXPECT_EQ(call("GET", "/webshop/confirm?token=forged").status, 400);

  // The e-mail works as the login name too (the automatic sign-in uses it).
  for (const auto& name : {"robby", "r@example.com"}) {
    auto a = post("/webshop/login", {{"username", name}, {"password", "shop-pass"}, {"rememberMe", true}});
    ASSERT_EQ(a.status, 200) << a.text;
    auto info = call("GET", "/webshop/userinfo", "", bearer(a.body["access_token"]));
    // The whole body is compared, so an extra field would fail too. The username stays robby even
    // when the e-mail was the login name, and provider is empty for an account with its own
    // password.
    EXPECT_EQ(info.body, json({{"email", "r@example.com"}, {"username", "robby"}, {"provider", ""}}));
  }
}

TEST_F(WebShopTest, RememberMeTokensOutliveOrdinaryOnes) {
  webShopAccount("keeper", "keeper@example.com");
  auto plain = post("/webshop/login", {{"username", "keeper"}, {"password", "shop-pass"}});
  auto kept = post("/webshop/login", {{"username", "keeper"}, {"password", "shop-pass"}, {"rememberMe", true}});
  ASSERT_EQ(plain.status, 200);
  ASSERT_EQ(kept.status, 200);
  const auto shortLife = plain.body["expires_in"].get<std::int64_t>();
  // Compared with the other lifetime and not with a fixed number, so the test follows the
  // configured values. It is an ASSERT because the clock step below proves nothing unless this
  // token lives longer.
  ASSERT_GT(kept.body["expires_in"].get<std::int64_t>(), shortLife);
  // One second past the end of the ordinary token. The same step must leave the remembered token
  // usable, and the expired one must say token_expired, not merely be refused.
  clock_->advance(shortLife + 1);
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer(plain.body["access_token"])).code(), "token_expired");
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer(kept.body["access_token"])).status, 200);
}

TEST_P(WebShopOnEachStore, RegistrationAndSignInErrors) {
  webShopAccount("taken", "taken@example.com");
  struct Case {
    const char* path;
    json body;
    const char* code;
  };
  const Case cases[] = {
      {"/webshop/register",
       {{"username", "taken"}, {"password", "shop-pass"}, {"email", "n@example.com"}},
       "username_taken"},
      {"/webshop/register",
       {{"username", "fresh"}, {"password", "shop-pass"}, {"email", "taken@example.com"}},
       "email_in_use"},
      {"/webshop/register",
       {{"username", "a b"}, {"password", "shop-pass"}, {"email", "n@example.com"}},
       "invalid_username"},
      {"/webshop/register", {{"username", "fresh"}, {"password", "shop-pass"}}, "missing_email"},
      {"/webshop/register", {{"username", "fresh"}, {"password", "shop-pass"}, {"email", "nope"}}, "invalid_email"},
      {"/webshop/register", {{"username", "fresh"}, {"password", "x"}, {"email", "n@example.com"}}, "weak_password"},
      {"/webshop/login", {{"username", "taken"}, {"password", "wrong-pass"}}, "invalid_credentials"},
      {"/webshop/login", {{"username", "ghost"}, {"password", "shop-pass"}}, "invalid_credentials"},
      {"/webshop/password-reset", {{"username", "ghost"}}, "user_not_found"},
  };
  // At sign-in a wrong password and an unknown name give the same code, so the answer does not
  // tell whether the name exists. The password reset does tell, with user_not_found.
  for (const auto& c : cases) EXPECT_EQ(post(c.path, c.body).code(), c.code) << c.body.dump();
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer("forged")).status, 401);
}

TEST_P(WebShopOnEachStore, RepeatedFailedSignInsAreSlowedDown) {
  webShopAccount("guarded", "guarded@example.com");
  const json wrong = {{"username", "guarded"}, {"password", "guess-guess"}};
  // Three wrong guesses are still answered as ordinary failures; the back-off shows from the
  // fourth attempt on.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/webshop/login", wrong).code(), "invalid_credentials");
  // The right password is sent on purpose: a 429 here means the back-off holds whatever the
  // password is.
  auto locked = post("/webshop/login", {{"username", "guarded"}, {"password", "shop-pass"}});
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.header("Retry-After"), "1");
  clock_->advance(1);
  // One second is exactly the wait that Retry-After announced, so the back-off must be over at
  // that moment and not a second later. The capitals show that the login name ignores case.
  EXPECT_EQ(post("/webshop/login", {{"username", "GUARDED"}, {"password", "shop-pass"}}).status, 200);
}

TEST_P(WebShopOnEachStore, ResetLinkOpensAFormThatSetsANewPasswordOnce) {
  // This token dates from before the reset and is kept to show at the end that the reset ends
  // older sessions.
  const auto oldToken = webShopAccount("resetme", "reset@example.com", "old-password");
  ASSERT_EQ(post("/webshop/password-reset", {{"username", "resetme"}}).status, 200);
  const auto path = pathOf(latestMail()["link"].get<std::string>());
  // The text "token=" is six characters long, so adding 6 lands on the first character of the
  // token, which runs to the end of the path.
  const auto token = path.substr(path.find("token=") + 6);

  auto form = call("GET", path);
  ASSERT_EQ(form.status, 200);
  EXPECT_NE(form.text.find("<form method=\"post\" action=\"/webshop/reset\">"), std::string::npos);

  httplib::Client browser("127.0.0.1", server_->port());
  // One opened form serves all three submits. Its form token and cookie stay valid between them,
  // so the 400 answers come from the password or the link; a failed form check would answer 403.
  const auto opened = kop::test::openForm(browser, path);
  const auto submit = [&](const std::string& password) {
    return answerOf(kop::test::postForm(browser, opened, "/webshop/reset", "token=" + token + "&password=" + password));
  };
  EXPECT_EQ(submit("x").status, 400);  // too short: the form comes back, the link stays usable
  EXPECT_EQ(submit("new-password").status, 200);
  // The successful submit before this one used up the link, so another password can no longer be
  // set with it.
  EXPECT_EQ(submit("third-password").status, 400);

  EXPECT_EQ(post("/webshop/login", {{"username", "resetme"}, {"password", "old-password"}}).status, 401);
  EXPECT_EQ(post("/webshop/login", {{"username", "resetme"}, {"password", "new-password"}}).status, 200);
  // Changing the password also withdraws access tokens issued earlier, although the clock has not
  // moved and they have not expired.
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer(oldToken)).status, 401);
}

TEST_F(WebShopTest, ProviderPageRedirectsOnlyToAllowedAddresses) {
  struct Case {
    const char* uri;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5000/cb", true},
      {"http://localhost/cb?x=1", true},
      {"http://[::1]:8080/", true},
      {"kopratu://signin", true},  // configured
      {"kopratu://signin/other", false},
      {"http://evil.example/cb", false},
      {"http://127.0.0.1.evil.example/cb", false},
      {"http://localhost@evil.example/cb", false},
      {"http://127.0.0.1:5000/cb#frag", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  httplib::Client browser("127.0.0.1", server_->port());
  // Opened once with an allowed address. Its form token and cookie are sent with every row, so a
  // refused submit is due to the address and not to the form check.
  const auto allowedForm =
      kop::test::openForm(browser, "/webshop/social/Google/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%2F&state=s1");
  for (const auto& c : cases) {
    auto page =
        call("GET", "/webshop/social/Google/authorize?redirect_uri=" + httplib::detail::encode_query_param(c.uri) +
                        "&state=s1");
    // Page and submit are tested apart because the form sends the address again, and the server
    // has to check it again instead of relying on the page it served.
    EXPECT_EQ(page.status == 200, c.allowed) << c.uri;
    // The form of an allowed page, sent with the address under test.
    auto submit = answerOf(kop::test::postForm(
        browser, allowedForm, "/webshop/social/Google/authorize",
        "email=p%40example.com&state=s1&redirect_uri=" + httplib::detail::encode_query_param(c.uri)));
    EXPECT_EQ(submit.status == 302, c.allowed) << c.uri;
    // A refusal must not name a target either, so the header has to be absent and not just paired
    // with another status.
    if (!c.allowed) {
      EXPECT_TRUE(submit.header("Location").empty()) << c.uri;
    }
  }
  // The address is an allowed one, so the 404 is due to the provider name.
  EXPECT_EQ(call("GET", "/webshop/social/Myspace/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%2F").status, 404);

  // The page echoes the state and escapes what it shows.
  auto page = call("GET", "/webshop/social/Apple/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%2F&state=%22%3E%3Cb%3E");
  // The state decodes to a quote, a closing bracket and a b tag. Echoed raw into an attribute it
  // would end the attribute and start new markup; escaped, it stays plain text.
  EXPECT_EQ(page.text.find("\"><b>"), std::string::npos);
  EXPECT_NE(page.text.find("&quot;&gt;&lt;b&gt;"), std::string::npos);
}

TEST_P(WebShopOnEachStore, SocialCodeIsSingleUseShortLivedAndBoundToItsRedirect) {
  httplib::Client browser("127.0.0.1", server_->port());
  // The return address already has a query, ?a=1, so the code must be joined with & and not with a
  // second question mark.
  auto redirect = answerOf(kop::test::sendForm(
      browser, "/webshop/social/Facebook/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb%3Fa%3D1",
      "/webshop/social/Facebook/authorize",
      "email=Fan%40example.com&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb%3Fa%3D1&state=abc"));
  ASSERT_EQ(redirect.status, 302);
  const auto location = redirect.header("Location");
  // A reverse search limited to position 0 gives 0 only if the text starts with the prefix, so
  // this is a starts-with check.
  EXPECT_EQ(location.rfind("http://127.0.0.1:9/cb?a=1&code=", 0), 0u) << location;
  EXPECT_NE(location.find("&state=abc"), std::string::npos);

  const std::string uri = "http://127.0.0.1:9/cb";
  auto code = socialCode("Facebook", "fan@example.com", uri);
  auto first = post("/webshop/token", {{"code", code}, {"redirect_uri", uri}});
  ASSERT_EQ(first.status, 200);
  // A social account has no login name, so username is empty and provider is filled, the reverse
  // of a registered account.
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer(first.body["access_token"])).body,
            json({{"email", "fan@example.com"}, {"username", ""}, {"provider", "Facebook"}}));
  EXPECT_EQ(post("/webshop/token", {{"code", code}, {"redirect_uri", uri}}).code(), "invalid_code");

  auto elsewhere = socialCode("Facebook", "fan@example.com", uri);
  EXPECT_EQ(post("/webshop/token", {{"code", elsewhere}, {"redirect_uri", "http://127.0.0.1:9/other"}}).code(),
            "invalid_code");
  // The failed attempt with the other address has used up the code, so the right address no longer
  // helps. Keeping the code alive after a mismatch would allow further tries.
  EXPECT_EQ(post("/webshop/token", {{"code", elsewhere}, {"redirect_uri", uri}}).code(), "invalid_code");

  auto stale = socialCode("Facebook", "fan@example.com", uri);
  // The code was never tried before this step, so its refusal at 121 seconds comes from age alone.
  clock_->advance(121);
  EXPECT_EQ(post("/webshop/token", {{"code", stale}, {"redirect_uri", uri}}).code(), "invalid_code");

  // Web shop tokens expire as well.
  clock_->advance(3600);
  EXPECT_EQ(call("GET", "/webshop/userinfo", "", bearer(first.body["access_token"])).code(), "token_expired");
}

TEST_P(WebShopOnEachStore, SocialCloudAccountsOpenOnlyWithMatchingWebShopProof) {
  const std::string cloudEmail = "fan@example.comgg";
  const json credentials = {{"email", cloudEmail}, {"password", "shared-social-pw"}};
  // The same token is presented several times below, so checking a proof does not use it up,
  // unlike a social code.
  const auto google = socialToken("Google", "fan@example.com");
  const auto proof = [](const std::string& t) { return httplib::Headers{{"X-Kopratu-WebShop-Token", t}}; };

  // Registration: the shared password alone, or someone else's proof, opens nothing.
  EXPECT_EQ(post("/auth/signup", credentials).code(), "social_proof_required");
  EXPECT_EQ(post("/auth/signup", credentials, proof("forged")).code(), "invalid_proof");
  EXPECT_EQ(post("/auth/signup", credentials, proof(socialToken("Google", "other@example.com"))).code(),
            "proof_mismatch");
  EXPECT_EQ(post("/auth/signup", credentials, proof(socialToken("Facebook", "fan@example.com"))).code(),
            "proof_mismatch");
  EXPECT_EQ(post("/auth/signup", credentials, proof(webShopAccount("fan", "fan@example.com"))).code(),
            "proof_mismatch");
  // A matching proof passes the proof check, and only then is the missing account noticed. Signing
  // in does not create one.
  EXPECT_EQ(post("/auth/signin", credentials, proof(google)).code(), "user_not_found");
  auto created = post("/auth/signup", credentials, proof(google));
  ASSERT_EQ(created.status, 201) << created.text;

  // Sign-in: the same rules; with proof, the shared password still has to match.
  EXPECT_EQ(post("/auth/signin", credentials).code(), "social_proof_required");
  EXPECT_EQ(post("/auth/signin", {{"email", cloudEmail}, {"password", "other-pw"}}, proof(google)).code(),
            "wrong_password");
  auto signedIn = post("/auth/signin", credentials, proof(google));
  ASSERT_EQ(signedIn.status, 200) << signedIn.text;
  // The equal id shows that sign-in opened the account made above and not a second one.
  EXPECT_EQ(signedIn.body["user"]["id"], created.body["user"]["id"]);
}

TEST_F(WebShopTest, EmailAccountsAcceptTheirOwnProofOrNone) {
  const auto token = webShopAccount("mailer", "mailer@example.com");
  const json credentials = {{"email", "mailer@example.com"}, {"password", "shop-pass"}};
  ASSERT_EQ(post("/auth/signup", credentials, {{"X-Kopratu-WebShop-Token", token}}).status, 201);
  // For an ordinary address the proof is optional.
  EXPECT_EQ(post("/auth/signin", credentials).status, 200);
  EXPECT_EQ(post("/auth/signin", credentials, {{"X-Kopratu-WebShop-Token", token}}).status, 200);
  const auto stranger = webShopAccount("stranger", "stranger@example.com");
  // Once a proof is sent it has to match: the password is right, yet another account's token
  // spoils the sign-in.
  EXPECT_EQ(post("/auth/signin", credentials, {{"X-Kopratu-WebShop-Token", stranger}}).code(), "proof_mismatch");

  // An ordinary address that happens to end like a social one needs its own proof.
  const auto cheap = webShopAccount("bargain", "bargain@shop.cheap");
  // The address alone does not show which kind of account it is, so the server asks for proof. The
  // token of the web shop account with exactly this address settles it, and the address is used
  // unshortened.
  const json lookalike = {{"email", "bargain@shop.cheap"}, {"password", "shop-pass"}};
  EXPECT_EQ(post("/auth/signup", lookalike).code(), "social_proof_required");
  EXPECT_EQ(post("/auth/signup", lookalike, {{"X-Kopratu-WebShop-Token", cheap}}).status, 201);
  EXPECT_EQ(post("/auth/signin", lookalike, {{"X-Kopratu-WebShop-Token", cheap}}).status, 200);
}

TEST_P(WebShopOnEachStore, AWebShopPasswordResetCarriesOverToTheCloudAccountOnlyWithItsProof) {
  const auto oldToken = webShopAccount("resetter", "resetter@example.com", "old-password");
  ASSERT_EQ(post("/auth/signup", {{"email", "resetter@example.com"}, {"password", "old-password"}},
                 {{"X-Kopratu-WebShop-Token", oldToken}})
                .status,
            201);
  ASSERT_EQ(post("/webshop/password-reset", {{"username", "resetter"}}).status, 200);
  const auto path = pathOf(latestMail()["link"].get<std::string>());
  httplib::Client browser("127.0.0.1", server_->port());
  ASSERT_EQ(answerOf(kop::test::sendForm(browser, path, "/webshop/reset",
                                         "token=" + path.substr(path.find("token=") + 6) + "&password=new-password"))
                .status,
            200);
  // The reset ended the earlier token, so the proof has to come from a new sign-in with the new
  // password.
  const auto fresh = post("/webshop/login", {{"username", "resetter"}, {"password", "new-password"}});
  ASSERT_EQ(fresh.status, 200);
  const httplib::Headers proof{{"X-Kopratu-WebShop-Token", fresh.body["access_token"].get<std::string>()}};
  const json withNew = {{"email", "resetter@example.com"}, {"password", "new-password"}};

  // Without the proof, or with the proof and a password that is not the web shop's, nothing changes.
  EXPECT_EQ(post("/auth/signin", withNew).code(), "wrong_password");
  EXPECT_EQ(post("/auth/signin", {{"email", "resetter@example.com"}, {"password", "guessed-pw"}}, proof).code(),
            "wrong_password");
  // The outsider's web shop password equals the new one on purpose, so only the address differs
  // and the refusal cannot come from the password.
  const auto stranger = webShopAccount("outsider", "outsider@example.com", "new-password");
  EXPECT_EQ(post("/auth/signin", withNew, {{"X-Kopratu-WebShop-Token", stranger}}).code(), "proof_mismatch");
  clock_->advance(5);  // past the back-off those three failures started
  // This has to come before the sign-in with proof, which makes the old password useless. It shows
  // that the failed attempts changed nothing.
  EXPECT_EQ(post("/auth/signin", {{"email", "resetter@example.com"}, {"password", "old-password"}}).status, 200);

  // With its own proof the new password opens the account and replaces the old one.
  ASSERT_EQ(post("/auth/signin", withNew, proof).status, 200);
  // No proof is sent this time, so success means the new password is now stored with the cloud
  // account itself.
  EXPECT_EQ(post("/auth/signin", withNew).status, 200);
  EXPECT_EQ(post("/auth/signin", {{"email", "resetter@example.com"}, {"password", "old-password"}}).code(),
            "wrong_password");
}

TEST_P(WebShopOnEachStore, OutboxIsForTheOperatorOnly) {
  EXPECT_EQ(call("GET", "/webshop/outbox").status, 403);
  // This token is one letter short of the operator's, so a matching beginning is not enough.
  EXPECT_EQ(call("GET", "/webshop/outbox", "", bearer("operator-secret-for-test")).status, 403);
  auto settings = testSettings();
  // With no operator token set the outbox answers 404 as if it did not exist. An empty bearer must
  // not count as equal to the empty setting.
  settings.operatorToken.clear();
  startServer(settings);
  EXPECT_EQ(call("GET", "/webshop/outbox", "", bearer("")).status, 404);
}

}  // namespace
}  // namespace kop::cloud::test

namespace kop::cloud::test {
namespace {

class WebShopPagesTest : public CloudFixture {
 protected:
  // Builds a new client on each call and reads the port at that moment, so it follows the server
  // that is running.
  httplib::Client browser() { return httplib::Client("127.0.0.1", server_->port()); }
};

TEST_F(WebShopPagesTest, AFormPostWithoutItsTokenOrCookieChangesNothing) {
  webShopAccount("victim", "victim@example.com", "victim-pass");
  ASSERT_EQ(post("/webshop/password-reset", {{"username", "victim"}}).status, 200);
  const auto resetPath = pathOf(latestMail()["link"].get<std::string>());
  const auto resetToken = resetPath.substr(resetPath.find("token=") + 6);
  const std::string social = "/webshop/social/Google/authorize";
  const std::string socialPage = social + "?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb";
  struct Form {
    std::string page, action, fields;
  };
  // Every form carries values that would work, such as the real password and a live reset token.
  // The 403 can therefore come only from the form check.
  const Form forms[] = {
      {"/webshop/account/register", "/webshop/account/register",
       "username=forged&email=forged%40example.com&password=forged-pass"},
      {"/webshop/account/sign-in", "/webshop/account/sign-in", "username=victim&password=victim-pass"},
      {"/webshop/account/forgot-password", "/webshop/account/forgot-password", "username=victim"},
      {resetPath, "/webshop/reset", "token=" + resetToken + "&password=attacker-pass"},
      {socialPage, social, "email=a%40example.com&state=s&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb"},
  };
  // The id of the newest mail serves as a marker: a registration or reset request that got through
  // would send a mail and change it. Zero stands in when there is no id.
  const auto mailsBefore = latestMail().value("id", 0);
  for (const auto& f : forms) {
    auto client = browser();
    const auto mine = kop::test::openForm(client, f.page);
    // Clearing a value that was empty anyway would test nothing, so both must be present first.
    ASSERT_FALSE(mine.formToken.empty()) << f.page;
    ASSERT_FALSE(mine.cookie.empty()) << f.page;
    // The client keeps no cookies between requests, so a second opening without one counts as a
    // new visitor. The cookie travels in the opened form instead.
    const auto theirs = kop::test::openForm(client, f.page);  // another browser: its own cookie

    kop::test::OpenedForm noToken = mine;
    noToken.formToken.clear();
    kop::test::OpenedForm noCookie = mine;
    noCookie.cookie.clear();
    // Token and cookie are both genuine here but come from two openings, which shows that a token
    // is valid only with the cookie it was issued with.
    kop::test::OpenedForm crossed = mine;
    crossed.cookie = theirs.cookie;
    for (const auto* forged : {&noToken, &noCookie, &crossed}) {
      auto r = answerOf(kop::test::postForm(client, *forged, f.action, f.fields));
      EXPECT_EQ(r.status, 403) << f.action;
      EXPECT_NE(r.text.find("This form has expired or was not sent from this site."), std::string::npos) << f.action;
      EXPECT_TRUE(r.header("Location").empty()) << f.action;
    }
  }
  // Nothing happened: no account, no mail, the old password still works, the reset link still works.
  EXPECT_EQ(post("/webshop/login", {{"username", "forged"}, {"password", "forged-pass"}}).status, 401);
  EXPECT_EQ(latestMail().value("id", 0), mailsBefore);
  EXPECT_EQ(post("/webshop/login", {{"username", "victim"}, {"password", "victim-pass"}}).status, 200);
  EXPECT_EQ(call("GET", resetPath).status, 200);

  // A token outlives neither its lifetime nor a form of another name.
  auto client = browser();
  auto signIn = kop::test::openForm(client, "/webshop/account/sign-in");
  // The step equals the lifetime exactly, so a token of that age already counts as expired.
  clock_->advance(testSettings().formTokenSeconds);
  EXPECT_EQ(
      kop::test::postForm(client, signIn, "/webshop/account/sign-in", "username=victim&password=victim-pass")->status,
      403);
  // Opened after the clock step, so this token is fresh and is refused only because it belongs to
  // another form.
  auto forgot = kop::test::openForm(client, "/webshop/account/forgot-password");
  EXPECT_EQ(
      kop::test::postForm(client, forgot, "/webshop/account/sign-in", "username=victim&password=victim-pass")->status,
      403);
}

TEST_F(WebShopPagesTest, PagesCarryTheSecurityHeadersAndTheSocialPageMayLeadOnlyToItsRedirect) {
  // The last two addresses carry unusable tokens, so error pages are held to the same headers as
  // working ones.
  for (const std::string path :
       {"/webshop/account", "/webshop/account/sign-in", "/webshop/account/register", "/webshop/account/forgot-password",
        "/webshop/confirm?token=nope", "/webshop/reset?token=nope"}) {
    auto page = call("GET", path);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_EQ(page.header("Cache-Control"), "no-store") << path;
    EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer") << path;
    EXPECT_EQ(page.header("Content-Security-Policy"), pageSecurityPolicy()) << path;
  }
  // The form's answer is a redirect, and browsers may apply form-action to that as well, so the
  // target has to be listed. Only scheme, host and port are taken: /cb?x=1 is dropped.
  auto social = call("GET", "/webshop/social/Apple/authorize?redirect_uri=http%3A%2F%2F127.0.0.1%3A5123%2Fcb%3Fx%3D1");
  EXPECT_NE(social.header("Content-Security-Policy").find("form-action 'self' http://127.0.0.1:5123;"),
            std::string::npos);
  // An app address has no web origin to list, so its scheme alone is named.
  auto app = call("GET", "/webshop/social/Apple/authorize?redirect_uri=kopratu%3A%2F%2Fsignin");
  EXPECT_NE(app.header("Content-Security-Policy").find("form-action 'self' kopratu:;"), std::string::npos);
  // HttpOnly keeps the cookie from page scripts, and SameSite=Lax keeps browsers from sending it
  // with posts from other sites.
  EXPECT_NE(call("GET", "/webshop/account/sign-in").header("Set-Cookie").find("HttpOnly; SameSite=Lax"),
            std::string::npos);
}

TEST_F(WebShopPagesTest, EachServiceErrorIsShownAtItsFieldAndTheFormKeepsWhatWasTyped) {
  webShopAccount("taken", "taken@example.com");
  struct Case {
    std::string page, fields, field, message;
  };
  // An empty field means the error belongs in the notice for the whole form, as with a failed
  // sign-in, which does not say which input was wrong. An empty message means only the place of
  // the error is checked.
  const Case cases[] = {
      {"/webshop/account/register", "username=taken&email=new%40example.com&password=long-enough", "f-username",
       "is taken"},
      {"/webshop/account/register", "username=fresh&email=taken%40example.com&password=long-enough", "f-email",
       "exists already"},
      {"/webshop/account/register", "username=fresh&email=not-an-address&password=long-enough", "f-email", ""},
      {"/webshop/account/register", "username=fresh&email=f%40example.com&password=x", "f-password", ""},
      {"/webshop/account/sign-in", "username=taken&password=wrong-one", "", ""},
      {"/webshop/account/forgot-password", "username=nobody-here", "f-username", ""},
  };
  for (const auto& c : cases) {
    auto client = browser();
    auto r = answerOf(kop::test::sendForm(client, c.page, c.page, c.fields));
    EXPECT_GE(r.status, 400) << c.fields;
    if (c.field.empty()) {
      EXPECT_NE(r.text.find("class=\"notice error\" role=\"alert\""), std::string::npos) << c.fields;
    } else {
      // The error's id is the input's id plus -error, for example f-email-error.
      EXPECT_NE(r.text.find("id=\"" + c.field + "-error\""), std::string::npos) << c.fields << "\n" << r.text;
    }
    if (!c.message.empty()) {
      EXPECT_NE(r.text.find(c.message), std::string::npos) << c.fields;
    }
    EXPECT_NE(r.text.find("name=\"form_token\" value=\""), std::string::npos) << "the form comes back ready to send";
    // The registration rows with this password would show it in the text if the page filled the
    // password input again.
    EXPECT_EQ(r.text.find("long-enough"), std::string::npos) << "a password is never shown again";
  }
}

// Supplies the stores as parameters; without it the TEST_P cases above would have nothing to run
// with.
KOP_ON_EACH_STORE(WebShopOnEachStore);

}  // namespace
}  // namespace kop::cloud::test
