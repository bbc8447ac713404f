#pragma once
// LoginManager: the menu scene's sign-in controller. It signs in to the cloud (e-mail, social, guest),
// registers new accounts with their first profile record, signs out, routes to the title screen or the main
// menu, and holds every operation that changes the profile record (whole reads, one-key writes, currency
// changes, unlock additions, loadout saves). Every operation is registered by name ("LoginManager.GuestLogin",
// "LoginManager.AdjustCoin", ...) for the screens, scripts and tests.
//
// Cloud answers arrive on the main loop (the account services are polled once per frame). Currency changes
// and unlock additions show in the cache at once, and a reload that was on its way keeps them (see
// profile_sync.h), so changes issued close together add up in the cloud.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "account/user_data_manager.h"
#include "engine/component.h"
#include "platform/cloud.h"

namespace kop::client {
class ClientContext;
}

namespace kop::account {

struct AccountServices;

// "12,500": whole number with thousands separators (the "N0" format).
std::string formatN0(std::int64_t value);

class LoginManager : public engine::Component {
 public:
  explicit LoginManager(client::ClientContext& ctx);
  ~LoginManager() override;

  std::string_view typeName() const override { return "LoginManager"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

  void InitializeCloud();

  // --- whole record
  void RefreshData();
  void LoadUserData();
  void UpdateDisplayCurrency();

  // --- one-key writes (the cache is not changed, except by the two name writes)
  void UpdateUsernameDatabase(const std::string& value);
  void UpdateUsernameAuth(const std::string& value);
  void UpdateEmail(const std::string& value) { writeText("Email", value); }
  void UpdatePlatform(const std::string& value) { writeText("Platform", value); }
  void UpdateBirthday(const std::string& value) { writeText("Birthday", value); }
  void UpdateGender(const std::string& value) { writeText("Gender", value); }
  void UpdateCoin(std::int32_t value) { writeInt("Coin", value); }
  void UpdateTotalCollectedCoin(std::int32_t value) { writeInt("TotalCollectedCoin", value); }
  void UpdateIngameCoin(std::int32_t value) { writeInt("IngameCoin", value); }
  void UpdateTotalCollectedIngameCoin(std::int32_t value) { writeInt("TotalCollectedIngameCoin", value); }
  void UpdateIngameClaimed(std::int32_t value) { writeInt("IngameClaimed", value); }
  void UpdateDiamond(std::int32_t value) { writeInt("Diamond", value); }
  void UpdateTotalCollectedDiamond(std::int32_t value) { writeInt("TotalCollectedDiamond", value); }
  void UpdatePoliceCharacters(const CodeList& v) { writeList("PoliceUnlockCharacters", v); }
  void UpdateRobberCharacters(const CodeList& v) { writeList("RobberUnlockCharacters", v); }
  void UpdatePetCharacters(const CodeList& v) { writeList("PetUnlockCharacters", v); }
  void UpdatePoliceQuickChat(const CodeList& v) { writeList("PoliceQuickChat", v); }
  void UpdateRobberQuickChat(const CodeList& v) { writeList("RobberQuickChat", v); }
  void UpdateEmote(const CodeList& v) { writeList("EmoteUnlock", v); }
  void UpdateUnlockBuyPolice(const CodeList& v) { writeList("UnlockBuyPolice", v); }
  void UpdateUnlockBuyRobber(const CodeList& v) { writeList("UnlockBuyRobber", v); }
  void UpdateUnlockBuyPet(const CodeList& v) { writeList("UnlockBuyPet", v); }
  void UpdateUnlockBuyPoliceQuickchat(const CodeList& v) { writeList("UnlockBuyPoliceQuickchat", v); }
  void UpdateUnlockBuyRobberQuickchat(const CodeList& v) { writeList("UnlockBuyRobberQuickchat", v); }
  void UpdateUnlockBuyEmote(const CodeList& v) { writeList("UnlockBuyEmote", v); }
  void UpdateCodeRedeemed(const CodeList& v) { writeList("CodeRedeemed", v); }
  void UpdateCurrentQuickchatSlotPolice(const CodeList& v) { writeList("CurrentQuickchatSlotPolice", v); }
  void UpdateCurrentQuickchatSlotRobber(const CodeList& v) { writeList("CurrentQuickchatSlotRobber", v); }
  void UpdateCurrentEmoteSlot(const CodeList& v) { writeList("CurrentEmoteSlot", v); }
  void SetUsernameCloud(const std::string& username);

  // --- currency changes (refresh first; the new value is the cached one plus the amount)
  void AdjustCoin(std::int32_t amount);
  void AdjustDiamond(std::int32_t amount);
  void AdjustIngameCoin(std::int32_t amount);
  void AdjustTotalCollectedCoin(std::int32_t amount);
  void AdjustTotalCollectedDiamond(std::int32_t amount);
  void AdjustTotalCollectedIngameCoin(std::int32_t amount);
  void AdjustBothCoin(std::int32_t amount);
  void AdjustIngameClaimed(std::int32_t amount);
  void WebShopAdjustDiamond(std::int32_t amount);

  // --- unlock additions (refresh first; the code joins the cached list once; the whole list is written)
  void AddNewPoliceChar(const std::string& code);
  void AddNewRobberChar(const std::string& code);
  void AddNewPetChar(const std::string& code);
  void AddNewPoliceQuickchat(const std::string& code);
  void AddNewRobberQuickchat(const std::string& code);
  void AddNewEmote(const std::string& code);
  void AddNewUnlockBuyPolice(const std::string& code);
  void AddNewUnlockBuyRobber(const std::string& code);
  void AddNewUnlockBuyPet(const std::string& code);
  void AddNewUnlockBuyPoliceQuickchat(const std::string& code);
  void AddNewUnlockBuyRobberQuickchat(const std::string& code);
  void AddNewUnlockBuyEmote(const std::string& code);
  void AddNewCodeRedeem(const std::string& code);
  void AddNewCurrentQuickchatSlotPolice(const std::string& code);
  void AddNewCurrentQuickchatSlotRobber(const std::string& code);
  void AddNewCurrentEmoteSlot(const std::string& code);

  // --- loadout saves (no refresh, cache unchanged)
  void SavingQuickchatSlotPolice(const CodeList& codelist) { writeList("CurrentQuickchatSlotPolice", codelist); }
  void SavingQuickchatSlotRobber(const CodeList& codelist) { writeList("CurrentQuickchatSlotRobber", codelist); }
  void SavingEmote(const CodeList& codelist) { writeList("CurrentEmoteSlot", codelist); }

  // --- sign-in, registration, sign-out
  void LoginGateway(const std::string& email, const std::string& pass, const std::string& platform);
  void SignInCustomEmail(const std::string& email, const std::string& pass);
  void RegisterCustomEmail(const std::string& email, const std::string& pass);
  void CloudLogin(const std::string& email, const std::string& password, const std::string& platform);
  void CloudRegister(const std::string& email, const std::string& password, const std::string& platform);
  void GuestLogin();
  void SignOutAccount();
  // The sign-in could not be checked (no answer from the web shop or the cloud): the session ends and the
  // sign-in screen comes back as after a sign-out, but the remembered sign-in stays, so the next start (or
  // the next return to the menu) tries it again rather than asking a player whose password was right.
  void SignOutKeepingSavedSignIn();
  // Every sign-in begun (by hand or by the start's check of the remembered one) and every sign-out takes the
  // next number; an answer that comes back for an older number is dropped, so a later choice of the player is
  // never undone by an earlier, slower step. `beginSignIn` is for steps that come before the cloud's (the web
  // shop form); `signInCurrent` tells such a step whether it still speaks for the newest attempt.
  int beginSignIn() { return ++signInSerial_; }
  bool signInCurrent(int serial) const { return serial == signInSerial_; }
  int signInSerial() const { return signInSerial_; }
  void EnableOnlineButtonGuest();
  void OnHideGame(bool isGameShown);
  void DelayAssign();
  // After every completed sign-in: the title screen, or the main menu (or its find-room page).
  void MenuRouting();

  // Default lists (content/catalogs/profile_defaults.json).
  CodeList defaultPoliceChar, defaultRobberChar, defaultPets, defaultPoliceQuickChat, defaultRobberQuickChat,
      defaultEmote, defaultUnlockBuyPolice, defaultUnlockBuyRobber, defaultUnlockBuyPet,
      defaultUnlockBuyPoliceQuickChat, defaultUnlockBuyRobberQuickChat, defaultUnlockBuyEmote,
      defaultCurrentSlotPoliceQuickchat, defaultCurrentSlotRobberQuickchat, defaultCurrentSlotRobberEmote;
  bool missingDefaultPoliceChar = false, missingDefaultRobberChar = false, missingDefaultPets = false,
       missingDefaultPoliceQuickChat = false, missingDefaultRobberQuickChat = false, missingDefaultEmote = false,
       missingDefaultUnlockBuyPolice = false, missingDefaultUnlockBuyRobber = false, missingDefaultUnlockBuyPet = false,
       missingDefaultUnlockBuyPoliceQuickChat = false, missingDefaultUnlockBuyRobberQuickChat = false,
       missingDefaultUnlockBuyEmote = false;

  std::string userlogID;  // account id keying the record; empty for a guest
  std::optional<platform::CloudUser> User;
  bool userSuperSpecial = false;
  float timeScale = 1;  // 0 while an outside window hides the game

 private:
  friend class ProfileLoader;
  void writeText(const std::string& key, const std::string& value);
  void writeInt(const std::string& key, std::int32_t value);
  void writeList(const std::string& key, const CodeList& value);
  void writeShown(const std::string& key, const nlohmann::json& value);
  void adjust(const char* key, std::int32_t UserDataManager::*field, std::int32_t amount);
  void addUnique(const char* key, CodeList UserDataManager::*list, const std::string& code);
  void applyRecord(const nlohmann::json& record);
  void startSession(const std::string& accountId);
  // Revokes the cloud session's tokens on the service once the writes already sent have landed.
  void endCloudSession();
  void afterCloudSignIn(const platform::CloudUser& user, const std::string& password, const std::string& platform);
  void afterRegisterWait(const platform::CloudUser& user, const std::string& email, const std::string& password,
                         const std::string& platform);
  void showName(const std::string& name);
  void endSignedInState();  // the session's end that every sign-out shares
  void cloudRegister(int serial, const std::string& email, const std::string& password, const std::string& platform);
  bool superseded(int serial, const char* step) const;
  void notice(const std::string& text);
  void registerOperations();
  void loadDefaults();

  client::ClientContext& ctx_;
  UserDataManager& data_;
  AccountServices* services_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool registered_ = false;
  int signInSerial_ = 0;
};

}  // namespace kop::account
