#pragma once
// The web shop's pages: sign-in, registration, the forgotten-password form, the mail links and the
// social provider stand-in. Each takes the form token of its form and what the visitor typed before.
#include <cstddef>
#include <string>

#include "page_layout.h"
#include "service_result.h"

namespace kop::cloud {

struct WebShopIdentity;

// What went wrong with a form post; `field` names the input it belongs to, or is empty for the whole form.
struct FormProblem {
  std::string field;
  std::string message;
};
// Which input a service error is about, from its stable code.
FormProblem problemFor(const ServiceError& error);

inline constexpr const char* kFormTokenField = "form_token";

Page accountHomePage();
Page signInPage(const std::string& formToken, const std::string& login, const FormProblem& problem = {});
Page signedInPage(const WebShopIdentity& who);
Page registerPage(const std::string& formToken, const std::string& username, const std::string& email,
                  std::size_t minPasswordLength, const FormProblem& problem = {});
Page registeredPage(const std::string& email);
Page forgotPasswordPage(const std::string& formToken, const std::string& username, const FormProblem& problem = {});
Page resetMailSentPage();
Page resetPasswordPage(const std::string& formToken, const std::string& linkToken, std::size_t minPasswordLength,
                       const FormProblem& problem = {});
Page socialSignInPage(const std::string& formToken, const std::string& provider, const std::string& redirectUri,
                      const std::string& state, const std::string& email, const FormProblem& problem = {});
Page messagePage(const std::string& title, const std::string& text, PageTone tone);

}  // namespace kop::cloud
