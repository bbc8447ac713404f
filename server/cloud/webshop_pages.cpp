#include "webshop_pages.h"

#include "text_util.h"

namespace kop::cloud {
namespace {

std::string page(const std::string& title, const std::string& inner) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
         "</title></head><body>\n<h1>" + htmlEscape(title) + "</h1>\n" + inner + "\n</body></html>\n";
}

}  // namespace

std::string socialSignInPage(const std::string& provider, const std::string& redirectUri, const std::string& state) {
  return page("Sign in with " + provider, "<form method=\"post\" action=\"/webshop/social/" + htmlEscape(provider) +
                                              "/authorize\">\n"
                                              "<label>E-mail address reported by " +
                                              htmlEscape(provider) +
                                              " <input type=\"email\" name=\"email\" required></label>\n"
                                              "<input type=\"hidden\" name=\"redirect_uri\" value=\"" +
                                              htmlEscape(redirectUri) +
                                              "\">\n"
                                              "<input type=\"hidden\" name=\"state\" value=\"" +
                                              htmlEscape(state) +
                                              "\">\n"
                                              "<button type=\"submit\">Continue</button>\n</form>");
}

std::string resetPasswordPage(const std::string& linkToken, const std::string& problem) {
  std::string note = problem.empty() ? "" : "<p class=\"error\">" + htmlEscape(problem) + "</p>\n";
  return page("Choose a new password",
              note +
                  "<form method=\"post\" action=\"/webshop/reset\">\n"
                  "<input type=\"hidden\" name=\"token\" value=\"" +
                  htmlEscape(linkToken) +
                  "\">\n"
                  "<label>New password <input type=\"password\" name=\"password\" required></label>\n"
                  "<button type=\"submit\">Save</button>\n</form>");
}

std::string messagePage(const std::string& title, const std::string& text) {
  return page(title, "<p>" + htmlEscape(text) + "</p>");
}

}  // namespace kop::cloud
