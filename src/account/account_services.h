#pragma once
// The outside services one client's account code talks to: cloud authentication, the profile database, the
// web shop login, the saved-credential storage and the page the social sign-in opens. One set per client
// context, kept for the life of the client and polled once per frame.
//
//   account::installAccountServices(ctx, account::makeEmbeddedAccountServices(cloud, credentials));  // before start()
//   auto& s = account::accountServices(ctx);  // the installed set, else the real one at the cloud address
#include <memory>

#include "account/account_settings.h"
#include "account/social_browser.h"
#include "platform/cloud.h"
#include "platform/credentials.h"
#include "platform/http.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class EmbeddedCloudBackend;

struct AccountServices {
  std::unique_ptr<platform::HttpClient> http;  // null on the embedded cloud
  std::unique_ptr<platform::CloudAuth> auth;
  platform::CloudDatabase* database = nullptr;  // often the same object as `auth`
  std::unique_ptr<platform::CloudDatabase> ownDatabase;
  std::unique_ptr<platform::WebShopLogin> webShop;
  std::unique_ptr<platform::CredentialStore> credentials;
  std::unique_ptr<SocialBrowser> browser;
  AccountSettings settings;

  void poll();
};

// The real services: HTTP to `settings.cloudUrl`, the credential store of the client's home, the system
// browser on a graphical client and the HTTP-filled provider page on a headless one.
std::unique_ptr<AccountServices> makeAccountServices(client::ClientContext& ctx, AccountSettings settings);
// A session on the embedded cloud `cloud` (which outlives the set), with `credentials`, and no browser
// unless one is set: the embedded cloud has no provider page to show.
std::unique_ptr<AccountServices> makeEmbeddedAccountServices(EmbeddedCloudBackend& cloud,
                                                             std::unique_ptr<platform::CredentialStore> credentials,
                                                             AccountSettings settings = {});
// What an in-process run gives each client: a session on the run's embedded cloud, the credential kept for
// the run only, and the deployment settings of the client.
void useEmbeddedCloud(client::ClientContext& ctx, EmbeddedCloudBackend& cloud);

// Makes `services` this client's set; false when one is in use already.
bool installAccountServices(client::ClientContext& ctx, std::unique_ptr<AccountServices> services);
// The client's set; the real one from the deployment settings when none was installed.
AccountServices& accountServices(client::ClientContext& ctx);

}  // namespace kop::account
