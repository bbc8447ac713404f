#pragma once
// Pages and form posts over HTTP: the security headers every page carries, and form tokens bound to the
// browser through a cookie (form_guard.h).
#include <string>
#include <string_view>

#include "http_message.h"

#include "form_guard.h"
#include "page_layout.h"

namespace kop::cloud {

// Sends a page with no-store caching, nosniff, no referrer, no framing and the pages' CSP.
// `formTarget`: see pageSecurityPolicy.
void sendPage(HttpResponse& res, int status, const Page& page, const std::string& formTarget = "");

// The CSP source expression for where a redirect address leads ("http://127.0.0.1:5000", "kopratu:"),
// or empty when the address holds characters that have no place in one.
std::string formTargetOf(const std::string& redirectUri);

class BrowserForms {
 public:
  // `secureCookie`: the pages are served over https, so the cookie must never travel in the clear.
  BrowserForms(const FormGuard& guard, bool secureCookie) : guard_(guard), secureCookie_(secureCookie) {}

  // A token for `form` in this browser; gives the browser its cookie first when it has none.
  std::string tokenFor(std::string_view form, const HttpRequest& req, HttpResponse& res) const;
  // Whether the post carries a good token for `form` and this browser's cookie.
  FormCheck check(std::string_view form, const HttpRequest& req) const;

 private:
  const FormGuard& guard_;
  bool secureCookie_;
};

// The message a visitor sees when a form post's token is refused.
inline constexpr const char* kFormRefusedMessage =
    "This form has expired or was not sent from this site. Please check it and send it again.";

}  // namespace kop::cloud
