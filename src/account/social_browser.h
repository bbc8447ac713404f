#pragma once
// What the social sign-in shows the provider's sign-in page in. On a PC that is the system browser; a
// headless client fills the page in over HTTP itself. Either way the page ends at the loopback redirect
// (redirect_listener.h), which reports the address with the "code".
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/os.h"

namespace kop::account {

class SocialBrowser {
 public:
  virtual ~SocialBrowser() = default;
  // Shows `url`; false when it could not be shown.
  virtual bool open(const std::string& url) = 0;
  // The sign-in is over (or abandoned): stop showing the page.
  virtual void close() = 0;
  // The e-mail address a page filled in by the client itself submits; ignored by a real browser.
  virtual void setProviderEmail(const std::string& /*email*/) {}
};

// Hands the address to the system browser. `os` outlives this object.
std::unique_ptr<SocialBrowser> makeSystemBrowser(platform::SystemBrowser& os);

// Fetches the provider page over HTTP, submits its form with the e-mail set by setProviderEmail, and follows
// the redirect to the loopback listener, as a person in a browser would. `http` outlives this object.
std::unique_ptr<SocialBrowser> makeHttpProviderPage(platform::HttpClient& http);

}  // namespace kop::account
