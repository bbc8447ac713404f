/*
 * Prepares the account controller for a scene and exposes its methods as named operations. On
 * awake it claims its place in the registry, binds the account services, copies the profile
 * defaults, registers the operations and subscribes to rebased balance changes, in that order, so
 * services and defaults are set up before an operation can be called. userlogID ties the cached
 * profile to the account whose changes are accepted. The remaining methods adjust menu objects
 * from the shared user data and preferences, or report state for inspection.
 */
#include "account/login_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_operations.h"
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

// Groups digits in threes with commas and puts the sign back last, so it never takes part in the
// counting. For example, -1234 gives -1,234 and 0 stays 0.
std::string formatN0(std::int64_t value) {
  const bool negative = value < 0;
  auto digits = std::to_string(negative ? -value : value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, this one included, are a multiple of
    // three. For 1234567 that is at i=1 (6 left) and i=4 (3 left), giving 1,234,567. The test i >
    // 0 keeps 123 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

LoginManager::LoginManager(client::ClientContext& ctx) : ctx_(ctx), data_(userData(ctx)) {}

LoginManager::~LoginManager() {
  *alive_ = false;
  // An instance whose registration was refused must not unregister, since it never held the place.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void LoginManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "LoginManager");
  if (!registered_) {
    gameObject().destroyComponent(*this);
    // Returning here keeps a refused instance from registering operations or subscribing to the
    // sync, and nothing touches the component after its destruction is requested.
    return;
  }
  InitializeCloud();
  loadDefaults();
  // A profile already in the cache keeps its record reachable until the sign-in of this scene completes.
  if (!data_.userID.empty() && !data_.isGuest()) userlogID = data_.userID;
  registerOperations();
  // A balance change that had to be laid on a value the cloud changed meanwhile: the cache reads the result.
  std::weak_ptr<bool> alive = alive_;
  data_.sync().whenRebasedLands([this, alive](const std::string& account) {
    // Liveness is tested first because the comparison reads a member. The account test drops a
    // result that lands after the player has switched to another account.
    if (!alive.expired() && account == userlogID) RefreshData();
  });
}

// Also registered as an operation; running it again only fetches the pointer again and leaves the
// sign-in state alone.
void LoginManager::InitializeCloud() { services_ = &accountServices(ctx_); }

// All or nothing: if loading fails, every error is logged, the default lists keep their earlier
// contents, and awake carries on with the operations.
void LoginManager::loadDefaults() {
  auto loaded = economy::loadProfileDefaults(ctx_.contentDir(), ctx_.catalogs());
  if (!loaded.ok()) {
    for (const auto& e : loaded.errors) ctx_.log().error("profile defaults: {}", e);
    return;
  }
  // Refers into the local `loaded`, so the lists have to be copied out before returning. A list
  // added to the profile defaults needs its own line here to reach this class.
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
  // These helpers capture by reference because they are used only inside this function. The
  // handlers they build outlive it, so those capture `this` and the method pointer by value.
  auto simple = [&](engine::OperationName name, void (LoginManager::*fn)()) {
    ops.addSimple(
        name, [this, fn] { (this->*fn)(); }, h);
  };
  auto text = [&](engine::OperationName name, void (LoginManager::*fn)(const std::string&)) {
    ops.addTyped<std::string>(
        name, [this, fn](const std::string& v) { (this->*fn)(v); }, h);
  };
  auto integer = [&](engine::OperationName name, void (LoginManager::*fn)(std::int32_t)) {
    ops.addTyped<int>(
        name, [this, fn](int v) { (this->*fn)(v); }, h);
  };
  // Uses the untyped form because the number of codes varies. No arguments at all reach the method
  // as an empty list, not as an error.
  auto list = [&](engine::OperationName name, void (LoginManager::*fn)(const CodeList&)) {
    ops.add(
        name,
        [this, fn](const engine::OpArgs& a) {
          (this->*fn)(CodeList(a.begin(), a.end()));
          // The methods return nothing, so success says only that the call was made, not that the
          // cloud accepted a change.
          return engine::Status::success();
        },
        h);
  };
  auto three = [&](engine::OperationName name,
                   void (LoginManager::*fn)(const std::string&, const std::string&, const std::string&)) {
    ops.addTyped<std::string, std::string, std::string>(
        name, [this, fn](const std::string& a, const std::string& b, const std::string& c) { (this->*fn)(a, b, c); },
        h);
  };
  auto two = [&](engine::OperationName name, void (LoginManager::*fn)(const std::string&, const std::string&)) {
    ops.addTyped<std::string, std::string>(
        name, [this, fn](const std::string& a, const std::string& b) { (this->*fn)(a, b); }, h);
  };

  // Methods within a group share one signature, so a name paired with the wrong method still
  // compiles; check each pair by eye when adding one.
  simple(ops::kLoginManagerInitializeCloud, &LoginManager::InitializeCloud);
  simple(ops::kLoginManagerRefreshData, &LoginManager::RefreshData);
  simple(ops::kLoginManagerLoadUserData, &LoginManager::LoadUserData);
  simple(ops::kLoginManagerUpdateDisplayCurrency, &LoginManager::UpdateDisplayCurrency);
  simple(ops::kLoginManagerGuestLogin, &LoginManager::GuestLogin);
  simple(ops::kLoginManagerSignOutAccount, &LoginManager::SignOutAccount);
  simple(ops::kLoginManagerEnableOnlineButtonGuest, &LoginManager::EnableOnlineButtonGuest);
  simple(ops::kLoginManagerDelayAssign, &LoginManager::DelayAssign);
  // Registered directly because no helper above takes a bool.
  ops.addTyped<bool>(
      ops::kLoginManagerOnHideGame, [this](bool shown) { OnHideGame(shown); }, h);

  text(ops::kLoginManagerUpdateUsernameDatabase, &LoginManager::UpdateUsernameDatabase);
  text(ops::kLoginManagerUpdateUsernameAuth, &LoginManager::UpdateUsernameAuth);
  text(ops::kLoginManagerUpdateEmail, &LoginManager::UpdateEmail);
  text(ops::kLoginManagerUpdatePlatform, &LoginManager::UpdatePlatform);
  text(ops::kLoginManagerUpdateBirthday, &LoginManager::UpdateBirthday);
  text(ops::kLoginManagerUpdateGender, &LoginManager::UpdateGender);
  text(ops::kLoginManagerSetUsernameCloud, &LoginManager::SetUsernameCloud);
  integer(ops::kLoginManagerUpdateCoin, &LoginManager::UpdateCoin);
  integer(ops::kLoginManagerUpdateTotalCollectedCoin, &LoginManager::UpdateTotalCollectedCoin);
  integer(ops::kLoginManagerUpdateIngameCoin, &LoginManager::UpdateIngameCoin);
  integer(ops::kLoginManagerUpdateTotalCollectedIngameCoin, &LoginManager::UpdateTotalCollectedIngameCoin);
  integer(ops::kLoginManagerUpdateIngameClaimed, &LoginManager::UpdateIngameClaimed);
  integer(ops::kLoginManagerUpdateDiamond, &LoginManager::UpdateDiamond);
  integer(ops::kLoginManagerUpdateTotalCollectedDiamond, &LoginManager::UpdateTotalCollectedDiamond);
  // Each argument is one code, and all of them arrive together in a single list.
  list(ops::kLoginManagerUpdatePoliceCharacters, &LoginManager::UpdatePoliceCharacters);
  list(ops::kLoginManagerUpdateRobberCharacters, &LoginManager::UpdateRobberCharacters);
  list(ops::kLoginManagerUpdatePetCharacters, &LoginManager::UpdatePetCharacters);
  list(ops::kLoginManagerUpdatePoliceQuickChat, &LoginManager::UpdatePoliceQuickChat);
  list(ops::kLoginManagerUpdateRobberQuickChat, &LoginManager::UpdateRobberQuickChat);
  list(ops::kLoginManagerUpdateEmote, &LoginManager::UpdateEmote);
  list(ops::kLoginManagerUpdateUnlockBuyPolice, &LoginManager::UpdateUnlockBuyPolice);
  list(ops::kLoginManagerUpdateUnlockBuyRobber, &LoginManager::UpdateUnlockBuyRobber);
  list(ops::kLoginManagerUpdateUnlockBuyPet, &LoginManager::UpdateUnlockBuyPet);
  list(ops::kLoginManagerUpdateUnlockBuyPoliceQuickchat, &LoginManager::UpdateUnlockBuyPoliceQuickchat);
  list(ops::kLoginManagerUpdateUnlockBuyRobberQuickchat, &LoginManager::UpdateUnlockBuyRobberQuickchat);
  list(ops::kLoginManagerUpdateUnlockBuyEmote, &LoginManager::UpdateUnlockBuyEmote);
  list(ops::kLoginManagerUpdateCodeRedeemed, &LoginManager::UpdateCodeRedeemed);
  list(ops::kLoginManagerUpdateCurrentQuickchatSlotPolice, &LoginManager::UpdateCurrentQuickchatSlotPolice);
  list(ops::kLoginManagerUpdateCurrentQuickchatSlotRobber, &LoginManager::UpdateCurrentQuickchatSlotRobber);
  list(ops::kLoginManagerUpdateCurrentEmoteSlot, &LoginManager::UpdateCurrentEmoteSlot);
  list(ops::kLoginManagerSavingQuickchatSlotPolice, &LoginManager::SavingQuickchatSlotPolice);
  list(ops::kLoginManagerSavingQuickchatSlotRobber, &LoginManager::SavingQuickchatSlotRobber);
  list(ops::kLoginManagerSavingEmote, &LoginManager::SavingEmote);

  // Amounts are signed and passed on unchanged, so a negative argument reaches the method as it
  // is; registration sets no range.
  integer(ops::kLoginManagerAdjustCoin, &LoginManager::AdjustCoin);
  integer(ops::kLoginManagerAdjustDiamond, &LoginManager::AdjustDiamond);
  integer(ops::kLoginManagerAdjustIngameCoin, &LoginManager::AdjustIngameCoin);
  integer(ops::kLoginManagerAdjustTotalCollectedCoin, &LoginManager::AdjustTotalCollectedCoin);
  integer(ops::kLoginManagerAdjustTotalCollectedDiamond, &LoginManager::AdjustTotalCollectedDiamond);
  integer(ops::kLoginManagerAdjustTotalCollectedIngameCoin, &LoginManager::AdjustTotalCollectedIngameCoin);
  integer(ops::kLoginManagerAdjustBothCoin, &LoginManager::AdjustBothCoin);
  integer(ops::kLoginManagerAdjustIngameClaimed, &LoginManager::AdjustIngameClaimed);
  integer(ops::kLoginManagerWebShopAdjustDiamond, &LoginManager::WebShopAdjustDiamond);

  // These take a single code per call, unlike the list operations above.
  text(ops::kLoginManagerAddNewPoliceChar, &LoginManager::AddNewPoliceChar);
  text(ops::kLoginManagerAddNewRobberChar, &LoginManager::AddNewRobberChar);
  text(ops::kLoginManagerAddNewPetChar, &LoginManager::AddNewPetChar);
  text(ops::kLoginManagerAddNewPoliceQuickchat, &LoginManager::AddNewPoliceQuickchat);
  text(ops::kLoginManagerAddNewRobberQuickchat, &LoginManager::AddNewRobberQuickchat);
  text(ops::kLoginManagerAddNewEmote, &LoginManager::AddNewEmote);
  text(ops::kLoginManagerAddNewUnlockBuyPolice, &LoginManager::AddNewUnlockBuyPolice);
  text(ops::kLoginManagerAddNewUnlockBuyRobber, &LoginManager::AddNewUnlockBuyRobber);
  text(ops::kLoginManagerAddNewUnlockBuyPet, &LoginManager::AddNewUnlockBuyPet);
  text(ops::kLoginManagerAddNewUnlockBuyPoliceQuickchat, &LoginManager::AddNewUnlockBuyPoliceQuickchat);
  text(ops::kLoginManagerAddNewUnlockBuyRobberQuickchat, &LoginManager::AddNewUnlockBuyRobberQuickchat);
  text(ops::kLoginManagerAddNewUnlockBuyEmote, &LoginManager::AddNewUnlockBuyEmote);
  text(ops::kLoginManagerAddNewCodeRedeem, &LoginManager::AddNewCodeRedeem);
  text(ops::kLoginManagerAddNewCurrentQuickchatSlotPolice, &LoginManager::AddNewCurrentQuickchatSlotPolice);
  text(ops::kLoginManagerAddNewCurrentQuickchatSlotRobber, &LoginManager::AddNewCurrentQuickchatSlotRobber);
  text(ops::kLoginManagerAddNewCurrentEmoteSlot, &LoginManager::AddNewCurrentEmoteSlot);

  // Arguments are passed by position. For LoginGateway the order is e-mail, password, platform, as
  // LoginAccount::OnSuccess calls it; since all three are strings, a swapped pair would not be
  // caught by the types.
  three(ops::kLoginManagerLoginGateway, &LoginManager::LoginGateway);
  three(ops::kLoginManagerCloudLogin, &LoginManager::CloudLogin);
  three(ops::kLoginManagerCloudRegister, &LoginManager::CloudRegister);
  // For SignInCustomEmail the e-mail comes first and the password second, as in the sign-in form's
  // call.
  two(ops::kLoginManagerSignInCustomEmail, &LoginManager::SignInCustomEmail);
  two(ops::kLoginManagerRegisterCustomEmail, &LoginManager::RegisterCustomEmail);
}

void LoginManager::notice(const std::string& text) { net::notifications(ctx_).PopupNotification(text); }

// Chooses the screen from the start flag alone, whereas LoginAccount::OnShown also asks whether a
// sign-in is due. Before start is pressed it only shows the title objects and leaves the main menu
// and room page as they are.
void LoginManager::MenuRouting() {
  auto& w = world();
  if (data_.startAlreadyClicked) {
    uiaccess::hide(w, paths::kStartMenu);
    uiaccess::hide(w, paths::kOrangeBG);
    auto& prefs = w.prefs();
    // Either preference being non-empty is enough to open the room page instead of the main menu.
    // They are only read here, so while one stays set, later calls take the same route.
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

// Only ever enables the button: it neither shows nor disables it, and does nothing while the lobby
// isn't joined or the node is missing.
void LoginManager::EnableOnlineButtonGuest() {
  auto* keeper = ctx_.controllers().get<net::ConnectionManager>();
  auto* online = uiaccess::node(world(), paths::kOnlineBtn);
  if (keeper && keeper->hasJoinLobby && online && !online->visible()) online->setInteractable(true);
}

// The argument is true while the game is shown, the reverse of what the method's name suggests:
// true gives 1 and false gives 0.
void LoginManager::OnHideGame(bool isGameShown) { timeScale = isGameShown ? 1.0f : 0.0f; }

void LoginManager::DelayAssign() { data_.onAssignSlotList(); }

void LoginManager::describe(nlohmann::json& out) const {
  out["userlogID"] = userlogID;
  out["userSuperSpecial"] = userSuperSpecial;
  out["timeScale"] = timeScale;
  // With no signed-in user the key is still written, as an empty string, so readers can count on
  // it being there.
  out["signedInUser"] = User ? User->email : "";
  out["defaultPoliceChar"] = defaultPoliceChar;
  out["defaultRobberChar"] = defaultRobberChar;
  out["defaultPets"] = defaultPets;
}

}  // namespace kop::account
