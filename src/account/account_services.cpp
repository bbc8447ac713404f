/*
 * Builds the set of account services and ties it to the client's world. A set is made either over
 * HTTP or on an embedded cloud, then handed to a holder component on an object that survives scene
 * loads. The holder owns the set, registers it with the client's controllers and polls it each
 * frame. accountServices finds the set through that registration and installs the HTTP one on
 * first use, so a different set has to be installed before anything asks for the services.
 */
#include "account/account_services.h"

#include <spdlog/spdlog.h>

#include "account/cloud/curl_http_client.h"
#include "account/cloud/embedded_cloud.h"
#include "account/cloud/http_cloud.h"
#include "account/cloud/http_webshop_login.h"
#include "account/credential_store.h"
#include "client/context.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::account {
namespace {

// Keeps the set alive across scene loads and polls it at the start of every frame's update.
class AccountServicesHolder final : public engine::Component {
 public:
  AccountServicesHolder(client::ClientContext& ctx, std::unique_ptr<AccountServices> services)
      : ctx_(ctx), services_(std::move(services)) {}
  // Unregisters while services_ is still alive: the destructor body runs before the members are
  // destroyed, so the registry is not left pointing at a freed set.
  ~AccountServicesHolder() override { ctx_.controllers().unregisterInstance(services_.get()); }
  std::string_view typeName() const override { return "AccountServices"; }
  void describe(nlohmann::json& out) const override {
    out["cloudUrl"] = services_->settings.cloudUrl;
    out["credentialStore"] = services_->credentials ? services_->credentials->kind() : "";
  }
  // The result is kept because installAccountServices reads it straight after adding the
  // component, to tell its caller whether the set is in use.
  void awake() override { registered_ = ctx_.controllers().registerInstance(services_.get(), "AccountServices"); }
  void update() override { services_->poll(); }
  bool registered() const { return registered_; }
  AccountServices& services() { return *services_; }

 private:
  client::ClientContext& ctx_;
  std::unique_ptr<AccountServices> services_;
  bool registered_ = false;
};

}  // namespace

void AccountServices::poll() {
  if (auth) auth->poll();
  // One object can serve as both auth and database, seen through two unrelated interfaces, so the
  // pointers are compared after a cross-cast. When they match, auth->poll() has done the work and
  // a second poll in the same frame is skipped. With no auth the cast yields null and the database
  // is polled by itself.
  if (database && database != dynamic_cast<platform::CloudDatabase*>(auth.get())) database->poll();
  if (webShop) webShop->poll();
  if (http) http->poll();
}

std::unique_ptr<AccountServices> makeAccountServices(client::ClientContext& ctx, AccountSettings settings) {
  auto s = std::make_unique<AccountServices>();
  // Built first because the cloud and web shop clients below take a reference to it. It is also
  // the first member of AccountServices, so it is destroyed last, after the objects built on it.
  s->http = std::make_unique<CurlHttpClient>(2);
  auto cloud = std::make_unique<HttpCloud>(*s->http, settings.cloudUrl);
  // The plain pointer is taken before ownership moves into auth. The move leaves the object at its
  // address, so database stays valid for as long as auth keeps that object.
  s->database = cloud.get();
  s->auth = std::move(cloud);
  s->webShop = std::make_unique<HttpWebShopLogin>(*s->http, settings.cloudUrl);
  s->credentials = makeCredentialStore(ctx.homeDir(), parseCredentialBackend(settings.credentialStore));
  s->browser = ctx.headless() ? makeHttpProviderPage(*s->http) : makeSystemBrowser(ctx.os());
  if (!settings.headlessSocialEmail.empty()) s->browser->setProviderEmail(settings.headlessSocialEmail);
  // Moved last, since the lines above still read the cloud address, the credential store name and
  // the social e-mail from it.
  s->settings = std::move(settings);
  return s;
}

std::unique_ptr<AccountServices> makeEmbeddedAccountServices(EmbeddedCloudBackend& cloud,
                                                             std::unique_ptr<platform::CredentialStore> credentials,
                                                             AccountSettings settings) {
  // http and browser stay null in this set. poll() skips a null http, and code that uses the
  // browser must check for it first.
  auto s = std::make_unique<AccountServices>();
  auto session = std::make_unique<EmbeddedCloud>(cloud);
  s->database = session.get();
  s->auth = std::move(session);
  s->webShop = std::make_unique<EmbeddedWebShopLogin>(cloud);
  s->credentials = std::move(credentials);
  s->settings = std::move(settings);
  return s;
}

void useEmbeddedCloud(client::ClientContext& ctx, EmbeddedCloudBackend& cloud) {
  // The empty lookup makes accountSettingsFrom read the process environment, so overrides apply to
  // embedded runs too.
  auto services = makeEmbeddedAccountServices(cloud, makeRunCredentialStore(), accountSettingsFrom(ctx.settings(), {}));
  if (!installAccountServices(ctx, std::move(services)))
    ctx.log().error("the embedded cloud was not installed: this client has its account services already");
}

bool installAccountServices(client::ClientContext& ctx, std::unique_ptr<AccountServices> services) {
  // The first set wins. A refused set is destroyed on return because it was passed by value, while
  // references to the installed one stay valid.
  if (ctx.controllers().get<AccountServices>()) return false;
  auto& obj = ctx.world().create("AccountServices");
  ctx.world().dontDestroyOnLoad(obj);
  // Ownership passes to the holder here. The return value below relies on awake having run by the
  // time addComponent returns.
  auto& holder = obj.addComponent<AccountServicesHolder>(ctx, std::move(services));
  return holder.registered();
}

AccountServices& accountServices(client::ClientContext& ctx) {
  if (auto* s = ctx.controllers().get<AccountServices>()) return *s;
  // Reached on the first call when nothing was installed. From then on installAccountServices
  // returns false for this client.
  installAccountServices(ctx, makeAccountServices(ctx, accountSettingsFrom(ctx.settings(), {})));
  return *ctx.controllers().get<AccountServices>();
}

}  // namespace kop::account
