#pragma once
// The HTTP surface of the cloud service, one function per area.
#include <httplib.h>

namespace kop::cloud {

class AuthService;
class BrowserForms;
class ProfileStore;
class WebShopService;
struct CloudSettings;

// The header in which a client presents its web shop access token at cloud sign-in.
inline constexpr const char* kWebShopProofHeader = "X-Kopratu-WebShop-Token";

void addAuthRoutes(httplib::Server& server, AuthService& auth);
void addProfileRoutes(httplib::Server& server, AuthService& auth, ProfileStore& store, const CloudSettings& settings);
// The JSON interface of the web shop login.
void addWebShopRoutes(httplib::Server& server, WebShopService& shop, const CloudSettings& settings);
// Its pages for people: sign-in, registration, mail links, the social provider stand-in.
void addWebShopPageRoutes(httplib::Server& server, WebShopService& shop, const CloudSettings& settings,
                          const BrowserForms& forms);

}  // namespace kop::cloud
