#pragma once
// The HTTP surface of the cloud service, one function per area.
#include <mutex>
#include <string>

#include "http_server.h"

namespace kop::cloud {

class AuthService;
class BrowserForms;
class ProfileStore;
class LedgerStore;
class ProfileRules;
class Clock;
class WebShopService;
struct CloudSettings;

// The lock of one account's read-check-write of its profile record, shared by every route that changes it.
std::mutex& profileAccountLock(const std::string& accountId);

// The header in which a client presents its web shop access token at cloud sign-in.
inline constexpr const char* kWebShopProofHeader = "X-Kopratu-WebShop-Token";

void addAuthRoutes(HttpServer& server, AuthService& auth);
void addProfileRoutes(HttpServer& server, AuthService& auth, ProfileStore& store, const CloudSettings& settings,
                      const ProfileRules& rules, LedgerStore& ledger, const Clock& clock);
// The JSON interface of the web shop login.
void addWebShopRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings);
// Its pages for people: sign-in, registration, mail links, the social provider stand-in.
void addWebShopPageRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings,
                          const BrowserForms& forms);

}  // namespace kop::cloud
