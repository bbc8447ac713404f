#pragma once
// The few HTML pages a browser sees: the provider stand-in, the reset form and results.
#include <string>

namespace kop::cloud {

std::string socialSignInPage(const std::string& provider, const std::string& redirectUri, const std::string& state);
std::string resetPasswordPage(const std::string& linkToken, const std::string& problem);
std::string messagePage(const std::string& title, const std::string& text);

}  // namespace kop::cloud
