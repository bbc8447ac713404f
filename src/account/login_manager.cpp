#include "account/login_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/menu_paths.h"
#include "account/ui_access.h"
#include "client/context.h"
#include "economy/catalogs/profile_defaults.h"
#include "engine/game_object.h"
#include "engine/world.h"
#include "net/connection_manager.h"
#include "net/notifications.h"
#include "ui/preference_keys.h"

namespace kop::account {

std::string formatN0(std::int64_t value) {
  const bool negative = value < 0;
  auto digits = std::to_string(negative ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

LoginManager::LoginManager(client::ClientContext& ctx) : ctx_(ctx), data_(userData(ctx)) {}

LoginManager::~LoginManager() {
  *alive_ = false;
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void LoginManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "LoginManager");
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  InitializeCloud();
  loadDefaults();
  // A profile already in the cache keeps its record reachable until the sign-in of this scene completes.
  if (!data_.userID.empty() && !data_.isGuest()) userlogID = data_.userID;
  registerOperations();
}

void LoginManager::InitializeCloud() { services_ = &accountServices(ctx_); }

void LoginManager::loadDefaults() {
  auto loaded = economy::loadProfileDefaults(ctx_.contentDir(), ctx_.catalogs());
  if (!loaded.ok()) {
    for (const auto& e : loaded.errors) ctx_.log().error("profile defaults: {}", e);
    return;
  }
  const auto& d = *loaded.defaults;
  defaultPoliceChar = d.defaultPoliceChar;
  defaultRobberChar = d.defaultRobberChar;
  defaultPets = d.defaultPets;
  defaultPoliceQuickChat = d.defaultPoliceQuickChat;
  defaultRobberQuickChat = d.defaultRobberQuickChat;
  defaultEmote = d.defaultEmote;
  defaultUnlockBuyPolice = d.defaultUnlockBuyPolice;
  defaultUnlockBuyRobber = d.defaultUnlockBuyRobber;
  defaultUnlockBuyPet = d.defaultUnlockBuyPet;
  defaultUnlockBuyPoliceQuickChat = d.defaultUnlockBuyPoliceQuickChat;
  defaultUnlockBuyRobberQuickChat = d.defaultUnlockBuyRobberQuickChat;
  defaultUnlockBuyEmote = d.defaultUnlockBuyEmote;
  defaultCurrentSlotPoliceQuickchat = d.defaultCurrentSlotPoliceQuickchat;
  defaultCurrentSlotRobberQuickchat = d.defaultCurrentSlotRobberQuickchat;
  defaultCurrentSlotRobberEmote = d.defaultCurrentSlotRobberEmote;
}

void LoginManager::registerOperations() {
  auto& ops = world().ops();
  const auto h = handle();
  const std::string p = "LoginManager.";
  auto simple = [&](const char* name, void (LoginManager::*fn)()) {
    ops.addSimple(
        p + name, [this, fn] { (this->*fn)(); }, h);
  };
  auto text = [&](const char* name, void (LoginManager::*fn)(const std::string&)) {
    ops.addTyped<std::string>(
        p + name, [this, fn](const std::string& v) { (this->*fn)(v); }, h);
  };
  auto integer = [&](const char* name, void (LoginManager::*fn)(std::int32_t)) {
    ops.addTyped<int>(
        p + name, [this, fn](int v) { (this->*fn)(v); }, h);
  };
  auto list = [&](const char* name, void (LoginManager::*fn)(const CodeList&)) {
    ops.add(
        p + name,
        [this, fn](const engine::OpArgs& a) {
          (this->*fn)(CodeList(a.begin(), a.end()));
          return engine::Status::success();
        },
        h);
  };
  auto three = [&](const char* name,
                   void (LoginManager::*fn)(const std::string&, const std::string&, const std::string&)) {
    ops.addTyped<std::string, std::string, std::string>(
        p + name,
        [this, fn](const std::string& a, const std::string& b, const std::string& c) { (this->*fn)(a, b, c); }, h);
  };
  auto two = [&](const char* name, void (LoginManager::*fn)(const std::string&, const std::string&)) {
    ops.addTyped<std::string, std::string>(
        p + name, [this, fn](const std::string& a, const std::string& b) { (this->*fn)(a, b); }, h);
  };

  simple("InitializeCloud", &LoginManager::InitializeCloud);
  simple("RefreshData", &LoginManager::RefreshData);
  simple("LoadUserData", &LoginManager::LoadUserData);
  simple("UpdateDisplayCurrency", &LoginManager::UpdateDisplayCurrency);
  simple("GuestLogin", &LoginManager::GuestLogin);
  simple("SignOutAccount", &LoginManager::SignOutAccount);
  simple("EnableOnlineButtonGuest", &LoginManager::EnableOnlineButtonGuest);
  simple("DelayAssign", &LoginManager::DelayAssign);
  ops.addTyped<bool>(
      p + "OnHideGame", [this](bool shown) { OnHideGame(shown); }, h);

  text("UpdateUsernameDatabase", &LoginManager::UpdateUsernameDatabase);
  text("UpdateUsernameAuth", &LoginManager::UpdateUsernameAuth);
  text("UpdateEmail", &LoginManager::UpdateEmail);
  text("UpdatePlatform", &LoginManager::UpdatePlatform);
  text("UpdateBirthday", &LoginManager::UpdateBirthday);
  text("UpdateGender", &LoginManager::UpdateGender);
  text("SetUsernameCloud", &LoginManager::SetUsernameCloud);
  integer("UpdateCoin", &LoginManager::UpdateCoin);
  integer("UpdateTotalCollectedCoin", &LoginManager::UpdateTotalCollectedCoin);
  integer("UpdateIngameCoin", &LoginManager::UpdateIngameCoin);
  integer("UpdateTotalCollectedIngameCoin", &LoginManager::UpdateTotalCollectedIngameCoin);
  integer("UpdateIngameClaimed", &LoginManager::UpdateIngameClaimed);
  integer("UpdateDiamond", &LoginManager::UpdateDiamond);
  integer("UpdateTotalCollectedDiamond", &LoginManager::UpdateTotalCollectedDiamond);
  list("UpdatePoliceCharacters", &LoginManager::UpdatePoliceCharacters);
  list("UpdateRobberCharacters", &LoginManager::UpdateRobberCharacters);
  list("UpdatePetCharacters", &LoginManager::UpdatePetCharacters);
  list("UpdatePoliceQuickChat", &LoginManager::UpdatePoliceQuickChat);
  list("UpdateRobberQuickChat", &LoginManager::UpdateRobberQuickChat);
  list("UpdateEmote", &LoginManager::UpdateEmote);
  list("UpdateUnlockBuyPolice", &LoginManager::UpdateUnlockBuyPolice);
  list("UpdateUnlockBuyRobber", &LoginManager::UpdateUnlockBuyRobber);
  list("UpdateUnlockBuyPet", &LoginManager::UpdateUnlockBuyPet);
  list("UpdateUnlockBuyPoliceQuickchat", &LoginManager::UpdateUnlockBuyPoliceQuickchat);
  list("UpdateUnlockBuyRobberQuickchat", &LoginManager::UpdateUnlockBuyRobberQuickchat);
  list("UpdateUnlockBuyEmote", &LoginManager::UpdateUnlockBuyEmote);
  list("UpdateCodeRedeemed", &LoginManager::UpdateCodeRedeemed);
  list("UpdateCurrentQuickchatSlotPolice", &LoginManager::UpdateCurrentQuickchatSlotPolice);
  list("UpdateCurrentQuickchatSlotRobber", &LoginManager::UpdateCurrentQuickchatSlotRobber);
  list("UpdateCurrentEmoteSlot", &LoginManager::UpdateCurrentEmoteSlot);
  list("SavingQuickchatSlotPolice", &LoginManager::SavingQuickchatSlotPolice);
  list("SavingQuickchatSlotRobber", &LoginManager::SavingQuickchatSlotRobber);
  list("SavingEmote", &LoginManager::SavingEmote);

  integer("AdjustCoin", &LoginManager::AdjustCoin);
  integer("AdjustDiamond", &LoginManager::AdjustDiamond);
  integer("AdjustIngameCoin", &LoginManager::AdjustIngameCoin);
  integer("AdjustTotalCollectedCoin", &LoginManager::AdjustTotalCollectedCoin);
  integer("AdjustTotalCollectedDiamond", &LoginManager::AdjustTotalCollectedDiamond);
  integer("AdjustTotalCollectedIngameCoin", &LoginManager::AdjustTotalCollectedIngameCoin);
  integer("AdjustBothCoin", &LoginManager::AdjustBothCoin);
  integer("AdjustIngameClaimed", &LoginManager::AdjustIngameClaimed);
  integer("WebShopAdjustDiamond", &LoginManager::WebShopAdjustDiamond);

  text("AddNewPoliceChar", &LoginManager::AddNewPoliceChar);
  text("AddNewRobberChar", &LoginManager::AddNewRobberChar);
  text("AddNewPetChar", &LoginManager::AddNewPetChar);
  text("AddNewPoliceQuickchat", &LoginManager::AddNewPoliceQuickchat);
  text("AddNewRobberQuickchat", &LoginManager::AddNewRobberQuickchat);
  text("AddNewEmote", &LoginManager::AddNewEmote);
  text("AddNewUnlockBuyPolice", &LoginManager::AddNewUnlockBuyPolice);
  text("AddNewUnlockBuyRobber", &LoginManager::AddNewUnlockBuyRobber);
  text("AddNewUnlockBuyPet", &LoginManager::AddNewUnlockBuyPet);
  text("AddNewUnlockBuyPoliceQuickchat", &LoginManager::AddNewUnlockBuyPoliceQuickchat);
  text("AddNewUnlockBuyRobberQuickchat", &LoginManager::AddNewUnlockBuyRobberQuickchat);
  text("AddNewUnlockBuyEmote", &LoginManager::AddNewUnlockBuyEmote);
  text("AddNewCodeRedeem", &LoginManager::AddNewCodeRedeem);
  text("AddNewCurrentQuickchatSlotPolice", &LoginManager::AddNewCurrentQuickchatSlotPolice);
  text("AddNewCurrentQuickchatSlotRobber", &LoginManager::AddNewCurrentQuickchatSlotRobber);
  text("AddNewCurrentEmoteSlot", &LoginManager::AddNewCurrentEmoteSlot);

  three("LoginGateway", &LoginManager::LoginGateway);
  three("CloudLogin", &LoginManager::CloudLogin);
  three("CloudRegister", &LoginManager::CloudRegister);
  two("SignInCustomEmail", &LoginManager::SignInCustomEmail);
  two("RegisterCustomEmail", &LoginManager::RegisterCustomEmail);
}

void LoginManager::notice(const std::string& text) { net::notifications(ctx_).PopupNotification(text); }

void LoginManager::MenuRouting() {
  auto& w = world();
  if (data_.startAlreadyClicked) {
    uiaccess::hide(w, paths::kStartMenu);
    uiaccess::hide(w, paths::kOrangeBG);
    auto& prefs = w.prefs();
    if (prefs.getString(ui::prefs::kHostLeaveRoom).empty() && prefs.getString(ui::prefs::kIsBanned).empty()) {
      uiaccess::show(w, paths::kMainMenuGO);
      uiaccess::hide(w, paths::kFindRoomPage);
    } else {
      uiaccess::hide(w, paths::kMainMenuGO);
      uiaccess::show(w, paths::kFindRoomPage);
    }
  } else {
    uiaccess::show(w, paths::kStartMenu);
    uiaccess::show(w, paths::kOrangeBG);
  }
}

void LoginManager::EnableOnlineButtonGuest() {
  auto* keeper = ctx_.controllers().get<net::ConnectionManager>();
  auto* online = uiaccess::node(world(), paths::kOnlineBtn);
  if (keeper && keeper->hasJoinLobby && online && !online->visible()) online->setInteractable(true);
}

void LoginManager::OnHideGame(bool isGameShown) { timeScale = isGameShown ? 1.0f : 0.0f; }

void LoginManager::DelayAssign() { data_.onAssignSlotList(); }

void LoginManager::describe(nlohmann::json& out) const {
  out["userlogID"] = userlogID;
  out["userSuperSpecial"] = userSuperSpecial;
  out["timeScale"] = timeScale;
  out["signedInUser"] = User ? User->email : "";
  out["defaultPoliceChar"] = defaultPoliceChar;
  out["defaultRobberChar"] = defaultRobberChar;
  out["defaultPets"] = defaultPets;
}

}  // namespace kop::account
