#include "net/client_services.h"

#include <algorithm>

#include "client/context.h"
#include "economy/catalogs/profile_defaults.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

namespace kop::net {
namespace {

// Holds a stand-in service for the life of the client and registers it as the context's instance.
template <class Service, class Impl>
class StandIn : public engine::Component {
 public:
  template <class... A>
  StandIn(client::ClientContext& ctx, A&&... args) : ctx_(ctx), impl_(std::forward<A>(args)...) {}
  ~StandIn() override { ctx_.controllers().unregisterInstance<Service>(&impl_); }
  void awake() override { ctx_.controllers().registerInstance<Service>(&impl_); }
  Impl& impl() { return impl_; }

 private:
  client::ClientContext& ctx_;
  Impl impl_;
};

// A service that is already registered wins, and the arguments are then unused. Otherwise they are
// forwarded to the constructor of Impl, and the reference returned points into the new component.
template <class Service, class Impl, class... A>
Service& ensure(client::ClientContext& ctx, const char* name, A&&... args) {
  if (auto* s = ctx.controllers().get<Service>()) return *s;
  auto& obj = ctx.world().create(name);
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<StandIn<Service, Impl>>(ctx, std::forward<A>(args)...).impl();
}

// Offers the context's voice service to the controllers (the loading overlay waits on its sign-in) for
// the life of the client.
class VoiceRegistration final : public engine::Component {
 public:
  explicit VoiceRegistration(client::ClientContext& ctx) : ctx_(ctx) {}
  ~VoiceRegistration() override { ctx_.controllers().unregisterInstance<platform::VoiceChat>(&ctx_.voice()); }
  void awake() override { ctx_.controllers().registerInstance<platform::VoiceChat>(&ctx_.voice()); }

 private:
  client::ClientContext& ctx_;
};

// Answers from the local preferences and the profile defaults until the profile cache registers itself.
class PreferenceProfile : public LobbyProfile {
 public:
  explicit PreferenceProfile(client::ClientContext& ctx) : ctx_(ctx) {
    auto defaults = economy::loadProfileDefaults(ctx.contentDir(), ctx.catalogs());
    // If the defaults cannot be loaded, both lists stay empty and ownsCharacter() answers false
    // for every code.
    if (defaults.ok()) {
      police_ = defaults.defaults->defaultPoliceChar;
      robber_ = defaults.defaults->defaultRobberChar;
    }
  }
  bool isGuest() const override {
    return ui::parseSignInPlatform(ctx_.world().prefs().getString(ui::prefs::kPlatform)) == ui::SignInPlatform::Guest;
  }
  std::string email() const override { return ctx_.world().prefs().getString(ui::prefs::kEmail); }
  // The name is kept in this object only and is empty until setUserName() is called.
  std::string userName() const override { return name_; }
  void setUserName(const std::string& name) override { name_ = name; }
  bool ownsCharacter(bool police, const std::string& code) const override {
    // The flag picks the list, so a code found only among the robbers does not count as an owned
    // police character.
    const auto& list = police ? police_ : robber_;
    return std::find(list.begin(), list.end(), code) != list.end();
  }

 private:
  client::ClientContext& ctx_;
  std::vector<std::string> police_, robber_;
  std::string name_;
};

}  // namespace

platform::VoiceChat& voiceChat(client::ClientContext& ctx) {
  if (!ctx.controllers().get<platform::VoiceChat>()) {
    auto& obj = ctx.world().create("VoiceChat");
    ctx.world().dontDestroyOnLoad(obj);
    obj.addComponent<VoiceRegistration>(ctx);
  }
  return ctx.voice();
}

LobbyProfile& lobbyProfile(client::ClientContext& ctx) {
  // ctx appears twice on purpose: the first is for ensure() and the component, the second is
  // passed on to the PreferenceProfile constructor.
  return ensure<LobbyProfile, PreferenceProfile>(ctx, "LobbyProfileStandIn", ctx);
}

}  // namespace kop::net
