// LoginManager: cloud sign-in and registration, guest sign-in, sign-out.
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/login_manager.h"
#include "account/menu_paths.h"
#include "account/ui_access.h"
#include "client/context.h"
#include "engine/world.h"
#include "net/client_services.h"
#include "net/connection_manager.h"
#include "net/menu_manager.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

namespace kop::account {

using platform::CloudErrorKind;

void LoginManager::LoginGateway(const std::string& email, const std::string& pass, const std::string& platform) {
  CloudLogin(email, pass, platform);
}

void LoginManager::SignInCustomEmail(const std::string& email, const std::string& pass) {
  CloudLogin(email, pass, std::string(ui::signInPlatformText(ui::SignInPlatform::Email)));
}

void LoginManager::RegisterCustomEmail(const std::string& email, const std::string& pass) {
  CloudRegister(email, pass, std::string(ui::signInPlatformText(ui::SignInPlatform::Email)));
}

// Sets whose record is written and starts a new sync session, after which answers to the old
// session's balance writes are dropped. An empty id means nobody: writeFrom and writeMany return
// at once for it.
void LoginManager::startSession(const std::string& accountId) {
  userlogID = accountId;
  data_.sync().newSession();
}

// True when another sign-in or sign-out has begun since `serial` was drawn. Cloud callbacks ask
// this before touching state, or a slow answer could sign the player back in after a sign-out.
bool LoginManager::superseded(int serial, const char* step) const {
  if (serial == signInSerial_) return false;
  ctx_.log().info("{} answered after a later sign-in or sign-out began; its answer is dropped", step);
  return true;
}

// Signs in with the cloud and branches on the answer: success goes to afterCloudSignIn, an unknown
// user is registered with the same details, a missing network ends the attempt but keeps the
// remembered sign-in, and a bad address wipes it.
void LoginManager::CloudLogin(const std::string& email, const std::string& password, const std::string& platform) {
  if (!services_ || !services_->auth) return;
  const int serial = beginSignIn();
  std::weak_ptr<bool> alive = alive_;
  services_->auth->signIn(
      email, password, data_.webShopToken,
      [this, alive, serial, email, password, platform](const platform::CloudResult<platform::CloudUser>& r) {
        if (alive.expired() || superseded(serial, "the cloud sign-in")) return;
        if (r.ok()) return afterCloudSignIn(r.value(), password, platform);
        const auto& e = r.error();
        ctx_.log().warn("Failed to register task with {}", e.message);
        // The same serial goes along, so sign-in and registration count as one attempt;
        // CloudRegister would start a new one.
        if (e.kind == CloudErrorKind::UserNotFound) return cloudRegister(serial, email, password, platform);
        if (e.kind == CloudErrorKind::Network) {
          // Without an answer the player would wait on the title screen for good: say so and let them act.
          notice(e.message);
          return SignOutKeepingSavedSignIn();
        }
        if (e.kind == CloudErrorKind::InvalidEmail || e.kind == CloudErrorKind::MissingEmail) {
          if (ui::parseSignInPlatform(platform) == ui::SignInPlatform::Email)
            notice(e.kind == CloudErrorKind::InvalidEmail ? "Invalid Email" : "Missing Email");
          SignOutAccount();
        }
      });
}

// Turns an accepted sign-in into game state: first the session, then the saved preferences, the
// player data and the menu. RefreshData comes last, once userlogID and the flags belong to the new
// account.
void LoginManager::afterCloudSignIn(const platform::CloudUser& user, const std::string& password,
                                    const std::string& platform) {
  auto& w = world();
  auto& prefs = w.prefs();
  User = user;
  startSession(user.id);
  prefs.setString(ui::prefs::kHasLogin, ui::prefs::kTrueLower);
  prefs.setString(ui::prefs::kPlatform, platform);
  prefs.setString(ui::prefs::kEmail, user.email);
  prefs.setString(ui::prefs::kUserId, user.id);
  userSuperSpecial = services_->settings.isPrivileged(user.email);
  data_.userID = user.id;
  data_.userHasLogin = true;
  data_.username = user.displayName;
  const std::string name = data_.username;
  auto& voice = net::voiceChat(ctx_);
  if (!voice.isLoggedIn() && !name.empty()) voice.login(name);

  uiaccess::hide(w, paths::kLoginGO);
  uiaccess::show(w, paths::kRedeemGO);
  uiaccess::usable(w, paths::kChikyBankBtn);
  uiaccess::usable(w, paths::kOnlineBtn);
  uiaccess::usable(w, paths::kShopBtn);
  // For email the panel, overlay and menu are handled here, ahead of showName, so a nameless
  // player gets the name form with the menu already routed; for other platforms showName alone
  // leads on to the menu.
  if (ui::parseSignInPlatform(platform) == ui::SignInPlatform::Email) {
    if (!services_->credentials || !services_->credentials->save(password))
      ctx_.log().warn("the saved credential could not be stored");
    if (uiaccess::shown(w, paths::kSignInGO)) {
      uiaccess::hide(w, paths::kSignInGO);
      uiaccess::usable(w, paths::kSignInBtn);
    }
    uiaccess::hide(w, paths::kBlockOverlay);
    MenuRouting();
  }
  showName(name);
  RefreshData();
}

// Step 8 of a completed sign-in: the name panel for a nameless player, else the name everywhere it shows.
void LoginManager::showName(const std::string& name) {
  auto& w = world();
  // Returns without lifting the overlay or routing the menu, as the player has to enter a name
  // first.
  if (name.empty()) {
    uiaccess::show(w, paths::kNameForm);
    return;
  }
  if (auto* menu = ctx_.controllers().get<net::MenuManager>()) {
    menu->SetOnLoadUsername(name);
  } else {
    if (auto* label = uiaccess::node(w, paths::kNameLabel)) label->text = name;
    if (auto* field = uiaccess::node(w, paths::kNameInput)) field->setInputTextWithoutNotify(name);
    ctx_.setNickname(name);
  }
  // The nickname is taken from the label rather than from `name`, so the two agree even when the
  // menu manager put a different text there.
  if (auto* label = uiaccess::node(w, paths::kNameLabel)) ctx_.setNickname(label->text);
  uiaccess::hide(w, paths::kBlockOverlay);
  MenuRouting();
}

// A registration asked for directly starts its own attempt, which makes older answers stale; the
// one that follows an unknown user in CloudLogin calls cloudRegister instead.
void LoginManager::CloudRegister(const std::string& email, const std::string& password, const std::string& platform) {
  cloudRegister(beginSignIn(), email, password, platform);
}

// The registration of one sign-in attempt (also the cloud sign-in's own, for a user the cloud does not know).
void LoginManager::cloudRegister(int serial, const std::string& email, const std::string& password,
                                 const std::string& platform) {
  if (email.empty()) {
    ctx_.log().info("Missing email");
    return;
  }
  if (!services_ || !services_->auth) return;
  std::weak_ptr<bool> alive = alive_;
  services_->auth->createUser(
      email, password, data_.webShopToken,
      [this, alive, serial, email, password, platform](const platform::CloudResult<platform::CloudUser>& r) {
        if (alive.expired() || superseded(serial, "the cloud registration")) return;
        // A refused registration leaves the session and user as they were; both are replaced
        // further down, on success alone.
        if (!r.ok()) {
          const auto& e = r.error();
          ctx_.log().warn("Failed to register task with {}", e.message);
          notice(e.kind == CloudErrorKind::EmailAlreadyInUse ? "Email already in use"
                 : e.kind == CloudErrorKind::MissingEmail    ? "Missing Email"
                                                             : "Register Failed");
          return;
        }
        // Copied because the result belongs to the callback, while the delayed step below still
        // needs the user a second later.
        const platform::CloudUser user = r.value();
        User = user;
        // Has to precede the writes below, the first of which passes userlogID as the account to
        // write to.
        startSession(user.id);
        auto& prefs = world().prefs();
        // The record of a new account, every key started at once.
        UserDataManager* data = &data_;
        // The local name is emptied only once the cloud has accepted the empty one, so a failed
        // write leaves it as it was.
        data_.sync().write(userlogID, "Username", "", false, [data](bool ok) {
          if (ok) data->username.clear();
        });
        writeText("Email", email);
        writeText("Platform", platform);
        for (const char* key : {"Coin", "TotalCollectedCoin", "IngameCoin", "TotalCollectedIngameCoin", "IngameClaimed",
                                "Diamond", "TotalCollectedDiamond"})
          writeInt(key, 0);
        writeText("Gender", prefs.getString(ui::prefs::kGender));
        writeText("Birthday", prefs.getString(ui::prefs::kBirthday));
        // The starting sets of a new account. GuestLogin copies the same defaults into memory, so
        // a change to one of them reaches guests too.
        UpdatePoliceCharacters(defaultPoliceChar);
        UpdateRobberCharacters(defaultRobberChar);
        UpdatePetCharacters(defaultPets);
        UpdatePoliceQuickChat(defaultPoliceQuickChat);
        UpdateRobberQuickChat(defaultRobberQuickChat);
        UpdateEmote(defaultEmote);
        UpdateUnlockBuyPolice(defaultUnlockBuyPolice);
        UpdateUnlockBuyRobber(defaultUnlockBuyRobber);
        UpdateUnlockBuyPet(defaultUnlockBuyPet);
        UpdateUnlockBuyPoliceQuickchat(defaultUnlockBuyPoliceQuickChat);
        UpdateUnlockBuyRobberQuickchat(defaultUnlockBuyRobberQuickChat);
        UpdateUnlockBuyEmote(defaultUnlockBuyEmote);
        ctx_.log().info("Done Register, wait 1s, redirect to login");
        // The serial was checked when the answer came and does not cover this delay;
        // afterRegisterWait compares account ids instead.
        invoke("AfterRegister", 1.0,
               [this, user, email, password, platform] { afterRegisterWait(user, email, password, platform); });
      });
}

// Finishes a registration with the saved preferences, refreshed data and opened menu. The session
// and `User` are already in place, set before the record was written.
void LoginManager::afterRegisterWait(const platform::CloudUser& user, const std::string& email,
                                     const std::string& password, const std::string& platform) {
  if (userlogID != user.id) return;  // signed out (or in as someone else) meanwhile
  auto& w = world();
  auto& prefs = w.prefs();
  ctx_.log().info("Successfully Registered, Close login");
  prefs.setString(ui::prefs::kHasLogin, ui::prefs::kTrueLower);
  prefs.setString(ui::prefs::kPlatform, platform);
  prefs.setString(ui::prefs::kEmail, email);
  if (ui::parseSignInPlatform(platform) == ui::SignInPlatform::Email) {
    if (!services_->credentials || !services_->credentials->save(password))
      ctx_.log().warn("the saved credential could not be stored");
    if (uiaccess::shown(w, paths::kSignInGO)) {
      uiaccess::hide(w, paths::kSignInGO);
      uiaccess::usable(w, paths::kSignInBtn);
    }
  }
  prefs.setString(ui::prefs::kUserId, user.id);
  data_.userHasLogin = true;
  RefreshData();
  uiaccess::hide(w, paths::kLoginGO);
  uiaccess::hide(w, paths::kRegisterGO);
  uiaccess::show(w, paths::kRedeemGO);
  uiaccess::usable(w, paths::kChikyBankBtn);
  uiaccess::usable(w, paths::kOnlineBtn);
  uiaccess::usable(w, paths::kShopBtn);
  if (ui::parseSignInPlatform(platform) == ui::SignInPlatform::Email) {
    uiaccess::hide(w, paths::kRegisterGO);
    uiaccess::hide(w, paths::kBlockOverlay);
    MenuRouting();
  }
  showName(user.displayName);
}

// Signs in without the cloud: unlocks, slots and balances are set up in memory from the defaults,
// and the platform and login flag go to the preferences. The name is read from there too, so a
// returning guest keeps it.
void LoginManager::GuestLogin() {
  auto& w = world();
  auto& prefs = w.prefs();
  // The serial is not needed here; the call is made so that a cloud answer still under way counts
  // as superseded.
  beginSignIn();
  data_.ClearVariables();
  ctx_.log().info("Guest Login");
  // A guest has no record: nothing of an earlier account may be written on its behalf.
  User.reset();
  startSession("");
  uiaccess::hide(w, paths::kLoginGO);
  prefs.setString(ui::prefs::kPlatform, std::string(ui::signInPlatformText(ui::SignInPlatform::Guest)));
  prefs.setString(ui::prefs::kHasLogin, ui::prefs::kTrueLower);
  data_.userHasLogin = true;

  const std::string name = prefs.getString(ui::prefs::kUsername);
  data_.username = name;
  userSuperSpecial = false;
  if (auto* room = uiaccess::node(w, paths::kRoomNameInput)) room->setInputTextWithoutNotify(name + "'s Room");

  data_.platform = ui::signInPlatformText(ui::SignInPlatform::Guest);
  data_.policeUnlockChars = defaultPoliceChar;
  data_.robberUnlockChars = defaultRobberChar;
  data_.petUnlockChars = defaultPets;
  data_.policeQuickChat = defaultPoliceQuickChat;
  data_.robberQuickChat = defaultRobberQuickChat;
  data_.emoteUnlocks = defaultEmote;
  data_.unlockBuyPolice = defaultUnlockBuyPolice;
  data_.unlockBuyRobber = defaultUnlockBuyRobber;
  data_.unlockBuyPet = defaultUnlockBuyPet;
  data_.unlockBuyPoliceQuickchat = defaultUnlockBuyPoliceQuickChat;
  data_.unlockBuyRobberQuickchat = defaultUnlockBuyRobberQuickChat;
  data_.unlockBuyEmote = defaultUnlockBuyEmote;
  // The equipped slots start as the same lists as the unlocked quick chats and emotes, so no slot
  // holds something the guest lacks.
  data_.currentQuickslotPolice = defaultPoliceQuickChat;
  data_.currentQuickslotRobber = defaultRobberQuickChat;
  data_.currentEmoteSlot = defaultEmote;
  data_.coin = data_.diamond = data_.ingameCoin = data_.ingameClaimed = 0;
  data_.totalCollectedCoin = data_.totalCollectedDiamond = data_.totalCollectedIngameCoin = 0;
  if (auto* kesh = uiaccess::node(w, paths::kKeshTextGO)) kesh->text = "0";
  if (auto* gold = uiaccess::node(w, paths::kGoldbarTextGO)) gold->text = "0";
  UpdateDisplayCurrency();

  // A guest without a saved name gets the form, but unlike in showName the overlay is lifted and
  // the menu routed either way.
  if (name.empty()) {
    uiaccess::show(w, paths::kNameForm);
  } else {
    if (auto* menu = ctx_.controllers().get<net::MenuManager>())
      menu->SetOnLoadUsername(name);
    else
      ctx_.setNickname(name);
    auto& voice = net::voiceChat(ctx_);
    if (!voice.isLoggedIn()) voice.login(name);
  }
  uiaccess::hide(w, paths::kBlockOverlay);
  MenuRouting();

  uiaccess::hide(w, paths::kRedeemGO);
  data_.assignSlotListAfter(1.0);
  data_.onPlayerCardRefresh();
  uiaccess::usable(w, paths::kChikyBankBtn, false);
  uiaccess::usable(w, paths::kShopBtn);
  auto* keeper = ctx_.controllers().get<net::ConnectionManager>();
  auto* online = uiaccess::node(w, paths::kOnlineBtn);
  if (keeper && keeper->hasJoinLobby && online && !online->interactable()) online->setInteractable(true);
}

// Ends the cloud session from a repeating timer instead of at once. endSignedInState goes on to
// reset the local state as soon as this returns, while the timer keeps checking.
void LoginManager::endCloudSession() {
  if (!services_ || !services_->auth) return;
  auto user = services_->auth->currentUser();
  if (!user) return;
  // Writes already on their way carry this session's token; revoking it first would refuse them. The
  // service ends the session once they have landed (at most 10 s later), unless another sign-in has
  // taken the cloud over meanwhile (the same account signing in again included: its id is the same).
  const std::string id = user->id;
  // endSignedInState has already begun a new attempt, so this is the present serial; a later
  // sign-in changes it and stops the timer without signing out.
  const int serial = signInSerial_;
  auto checks = std::make_shared<int>(0);
  // Drops a timer left from an earlier sign-out, so that one of them runs at a time.
  cancelInvoke("EndCloudSession");
  invokeRepeating("EndCloudSession", 0.0, 0.1, [this, id, serial, checks] {
    auto current = services_->auth->currentUser();
    if (!current || current->id != id || serial != signInSerial_) return cancelInvoke("EndCloudSession");
    // The check runs every 0.1 s starting at 0, so the hundredth falls at 9.9 s and goes ahead
    // whatever is still in flight.
    if (data_.sync().inFlight() > 0 && ++*checks < 100) return;
    // Stopped before the request, or the next tick would sign out again while this one awaits its
    // answer.
    cancelInvoke("EndCloudSession");
    std::weak_ptr<bool> alive = alive_;
    services_->auth->signOut([this, alive](const platform::CloudResult<platform::CloudNothing>& r) {
      if (!alive.expired() && !r.ok()) ctx_.log().warn("Failed to register task with {}", r.error().message);
    });
  });
}

// Forgets the sign-in for good: the preferences and the stored credential go, so a later start has
// nothing to resume. SignOutKeepingSavedSignIn skips this part and shares the rest.
void LoginManager::SignOutAccount() {
  auto& prefs = world().prefs();
  ctx_.log().info("Successfully logout, Open login");
  prefs.setString(ui::prefs::kHasLogin, ui::prefs::kFalseLower);
  for (auto key : {ui::prefs::kPlatform, ui::prefs::kUsername, ui::prefs::kEmail, ui::prefs::kUserId})
    prefs.setString(key, "");
  if (services_ && services_->credentials) services_->credentials->erase();
  endSignedInState();
}

void LoginManager::SignOutKeepingSavedSignIn() {
  ctx_.log().info("the sign-in could not be checked; the remembered sign-in is kept for the next try");
  endSignedInState();
}

void LoginManager::endSignedInState() {
  auto& w = world();
  // Placed ahead of endCloudSession, which remembers the current serial; in the other order its
  // timer would see the number change and leave the cloud session open.
  beginSignIn();  // whatever sign-in is still on its way is over
  endCloudSession();
  data_.onPlayerCardRebuild();
  data_.userHasLogin = false;
  data_.ClearVariables();
  User.reset();
  // Requests already sent still count as in flight after this, which is what the timer of
  // endCloudSession waits for.
  startSession("");
  // The token is handed to the auth service with each sign-in and registration here, so a leftover
  // would go out with the next player's attempt.
  data_.webShopToken.clear();
  userSuperSpecial = false;
  uiaccess::show(w, paths::kLoginGO);
  // No automatic sign-in is due any more: the screen comes back with its buttons usable, also when the
  // sign-out ends one (a loading time-out, a cloud error).
  for (const char* p : paths::kPlatformButtons) uiaccess::usable(w, p, true);
  uiaccess::show(w, paths::kBlockOverlay);
  // The sign-in buttons live on the title screen: it comes back over the menu, with nothing loading any
  // more, or the player would face a blocked menu with no button to press.
  uiaccess::show(w, paths::kStartMenu);
  uiaccess::show(w, paths::kOrangeBG);
  uiaccess::hide(w, paths::kLoadingGO);
}

}  // namespace kop::account
