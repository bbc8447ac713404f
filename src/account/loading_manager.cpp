/*
 * Compares the voice service's state, the lobby flag and the shared user data on each update,
 * shows or hides the waiting overlay to match, and runs two countdowns kept between frames. The
 * first half of update picks the overlay state and may start a voice sign-in, the middle may sign
 * the player out, and the end frees the next retry. The second class stands apart: it sets the
 * visibility of listed objects from a stored preference.
 */
#include "account/loading_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_operations.h"
#include "account/login_manager.h"
#include "account/menu_paths.h"
#include "account/ui_access.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "net/connection_manager.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

namespace kop::account {

LoadingManager::~LoadingManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void LoadingManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "LoadingManager");
  // When registration is refused, registered_ stays false, so the destructor leaves the registry
  // alone.
  if (!registered_) gameObject().destroyComponent(*this);
}

void LoadingManager::RelogVoice() {
  auto* voice = ctx_.controllers().get<platform::VoiceChat>();
  if (!voice || voice->isLoggedIn() || voice->isLoggingIn()) return;
  // The nickname is used only when the label node is absent; a label with empty text still
  // supplies the name.
  auto* label = uiaccess::node(world(), paths::kNameLabel);
  voice->login(label ? label->text : ctx_.nickname());
}

void LoadingManager::update() {
  auto& w = world();
  const float dt = w.clock().deltaTime();
  auto* voice = ctx_.controllers().get<platform::VoiceChat>();
  auto& data = userData(ctx_);
  auto* overlay = uiaccess::node(w, paths::kLoadingGO);
  if (!voice) {
    ctx_.log().warn("no voice manager");
  } else {
    auto* keeper = ctx_.controllers().get<net::ConnectionManager>();
    const bool lobby = keeper && keeper->hasJoinLobby;
    const bool shown = overlay && overlay->visible();
    const bool idle = !voice->isLoggedIn() && !voice->isLoggingIn();
    if (lobby && voice->isLoggedIn()) {
      if (shown) overlay->setVisible(false);
      isCounting = false;
      timer = 0;
    } else if (overlay && !shown && data.startAlreadyClicked && data.userHasLogin) {
      overlay->setVisible(true);
      ctx_.log().info("loading 1st");
      // Set only as the overlay appears, so retries don't extend it. With 5 and 15 seconds, an
      // idle voice service is retried at about 0, 5 and 10, and sign-out follows at about 15.
      timeoutdc = timeoutDuration;
      if (idle && !isCounting) {
        isCounting = true;
        ctx_.log().info("isCounting");
        RelogVoice();
        timer = duration;
      }
    } else if (shown && data.startAlreadyClicked && idle) {
      ctx_.log().info("Last option");
      if (!isCounting) {
        isCounting = true;
        ctx_.log().info("isCounting 2");
        RelogVoice();
        timer = duration;
      }
    }
    // Visibility is read again because the branches above may have changed it since `shown` was
    // taken.
    if (overlay && overlay->visible() && !voice->isLoggedIn()) {
      if (timeoutdc <= 0) {
        timeoutdc = 0;
        // Signed out once; the overlay goes away and shows again only after the next sign-in.
        overlay->setVisible(false);
        if (auto* login = ctx_.controllers().get<LoginManager>()) login->SignOutAccount();
      } else {
        timeoutdc -= dt;
      }
    }
  }
  // Clearing isCounting here is what lets a later update retry.
  if (timer <= 0) {
    timer = 0;
    isCounting = false;
  } else {
    timer -= dt;
  }
}

void LoadingManager::describe(nlohmann::json& out) const {
  out["timer"] = timer;
  out["isCounting"] = isCounting;
  out["timeoutdc"] = timeoutdc;
  out["overlayShown"] = uiaccess::shown(world(), paths::kLoadingGO);
}

HideOnGuestAccount::HideOnGuestAccount(client::ClientContext& ctx) : objectPaths{paths::kRedeemGO}, ctx_(ctx) {}

HideOnGuestAccount::~HideOnGuestAccount() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void HideOnGuestAccount::awake() {
  registered_ = ctx_.controllers().registerInstance(this, "HideOnGuestAccount");
  world().ops().addSimple(
      ops::kHideOnGuestAccountRecheckHide, [this] { RecheckHide(); }, handle());
  RecheckHide();
}

void HideOnGuestAccount::RecheckHide() {
  const bool guest =
      ui::parseSignInPlatform(world().prefs().getString(ui::prefs::kPlatform)) == ui::SignInPlatform::Guest;
  // Both outcomes are written, so a recheck after leaving guest mode brings the objects back.
  for (const auto& p : objectPaths) uiaccess::show(world(), p, !guest);
}

}  // namespace kop::account
