// The web shop's pages for people in a browser. Each form post must bring the form token of the page it
// came from; a refused post shows the form again with a fresh token, so a person who waited too long
// only has to send it once more.
#include "browser_forms.h"
#include "routes.h"
#include "settings.h"
#include "webshop_pages.h"
#include "webshop_service.h"

namespace kop::cloud {
namespace {

// The status of a post whose form token was not accepted.
constexpr int kRefusedStatus = 403;

// The empty field marks a problem of the whole form, so the page shows the message above it
// instead of beside an input.
FormProblem refusedForm() { return {"", kFormRefusedMessage}; }

// Sends a form again with the status of the service error. Retry-After is added only when the
// error carries a waiting time. `formTarget` matters to the social form alone, whose post leads on
// to another address.
void sendFailure(HttpResponse& res, const ServiceError& error, const Page& page, const std::string& formTarget = "") {
  if (error.retryAfterSeconds > 0) res.setHeader("Retry-After", std::to_string(error.retryAfterSeconds));
  sendPage(res, error.status, page, formTarget);
}

// Gives each provider a form name of its own, so the token is issued and checked per provider.
std::string socialForm(const std::string& provider) { return "social:" + provider; }

}  // namespace

// The handlers keep references to `shop` and `forms`, so both must live as long as the server can
// call them. `settings` is read only during this call: the minimum password length is copied, and
// a later change to it does not reach the pages.
void addWebShopPageRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings,
                          const BrowserForms& forms) {
  const std::size_t minPassword = settings.minPasswordLength;

  server.get("/webshop/account", [](const HttpRequest&, HttpResponse& res) { sendPage(res, 200, accountHomePage()); });

  server.get("/webshop/account/sign-in", [&forms](const HttpRequest& req, HttpResponse& res) {
    sendPage(res, 200, signInPage(forms.tokenFor("sign-in", req, res), ""));
  });
  server.post("/webshop/account/sign-in", [&forms, &shop](const HttpRequest& req, HttpResponse& res) {
    const auto login = req.param("username");
    // Checked before the service is called, so a refused post never tries the password. The typed
    // name goes back into the form; the password does not.
    if (forms.check("sign-in", req) != FormCheck::Valid)
      return sendPage(res, kRefusedStatus, signInPage(forms.tokenFor("sign-in", req, res), login, refusedForm()));
    auto out = shop.signIn(login, req.param("password"), false, req.remoteAddress);
    if (out.ok()) {
      // Signing in yields only an access token, so a second call looks up whom it belongs to. The
      // page shows that identity, and the token is not put into it.
      auto who = shop.userInfo(out.value().accessToken);
      if (who.ok()) return sendPage(res, 200, signedInPage(who.value()));
      // Puts the look-up's error in place of the good sign-in result, so both kinds of failure
      // leave through the line below.
      out = who.error();
    }
    sendFailure(res, out.error(), signInPage(forms.tokenFor("sign-in", req, res), login, problemFor(out.error())));
  });

  server.get("/webshop/account/register", [&forms, minPassword](const HttpRequest& req, HttpResponse& res) {
    sendPage(res, 200, registerPage(forms.tokenFor("register", req, res), "", "", minPassword));
  });
  server.post("/webshop/account/register", [&forms, &shop, minPassword](const HttpRequest& req, HttpResponse& res) {
    const auto username = req.param("username");
    const auto email = req.param("email");
    // Builds the form anew with the typed name and e-mail, and asks for a fresh form token at each
    // call. It runs only on the two failure paths.
    auto again = [&](const FormProblem& problem) {
      return registerPage(forms.tokenFor("register", req, res), username, email, minPassword, problem);
    };
    if (forms.check("register", req) != FormCheck::Valid) return sendPage(res, kRefusedStatus, again(refusedForm()));
    auto out = shop.registerUser(username, req.param("password"), email, req.remoteAddress);
    if (!out.ok()) return sendFailure(res, out.error(), again(problemFor(out.error())));
    sendPage(res, 200, registeredPage(email));
  });

  server.get("/webshop/account/forgot-password", [&forms](const HttpRequest& req, HttpResponse& res) {
    sendPage(res, 200, forgotPasswordPage(forms.tokenFor("forgot-password", req, res), ""));
  });
  server.post("/webshop/account/forgot-password", [&forms, &shop](const HttpRequest& req, HttpResponse& res) {
    const auto username = req.param("username");
    auto again = [&](const FormProblem& problem) {
      return forgotPasswordPage(forms.tokenFor("forgot-password", req, res), username, problem);
    };
    if (forms.check("forgot-password", req) != FormCheck::Valid)
      return sendPage(res, kRefusedStatus, again(refusedForm()));
    // A failure about the name, such as `user_not_found`, comes back beside the user name input
    // through problemFor().
    auto out = shop.requestPasswordReset(username);
    if (!out.ok()) return sendFailure(res, out.error(), again(problemFor(out.error())));
    sendPage(res, 200, resetMailSentPage());
  });

  // Mail links. The confirmation link confirms when it is opened: the link itself is the secret, it works
  // once, and a person expects a click in the mail to be enough.
  server.get("/webshop/confirm", [&shop](const HttpRequest& req, HttpResponse& res) {
    auto out = shop.confirmAccount(req.param("token"));
    // There is no form to show again here, so a failure becomes a plain message page with the
    // status of the error.
    if (!out.ok())
      return sendPage(res, out.error().status,
                      messagePage("Confirmation failed", out.error().message, PageTone::Error));
    sendPage(res, 200,
             messagePage("Account confirmed", "Your account is confirmed. You can sign in now.", PageTone::Success));
  });
  // Opening the link only checks it and shows the form. The password is changed by the post below,
  // which gets the link's token back from a hidden field.
  server.get("/webshop/reset", [&forms, &shop, minPassword](const HttpRequest& req, HttpResponse& res) {
    const auto token = req.param("token");
    auto out = shop.checkResetLink(token);
    if (!out.ok())
      return sendPage(res, out.error().status, messagePage("Reset failed", out.error().message, PageTone::Error));
    sendPage(res, 200, resetPasswordPage(forms.tokenFor("reset", req, res), token, minPassword));
  });
  server.post("/webshop/reset", [&forms, &shop, minPassword](const HttpRequest& req, HttpResponse& res) {
    const auto token = req.param("token");
    auto again = [&](const FormProblem& problem) {
      return resetPasswordPage(forms.tokenFor("reset", req, res), token, minPassword, problem);
    };
    // A stale form token is refused before resetPassword() runs, so the visitor can send the same
    // link token again with the new form.
    if (forms.check("reset", req) != FormCheck::Valid) return sendPage(res, kRefusedStatus, again(refusedForm()));
    auto out = shop.resetPassword(token, req.param("password"));
    if (!out.ok()) {
      const auto problem = problemFor(out.error());
      // Only a password problem can be mended on this form. `weak_password`, for example, maps to
      // the field "password" and shows the form again, while an error about the link itself ends
      // in a message page.
      if (problem.field == "password") return sendFailure(res, out.error(), again(problem));
      return sendPage(res, out.error().status, messagePage("Reset failed", out.error().message, PageTone::Error));
    }
    sendPage(res, 200,
             messagePage("Password changed", "Your new password is set. You can sign in now.", PageTone::Success));
  });

  // Stand-in for the social providers' sign-in pages. The redirect address is checked before the page is
  // shown and again when it is sent; the page's CSP lets its form lead there and nowhere else.
  server.get(R"(/webshop/social/([^/]+)/authorize)", [&forms, &shop](const HttpRequest& req, HttpResponse& res) {
    // The path segment between the slashes. The pattern takes any name, so checkSocialRequest()
    // has to decide whether the provider is accepted.
    const std::string provider = req.matches[1];
    const auto redirect = req.param("redirect_uri");
    auto ok = shop.checkSocialRequest(provider, redirect);
    if (!ok.ok())
      return sendPage(res, ok.error().status, messagePage("Sign-in refused", ok.error().message, PageTone::Error));
    // The redirect address and `state` go into hidden fields, because the post needs both to
    // finish the sign-in.
    sendPage(
        res, 200,
        socialSignInPage(forms.tokenFor(socialForm(provider), req, res), provider, redirect, req.param("state"), ""),
        formTargetOf(redirect));
  });
  server.post(R"(/webshop/social/([^/]+)/authorize)", [&forms, &shop](const HttpRequest& req, HttpResponse& res) {
    const std::string provider = req.matches[1];
    const auto redirect = req.param("redirect_uri");
    const auto state = req.param("state");
    const auto email = req.param("email");
    auto refused = [&](const ServiceError& e) {
      sendPage(res, e.status, messagePage("Sign-in refused", e.message, PageTone::Error));
    };
    auto again = [&](const FormProblem& problem) {
      return socialSignInPage(forms.tokenFor(socialForm(provider), req, res), provider, redirect, state, email,
                              problem);
    };
    // Comes before the form token check because even the page for a refused form names the
    // redirect address as its form target. An address that was not accepted must not get that far.
    auto allowed = shop.checkSocialRequest(provider, redirect);
    if (!allowed.ok()) return refused(allowed.error());
    if (forms.check(socialForm(provider), req) != FormCheck::Valid)
      return sendPage(res, kRefusedStatus, again(refusedForm()), formTargetOf(redirect));
    auto out = shop.authorizeSocial(provider, email, redirect, state);
    if (!out.ok()) {
      const auto problem = problemFor(out.error());
      // The e-mail is the one input a visitor can correct here. Other errors end in a message page
      // without a form.
      if (problem.field == "email") return sendFailure(res, out.error(), again(problem), formTargetOf(redirect));
      return refused(out.error());
    }
    // The browser follows this with a request to the address the service built, which ends the
    // provider's part of the sign-in.
    res.status = 302;
    res.setHeader("Location", out.value());
    // The address carries the code: no cache may keep it and no page after it may see it as a referrer.
    res.setHeader("Cache-Control", "no-store");
    res.setHeader("Referrer-Policy", "no-referrer");
  });
}

}  // namespace kop::cloud
