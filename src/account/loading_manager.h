#pragma once
// LoadingManager: the overlay that waits, after the start button, until the lobby is joined and the voice
// service is signed in. It retries the voice sign-in at most once every `duration` seconds and signs the
// player out when `timeoutDuration` seconds pass without one. Once it has signed out it stays quiet until the
// next sign-in (the overlay is hidden and shows only for a signed-in player).
#include <string>
#include <vector>

#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

class LoadingManager : public engine::Component {
 public:
  explicit LoadingManager(client::ClientContext& ctx) : ctx_(ctx) {}
  ~LoadingManager() override;

  std::string_view typeName() const override { return "LoadingManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;
  void update() override;

  void RelogVoice();

  float duration = 5;       // spacing of the voice sign-in retries
  float timer = 0;          // retry countdown
  bool isCounting = false;  // a retry was made and its countdown runs
  float timeoutdc = 0;      // time left before sign-out
  float timeoutDuration = 15;

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// HideOnGuestAccount: hides the screen objects guests must not see (by path; the redeem entry by default)
// when the "platform" preference is "Guest", and shows them otherwise. Checks when created and on
// RecheckHide ("HideOnGuestAccount.RecheckHide").
class HideOnGuestAccount : public engine::Component {
 public:
  explicit HideOnGuestAccount(client::ClientContext& ctx);
  ~HideOnGuestAccount() override;

  std::string_view typeName() const override { return "HideOnGuestAccount"; }
  void awake() override;
  void RecheckHide();

  std::vector<std::string> objectPaths;  // UI paths of the objects carrying it

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

}  // namespace kop::account
