/*
 * Gives each client a single set of feed services and ties its life to a game object that survives
 * scene loads. A holder component owns the set, registers it with the client's controllers and
 * polls it on every update, which is what lets finished requests complete. feedServices() returns
 * the registered set and installs a default one on first use, so a custom set has to be installed
 * before that.
 */
#include "account/feed_services.h"

#include "account/cloud/curl_http_client.h"
#include "client/context.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kop::account {
namespace {

// Keeps the set alive across scene loads and runs the finished requests' completions every frame.
class FeedServicesHolder final : public engine::Component {
 public:
  FeedServicesHolder(client::ClientContext& ctx, std::unique_ptr<FeedServices> services)
      : ctx_(ctx), services_(std::move(services)) {}
  // Unregistered in the destructor body, while services_ still exists; the member is destroyed
  // only afterwards, so the controllers do not keep a dangling pointer.
  ~FeedServicesHolder() override { ctx_.controllers().unregisterInstance(services_.get()); }
  std::string_view typeName() const override { return "FeedServices"; }
  void awake() override { registered_ = ctx_.controllers().registerUnlisted(services_.get()); }
  void update() override { services_->poll(); }
  bool registered() const { return registered_; }

 private:
  client::ClientContext& ctx_;
  std::unique_ptr<FeedServices> services_;
  bool registered_ = false;
};

}  // namespace

FeedServices::FeedServices(std::unique_ptr<platform::HttpClient> http, std::filesystem::path cacheDir)
    : http_(std::move(http)), cacheDir_(std::move(cacheDir)) {}

FeedServices::~FeedServices() = default;

std::unique_ptr<net::RemoteFeed> FeedServices::feed(client::ClientContext& ctx, const std::string& name,
                                                    const std::string& specificKey, const std::string& fileName) {
  // The feed is built on this set's HTTP client by reference, so it should not outlive the set.
  return std::make_unique<net::RemoteFeed>(*http_, cacheDir_, name, net::feedUrl(ctx.settings(), specificKey, fileName),
                                           ctx.logger());
}

bool installFeedServices(client::ClientContext& ctx, std::unique_ptr<FeedServices> services) {
  // The set passed in is destroyed on this path, since ownership was already handed over.
  if (ctx.controllers().get<FeedServices>()) return false;
  auto& obj = ctx.world().create("FeedServices");
  ctx.world().dontDestroyOnLoad(obj);
  auto& holder = obj.addComponent<FeedServicesHolder>(ctx, std::move(services));
  // registered_ is set in awake(), so this answer relies on addComponent having run it already.
  return holder.registered();
}

FeedServices& feedServices(client::ClientContext& ctx) {
  if (auto* s = ctx.controllers().get<FeedServices>()) return *s;
  installFeedServices(
      ctx, std::make_unique<FeedServices>(std::make_unique<CurlHttpClient>(2), net::feedCacheDir(ctx.homeDir())));
  return *ctx.controllers().get<FeedServices>();
}

}  // namespace kop::account
