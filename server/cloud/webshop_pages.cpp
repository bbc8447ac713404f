/*
 * Builds the web shop's pages as values made of a title, a body and a tone. The forms follow one
 * pattern: a hidden form token comes first, then the inputs, filled with what the visitor typed,
 * except passwords, which are left blank. problemFor() ties a service error to an input by name;
 * fieldError() then shows the message at that input, and formNotice() shows it above the form when
 * no input is named. The input names must match the parameters that the route handlers read.
 */
#include "webshop_pages.h"

#include <set>

#include "webshop_service.h"

namespace kop::cloud {
namespace {

// The message of a problem that belongs to the whole form, shown above it.
Html formNotice(const FormProblem& problem) {
  // An empty message means there is no problem, which is the default, so a form opened for the
  // first time has no notice.
  return problem.field.empty() && !problem.message.empty() ? notice(PageTone::Error, problem.message) : Html();
}

// Each input asks with its own name and gets an empty string unless the problem is its own. The
// name must be spelled as in problemFor(), or the message does not appear at the input.
std::string fieldError(const FormProblem& problem, const std::string& name) {
  return problem.field == name ? problem.message : std::string();
}

// Goes by the message and not by the field, so a problem at a single input also gives the whole
// page the error tone.
PageTone toneOf(const FormProblem& problem) { return problem.message.empty() ? PageTone::Plain : PageTone::Error; }

std::string atLeast(std::size_t n) { return "At least " + std::to_string(n) + " characters."; }

}  // namespace

// Sorts by the error code, never by the wording of the message. `username_taken` gives the field
// "username", so the text appears at that input; a code in none of the sets gives an empty field
// and appears above the form. The reset and social routes also use the field to choose between the
// form and a message page, so adding a code here changes what they show.
FormProblem problemFor(const ServiceError& error) {
  // The sets are static, so they are built on the first call and shared by later ones.
  static const std::set<std::string> username = {"missing_username", "invalid_username", "username_taken",
                                                 "user_not_found"};
  static const std::set<std::string> email = {"missing_email", "invalid_email", "email_in_use"};
  static const std::set<std::string> password = {"missing_password", "weak_password"};
  if (username.count(error.code)) return {"username", error.message};
  if (email.count(error.code)) return {"email", error.message};
  if (password.count(error.code)) return {"password", error.message};
  return {"", error.message};
}

Page accountHomePage() {
  return {"Web shop account",
          paragraph("Sign in to the Kopratu web shop, or create an account to buy goldbars for the game.") +
              linkRow({{"/webshop/account/sign-in", "Sign in"},
                       {"/webshop/account/register", "Create an account"},
                       {"/webshop/account/forgot-password", "Forgot your password?"}}),
          PageTone::Plain};
}

Page signInPage(const std::string& formToken, const std::string& login, const FormProblem& problem) {
  Html fields = hiddenField(kFormTokenField, formToken);
  // The input is named "username" although an e-mail may be typed too, and the sign-in handler
  // reads it under that name.
  fields += field(FieldSpec("User name or e-mail", "username", "text", "username")
                      .withValue(login)
                      .withError(fieldError(problem, "username")));
  // Has no value to refill: the visitor types the password again after each failure.
  fields += field(
      FieldSpec("Password", "password", "password", "current-password").withError(fieldError(problem, "password")));
  return {"Sign in",
          formNotice(problem) + postForm("/webshop/account/sign-in", fields, "Sign in") +
              linkRow({{"/webshop/account/register", "Create an account"},
                       {"/webshop/account/forgot-password", "Forgot your password?"}}),
          toneOf(problem)};
}

// Shown only after both the sign-in and the identity look-up have worked, so `who` comes from the
// service and not from the form.
Page signedInPage(const WebShopIdentity& who) {
  return {"Signed in",
          notice(PageTone::Success, "You are signed in as " + who.username + ".") +
              paragraph("Account e-mail: " + who.email) +
              paragraph("You can go back to the game now; it signs in with the same user name and password.") +
              linkRow({{"/webshop/account", "Web shop account"}}),
          PageTone::Success};
}

Page registerPage(const std::string& formToken, const std::string& username, const std::string& email,
                  std::size_t minPasswordLength, const FormProblem& problem) {
  Html fields = hiddenField(kFormTokenField, formToken);
  fields += field(FieldSpec("User name", "username", "text", "username")
                      .withValue(username)
                      .withError(fieldError(problem, "username")));
  fields += field(FieldSpec("E-mail address", "email", "email", "email")
                      .withValue(email)
                      .withHint("We send a link to confirm it.")
                      .withError(fieldError(problem, "email")));
  // The hint and the input's minimum length come from the same number, so they cannot disagree: 8
  // gives "At least 8 characters." The service still answers for posts that skip the browser's
  // check, and its `weak_password` error lands at this input.
  fields += field(FieldSpec("Password", "password", "password", "new-password")
                      .withHint(atLeast(minPasswordLength))
                      .withError(fieldError(problem, "password"))
                      .withMinLength(minPasswordLength));
  return {"Create an account",
          formNotice(problem) + postForm("/webshop/account/register", fields, "Create account") +
              linkRow({{"/webshop/account/sign-in", "I already have an account"}}),
          toneOf(problem)};
}

// `email` is the address as typed in the form, which lets the visitor notice a typing mistake.
Page registeredPage(const std::string& email) {
  return {"Check your mail",
          notice(PageTone::Success, "Your account is created.") +
              paragraph("We sent a confirmation link to " + email +
                        ". Open it to confirm the address; then you can sign in.") +
              linkRow({{"/webshop/account/sign-in", "Sign in"}}),
          PageTone::Success};
}

// Asks for the user name alone; the mail goes to the address stored with the account.
Page forgotPasswordPage(const std::string& formToken, const std::string& username, const FormProblem& problem) {
  Html fields = hiddenField(kFormTokenField, formToken);
  fields += field(FieldSpec("User name", "username", "text", "username")
                      .withValue(username)
                      .withHint("We mail a link to choose a new password to the account's address.")
                      .withError(fieldError(problem, "username")));
  return {"Forgot your password?",
          formNotice(problem) + postForm("/webshop/account/forgot-password", fields, "Send reset link") +
              linkRow({{"/webshop/account/sign-in", "Back to sign-in"}}),
          toneOf(problem)};
}

Page resetMailSentPage() {
  return {
      "Check your mail",
      notice(PageTone::Success, "We sent you a link to choose a new password.") +
          paragraph("The link works once. Your game account keeps its password until you sign in with the new one.") +
          linkRow({{"/webshop/account/sign-in", "Sign in"}}),
      PageTone::Success};
}

Page resetPasswordPage(const std::string& formToken, const std::string& linkToken, std::size_t minPasswordLength,
                       const FormProblem& problem) {
  Html fields = hiddenField(kFormTokenField, formToken);
  // The form posts to a path without the link's query, so the link token has to travel as a field.
  // The post handler reads it under the same name, "token".
  fields += hiddenField("token", linkToken);
  fields += field(FieldSpec("New password", "password", "password", "new-password")
                      .withHint(atLeast(minPasswordLength))
                      .withError(fieldError(problem, "password"))
                      .withMinLength(minPasswordLength));
  return {"Choose a new password", formNotice(problem) + postForm("/webshop/reset", fields, "Save password"),
          toneOf(problem)};
}

Page socialSignInPage(const std::string& formToken, const std::string& provider, const std::string& redirectUri,
                      const std::string& state, const std::string& email, const FormProblem& problem) {
  Html fields = hiddenField(kFormTokenField, formToken);
  // Both values return unchanged with the post, where the redirect address is checked again and
  // `state` is handed to the service.
  fields += hiddenField("redirect_uri", redirectUri);
  fields += hiddenField("state", state);
  fields += field(FieldSpec("E-mail address " + provider + " reports", "email", "email", "email")
                      .withValue(email)
                      .withHint("This page stands in for " + provider + "'s own sign-in.")
                      .withError(fieldError(problem, "email")));
  // The provider becomes part of the post path, which must fit the route's pattern: "abc" gives
  // /webshop/social/abc/authorize. The routes let checkSocialRequest() accept the provider before
  // they build this page.
  return {"Sign in with " + provider,
          formNotice(problem) + postForm("/webshop/social/" + provider + "/authorize", fields, "Continue"),
          toneOf(problem)};
}

// Serves good and bad outcomes alike; the one tone colours both the notice and the page, so the
// two agree.
Page messagePage(const std::string& title, const std::string& text, PageTone tone) {
  return {title, notice(tone, text) + linkRow({{"/webshop/account", "Web shop account"}}), tone};
}

}  // namespace kop::cloud
