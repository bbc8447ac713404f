#pragma once
// The HTTP surface of the cloud service, one function per area.
#include <mutex>
#include <string>
#include <string_view>

#include "http_server.h"

namespace kop::cloud {

class AuthService;
class ClaimsStore;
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
// The golden-box claim form: "POST <path>/codes" hands a signed-in player a one-time code, "GET <path>" is
// the form, "POST <path>" takes a claim once, "GET <path>/list" lists the claims (loopback only).
inline constexpr std::string_view kClaimFormPath = "/claims/goldenbox";
inline constexpr std::string_view kClaimFieldEmail = "entry.46875247";
inline constexpr std::string_view kClaimFieldPlatform = "entry.1908782030";
inline constexpr std::string_view kClaimFieldCode = "entry.1128254389";
void addClaimRoutes(HttpServer& server, AuthService& auth, ClaimsStore& store);
void addProfileRoutes(HttpServer& server, AuthService& auth, ProfileStore& store, const CloudSettings& settings,
                      const ProfileRules& rules, LedgerStore& ledger, const Clock& clock);
// The JSON interface of the web shop login.
void addWebShopRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings);
// Its pages for people: sign-in, registration, mail links, the social provider stand-in.
void addWebShopPageRoutes(HttpServer& server, WebShopService& shop, const CloudSettings& settings,
                          const BrowserForms& forms);

}  // namespace kop::cloud
