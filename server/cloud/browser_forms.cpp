/*
 * Ties each browser form to the browser that asked for it and sends pages with strict headers.
 * tokenFor finds or sets a random binding in a cookie and issues a form token for it; check later
 * compares the posted token with the cookie that comes back. formTargetOf cuts a redirect address
 * down to a scheme or origin and returns an empty string for what it does not accept.
 */
#include "browser_forms.h"

#include <cctype>

#include "webshop_pages.h"

namespace kop::cloud {
namespace {

constexpr std::string_view kCookie = "kop_form";

// The value of this server's cookie in the request, when it has the shape the server gives it.
std::string cookieBinding(const HttpRequest& req) {
  const auto header = req.header("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const auto end = rest.find(';');
    auto pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The '=' must follow the name directly, so "kop_form2=x" is not taken for this cookie.
    if (pair.substr(0, kCookie.size()) == kCookie && pair.size() > kCookie.size() && pair[kCookie.size()] == '=') {
      const auto value = pair.substr(kCookie.size() + 1);
      // A badly shaped value does not end the search; a later pair of the same name may still fit.
      if (FormGuard::wellFormedBinding(value)) return std::string(value);
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

// Spaces, quotes and ';' are left out because they separate or end entries in a policy header. '@'
// is out too, so an address with user info is refused.
bool safeSourceChar(char c, bool authority) {
  if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+') return true;
  return authority && (c == ':' || c == '[' || c == ']');
}

}  // namespace

void sendPage(HttpResponse& res, int status, const Page& page, const std::string& formTarget) {
  res.status = status;
  // Each page may hold a token made for one browser, so no cache may keep it.
  res.setHeader("Cache-Control", "no-store");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.setHeader("Referrer-Policy", "no-referrer");
  res.setHeader("X-Frame-Options", "DENY");
  res.setHeader("Content-Security-Policy", pageSecurityPolicy(formTarget));
  res.setContent(renderDocument(page), "text/html; charset=utf-8");
}

std::string formTargetOf(const std::string& redirectUri) {
  const auto colon = redirectUri.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  const auto scheme = redirectUri.substr(0, colon);
  for (char c : scheme)
    if (!safeSourceChar(c, false)) return {};
  if (scheme != "http" && scheme != "https") return scheme + ":";
  if (redirectUri.compare(colon, 3, "://") != 0) return {};
  const auto hostAt = colon + 3;
  const auto hostEnd = redirectUri.find_first_of("/?#", hostAt);
  const auto authority =
      redirectUri.substr(hostAt, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostAt);
  if (authority.empty()) return {};
  for (char c : authority)
    if (!safeSourceChar(c, true)) return {};
  return scheme + "://" + authority;
}

std::string BrowserForms::tokenFor(std::string_view form, const HttpRequest& req, HttpResponse& res) const {
  // A binding the browser already has is kept, so forms open in other tabs stay valid.
  auto binding = cookieBinding(req);
  if (binding.empty()) {
    binding = FormGuard::newBinding();
    // Lax: a post from another site arrives without it, a link from a mail still finds it.
    res.setHeader("Set-Cookie", std::string(kCookie) + "=" + binding + "; Path=/webshop; HttpOnly; SameSite=Lax" +
                                    (secureCookie_ ? "; Secure" : ""));
  }
  return guard_.issue(form, binding);
}

FormCheck BrowserForms::check(std::string_view form, const HttpRequest& req) const {
  // With no usable cookie the binding is empty, and the guard gets it as such.
  return guard_.check(form, cookieBinding(req), req.param(kFormTokenField));
}

}  // namespace kop::cloud
