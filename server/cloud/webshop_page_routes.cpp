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

constexpr int kRefusedStatus = 403;

FormProblem refusedForm() { return {"", kFormRefusedMessage}; }

void sendFailure(httplib::Response& res, const ServiceError& error, const Page& page,
                 const std::string& formTarget = "") {
  if (error.retryAfterSeconds > 0) res.set_header("Retry-After", std::to_string(error.retryAfterSeconds));
  sendPage(res, error.status, page, formTarget);
}

std::string socialForm(const std::string& provider) { return "social:" + provider; }

}  // namespace

void addWebShopPageRoutes(httplib::Server& server, WebShopService& shop, const CloudSettings& settings,
                          const BrowserForms& forms) {
  const std::size_t minPassword = settings.minPasswordLength;

  server.Get("/webshop/account",
             [](const httplib::Request&, httplib::Response& res) { sendPage(res, 200, accountHomePage()); });

  server.Get("/webshop/account/sign-in", [&forms](const httplib::Request& req, httplib::Response& res) {
    sendPage(res, 200, signInPage(forms.tokenFor("sign-in", req, res), ""));
  });
  server.Post("/webshop/account/sign-in", [&forms, &shop](const httplib::Request& req, httplib::Response& res) {
    const auto login = req.get_param_value("username");
    if (forms.check("sign-in", req) != FormCheck::Valid)
      return sendPage(res, kRefusedStatus, signInPage(forms.tokenFor("sign-in", req, res), login, refusedForm()));
    auto out = shop.signIn(login, req.get_param_value("password"), false, req.remote_addr);
    if (out.ok()) {
      auto who = shop.userInfo(out.value().accessToken);
      if (who.ok()) return sendPage(res, 200, signedInPage(who.value()));
      out = who.error();
    }
    sendFailure(res, out.error(), signInPage(forms.tokenFor("sign-in", req, res), login, problemFor(out.error())));
  });

  server.Get("/webshop/account/register", [&forms, minPassword](const httplib::Request& req, httplib::Response& res) {
    sendPage(res, 200, registerPage(forms.tokenFor("register", req, res), "", "", minPassword));
  });
  server.Post("/webshop/account/register",
              [&forms, &shop, minPassword](const httplib::Request& req, httplib::Response& res) {
                const auto username = req.get_param_value("username");
                const auto email = req.get_param_value("email");
                auto again = [&](const FormProblem& problem) {
                  return registerPage(forms.tokenFor("register", req, res), username, email, minPassword, problem);
                };
                if (forms.check("register", req) != FormCheck::Valid)
                  return sendPage(res, kRefusedStatus, again(refusedForm()));
                auto out = shop.registerUser(username, req.get_param_value("password"), email);
                if (!out.ok()) return sendFailure(res, out.error(), again(problemFor(out.error())));
                sendPage(res, 200, registeredPage(email));
              });

  server.Get("/webshop/account/forgot-password", [&forms](const httplib::Request& req, httplib::Response& res) {
    sendPage(res, 200, forgotPasswordPage(forms.tokenFor("forgot-password", req, res), ""));
  });
  server.Post("/webshop/account/forgot-password", [&forms, &shop](const httplib::Request& req, httplib::Response& res) {
    const auto username = req.get_param_value("username");
    auto again = [&](const FormProblem& problem) {
      return forgotPasswordPage(forms.tokenFor("forgot-password", req, res), username, problem);
    };
    if (forms.check("forgot-password", req) != FormCheck::Valid)
      return sendPage(res, kRefusedStatus, again(refusedForm()));
    auto out = shop.requestPasswordReset(username);
    if (!out.ok()) return sendFailure(res, out.error(), again(problemFor(out.error())));
    sendPage(res, 200, resetMailSentPage());
  });

  // Mail links. The confirmation link confirms when it is opened: the link itself is the secret, it works
  // once, and a person expects a click in the mail to be enough.
  server.Get("/webshop/confirm", [&shop](const httplib::Request& req, httplib::Response& res) {
    auto out = shop.confirmAccount(req.get_param_value("token"));
    if (!out.ok())
      return sendPage(res, out.error().status,
                      messagePage("Confirmation failed", out.error().message, PageTone::Error));
    sendPage(res, 200,
             messagePage("Account confirmed", "Your account is confirmed. You can sign in now.", PageTone::Success));
  });
  server.Get("/webshop/reset", [&forms, &shop, minPassword](const httplib::Request& req, httplib::Response& res) {
    const auto token = req.get_param_value("token");
    auto out = shop.checkResetLink(token);
    if (!out.ok())
      return sendPage(res, out.error().status, messagePage("Reset failed", out.error().message, PageTone::Error));
    sendPage(res, 200, resetPasswordPage(forms.tokenFor("reset", req, res), token, minPassword));
  });
  server.Post("/webshop/reset", [&forms, &shop, minPassword](const httplib::Request& req, httplib::Response& res) {
    const auto token = req.get_param_value("token");
    auto again = [&](const FormProblem& problem) {
      return resetPasswordPage(forms.tokenFor("reset", req, res), token, minPassword, problem);
    };
    if (forms.check("reset", req) != FormCheck::Valid) return sendPage(res, kRefusedStatus, again(refusedForm()));
    auto out = shop.resetPassword(token, req.get_param_value("password"));
    if (!out.ok()) {
      const auto problem = problemFor(out.error());
      if (problem.field == "password") return sendFailure(res, out.error(), again(problem));
      return sendPage(res, out.error().status, messagePage("Reset failed", out.error().message, PageTone::Error));
    }
    sendPage(res, 200,
             messagePage("Password changed", "Your new password is set. You can sign in now.", PageTone::Success));
  });

  // Stand-in for the social providers' sign-in pages. The redirect address is checked before the page is
  // shown and again when it is sent; the page's CSP lets its form lead there and nowhere else.
  server.Get(
      R"(/webshop/social/([^/]+)/authorize)", [&forms, &shop](const httplib::Request& req, httplib::Response& res) {
        const std::string provider = req.matches[1];
        const auto redirect = req.get_param_value("redirect_uri");
        auto ok = shop.checkSocialRequest(provider, redirect);
        if (!ok.ok())
          return sendPage(res, ok.error().status, messagePage("Sign-in refused", ok.error().message, PageTone::Error));
        sendPage(res, 200,
                 socialSignInPage(forms.tokenFor(socialForm(provider), req, res), provider, redirect,
                                  req.get_param_value("state"), ""),
                 formTargetOf(redirect));
      });
  server.Post(R"(/webshop/social/([^/]+)/authorize)",
              [&forms, &shop](const httplib::Request& req, httplib::Response& res) {
                const std::string provider = req.matches[1];
                const auto redirect = req.get_param_value("redirect_uri");
                const auto state = req.get_param_value("state");
                const auto email = req.get_param_value("email");
                auto refused = [&](const ServiceError& e) {
                  sendPage(res, e.status, messagePage("Sign-in refused", e.message, PageTone::Error));
                };
                auto again = [&](const FormProblem& problem) {
                  return socialSignInPage(forms.tokenFor(socialForm(provider), req, res), provider, redirect, state,
                                          email, problem);
                };
                auto allowed = shop.checkSocialRequest(provider, redirect);
                if (!allowed.ok()) return refused(allowed.error());
                if (forms.check(socialForm(provider), req) != FormCheck::Valid)
                  return sendPage(res, kRefusedStatus, again(refusedForm()), formTargetOf(redirect));
                auto out = shop.authorizeSocial(provider, email, redirect, state);
                if (!out.ok()) {
                  const auto problem = problemFor(out.error());
                  if (problem.field == "email")
                    return sendFailure(res, out.error(), again(problem), formTargetOf(redirect));
                  return refused(out.error());
                }
                res.status = 302;
                res.set_header("Location", out.value());
                // The address carries the code: no cache may keep it and no page after it may see it as a referrer.
                res.set_header("Cache-Control", "no-store");
                res.set_header("Referrer-Policy", "no-referrer");
              });
}

}  // namespace kop::cloud
