// LoginManager: reading the profile record into the cache, one-key writes, currency changes, unlock
// additions.
#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/account_services.h"
#include "account/cloud/profile_schema.h"
#include "account/login_manager.h"
#include "account/menu_paths.h"
#include "account/ui_access.h"
#include "client/context.h"
#include "engine/world.h"
#include "ui/preference_keys.h"
#include "ui/sign_in_platform.h"

namespace kop::account {
namespace {

using nlohmann::json;

// Plain 32-bit signed addition that wraps instead of being undefined on overflow.
std::int32_t add32(std::int32_t a, std::int32_t b) {
  // For example, 2147483647 plus 1 gives -2147483648, and 100 plus -30 gives 70.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A string is returned without quotes, which dump() would add; any other value becomes its JSON
// text, so the number 5 reads as "5".
std::string asText(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

bool contains(const CodeList& list, const std::string& code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes outside ASCII can be. Bytes are converted one at a time.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Fills the cache from one record, in the order the keys are listed; repairs absent keys and missing
// defaults by writing them back. Runs within one frame, so nothing sees a half-filled cache.
class ProfileLoader {
 public:
  // Keeps references to the manager, the cache and the record, so all three must outlive the
  // loader. applyRecord uses it as a temporary within one statement.
  ProfileLoader(LoginManager& lm, UserDataManager& data, const json& record)
      : lm_(lm), data_(data), record_(record), prefs_(lm.world().prefs()) {}

  // The cache is cleared first, because the list helpers below append their defaults instead of
  // assigning them. userID is set from the manager, not from the record.
  void run() {
    data_.ClearVariables();
    data_.userID = lm_.userlogID;
    // Only the fallback from the device preferences is put in lower case; an address already in
    // the record is taken as it stands.
    data_.email = text("Email", lower(prefs_.getString(ui::prefs::kEmail)));
    data_.platform = text("Platform", prefs_.getString(ui::prefs::kPlatform));
    // Unlike the texts around it, an absent name has no fallback and nothing is written back for
    // it.
    if (record_.contains("Username")) data_.username = asText(record_["Username"]);
    if (auto* room = uiaccess::node(lm_.world(), paths::kRoomNameInput))
      room->setInputTextWithoutNotify(data_.username + "'s Room");
    data_.birthday = text("Birthday", prefs_.getString(ui::prefs::kBirthday));
    data_.gender = text("Gender", prefs_.getString(ui::prefs::kGender));
    data_.coin = number("Coin");
    if (auto* label = uiaccess::node(lm_.world(), paths::kKeshTextGO)) label->text = formatN0(data_.coin);
    data_.totalCollectedCoin = number("TotalCollectedCoin");
    data_.ingameCoin = number("IngameCoin");
    data_.totalCollectedIngameCoin = number("TotalCollectedIngameCoin");
    data_.ingameClaimed = number("IngameClaimed");
    data_.diamond = number("Diamond");
    data_.totalCollectedDiamond = number("TotalCollectedDiamond");
    // Called once coin and diamond have both been read, since the labels show these two.
    // applyRecord schedules a second pass for later.
    lm_.UpdateDisplayCurrency();

    withDefaults("PoliceUnlockCharacters", data_.policeUnlockChars, lm_.defaultPoliceChar, lm_.missingDefaultPoliceChar,
                 "Missing Police Default, Adding");
    withDefaults("RobberUnlockCharacters", data_.robberUnlockChars, lm_.defaultRobberChar, lm_.missingDefaultRobberChar,
                 "Missing Robber Default, Adding");
    withDefaults("PetUnlockCharacters", data_.petUnlockChars, lm_.defaultPets, lm_.missingDefaultPets,
                 "Missing Pets Default, Adding");
    // Redeemed codes have no defaults, so an absent key is not an error and is not repaired in the
    // cloud.
    if (record_.contains("CodeRedeemed")) data_.codeRedeemed = stored("CodeRedeemed");
    // A null log line only silences the message; missing defaults are still added and written
    // back.
    withDefaults("PoliceQuickChat", data_.policeQuickChat, lm_.defaultPoliceQuickChat,
                 lm_.missingDefaultPoliceQuickChat, nullptr);
    loadout("CurrentQuickchatSlotPolice", data_.currentQuickslotPolice, lm_.defaultCurrentSlotPoliceQuickchat);
    withDefaults("RobberQuickChat", data_.robberQuickChat, lm_.defaultRobberQuickChat,
                 lm_.missingDefaultRobberQuickChat, nullptr);
    loadout("CurrentQuickchatSlotRobber", data_.currentQuickslotRobber, lm_.defaultCurrentSlotRobberQuickchat);
    withDefaults("EmoteUnlock", data_.emoteUnlocks, lm_.defaultEmote, lm_.missingDefaultEmote,
                 "Missing Default, Adding");
    loadout("CurrentEmoteSlot", data_.currentEmoteSlot, lm_.defaultCurrentSlotRobberEmote);
    withDefaults("UnlockBuyPolice", data_.unlockBuyPolice, lm_.defaultUnlockBuyPolice,
                 lm_.missingDefaultUnlockBuyPolice, "Missing Default, Adding");
    withDefaults("UnlockBuyRobber", data_.unlockBuyRobber, lm_.defaultUnlockBuyRobber,
                 lm_.missingDefaultUnlockBuyRobber, "Missing Default, Adding");
    withDefaults("UnlockBuyPet", data_.unlockBuyPet, lm_.defaultUnlockBuyPet, lm_.missingDefaultUnlockBuyPet,
                 "Missing Default, Adding");
    withDefaults("UnlockBuyPoliceQuickchat", data_.unlockBuyPoliceQuickchat, lm_.defaultUnlockBuyPoliceQuickChat,
                 lm_.missingDefaultUnlockBuyPoliceQuickChat, "Missing Default, Adding");
    withDefaults("UnlockBuyRobberQuickchat", data_.unlockBuyRobberQuickchat, lm_.defaultUnlockBuyRobberQuickChat,
                 lm_.missingDefaultUnlockBuyRobberQuickChat, "Missing Default, Adding");
    withDefaults("UnlockBuyEmote", data_.unlockBuyEmote, lm_.defaultUnlockBuyEmote, lm_.missingDefaultUnlockBuyEmote,
                 "Missing Default, Adding");
  }

 private:
  // Returns the record's text, or writes the fallback to the cloud and returns it. The contains
  // test must come first, because operator[] on a const json object may not be used with an absent
  // key.
  std::string text(const char* key, const std::string& fallback) {
    if (record_.contains(key)) return asText(record_[key]);
    lm_.writeShown(key, fallback);
    return fallback;
  }

  // An absent key yields 0 and a conditional write whose base is null. A present value that does
  // not parse also yields 0, but the cloud keeps what it holds.
  std::int32_t number(const char* key) {
    if (!record_.contains(key)) {
      // Only while the key is still absent: a credit the cloud made since this read must not be wiped.
      lm_.data_.sync().writeFrom(lm_.userlogID, key, nullptr, 0);
      return 0;
    }
    if (auto v = parseProfileInt(record_[key])) return *v;
    // Not a 32-bit number: read as 0 so the load goes on; nothing is written on its account.
    lm_.ctx_.log().warn("profile key {} holds no 32-bit number; reading it as 0", key);
    return 0;
  }

  // Reads a value as a list whatever its shape: ["A", 2] gives "A" and "2", and a lone "A" gives a
  // list of one. The key must be present, which the callers check beforehand.
  CodeList stored(const char* key) {
    CodeList out;
    const auto& v = record_[key];
    if (v.is_array())
      for (const auto& e : v) out.push_back(asText(e));
    else
      out.push_back(asText(v));
    return out;
  }

  // Makes sure a list holds every default. With defaults A and B, a record of [B, C] becomes [B,
  // C, A] and is written back whole; the next load of that list finds nothing missing and writes
  // nothing. An absent key gets the defaults alone.
  void withDefaults(const char* key, CodeList& list, const CodeList& defaults, bool& missingFlag, const char* logLine) {
    if (!record_.contains(key)) {
      lm_.writeShown(key, defaults);
      list.insert(list.end(), defaults.begin(), defaults.end());
      return;
    }
    list = stored(key);
    for (const auto& code : defaults) {
      // The test runs against the growing list, so a code listed twice among the defaults is added
      // once.
      if (contains(list, code)) continue;
      list.push_back(code);
      missingFlag = true;
      if (logLine) lm_.ctx_.log().info("{}", logLine);
    }
    // The flag belongs to the LoginManager and outlives this loader, so it is reset after the
    // write; left set, it would make the next load write a complete list again.
    if (missingFlag) {
      lm_.writeShown(key, list);
      missingFlag = false;
    }
  }

  // Takes a stored slot list of up to four entries, an empty one included. A list of five, like an
  // absent key, is replaced by the slot defaults both in the cache and in the cloud.
  void loadout(const char* key, CodeList& list, const CodeList& slotDefault) {
    if (record_.contains(key)) {
      auto v = stored(key);
      // The size is checked before the cache is touched, so an oversized list leaves nothing
      // behind for the defaults to be appended to.
      if (v.size() <= 4) {
        list = std::move(v);
        return;
      }
    }
    lm_.writeShown(key, slotDefault);
    list.insert(list.end(), slotDefault.begin(), slotDefault.end());
  }

  LoginManager& lm_;
  UserDataManager& data_;
  const json& record_;
  engine::Preferences& prefs_;
};

// --- whole record ---------------------------------------------------------------------------------------------

void LoginManager::RefreshData() {
  // The platform comes from the device preferences, not from the cached profile, so the test works
  // before any record has been loaded. For a guest no read is started.
  if (ui::parseSignInPlatform(world().prefs().getString(ui::prefs::kPlatform)) != ui::SignInPlatform::Guest)
    LoadUserData();
}

void LoginManager::LoadUserData() {
  // The answer may come after this manager is destroyed, so the callback checks the weak pointer
  // before it touches any member. An account without a record leaves the cache unchanged.
  std::weak_ptr<bool> alive = alive_;
  data_.sync().read(userlogID, [this, alive](const std::optional<json>& record) {
    if (alive.expired() || !record) return;
    applyRecord(*record);
  });
}

// The loader finishes before the notifications go out, so whatever reacts to them finds the
// complete cache. The currency labels are filled again after a delay of 0.5, in addition to the
// pass made during the load.
void LoginManager::applyRecord(const json& record) {
  ProfileLoader(*this, data_, record).run();
  data_.onProfileLoaded();
  data_.assignSlotListAfter(1.0);
  data_.onPlayerCardRefresh();
  invoke("UpdateDisplayCurrency", 0.5, [this] { UpdateDisplayCurrency(); });
}

// Copies the cached coin and diamond into each of their labels. A path with no node in the current
// world is skipped, so this can be called whichever panels exist.
void LoginManager::UpdateDisplayCurrency() {
  for (const char* path : paths::kKeshDisplays)
    if (auto* n = uiaccess::node(world(), path)) n->text = formatN0(data_.coin);
  for (const char* path : paths::kGoldbarDisplays)
    if (auto* n = uiaccess::node(world(), path)) n->text = formatN0(data_.diamond);
}

// --- one-key writes -------------------------------------------------------------------------------------------

void LoginManager::writeText(const std::string& key, const std::string& value) {
  // The false flag says the cache is not promised to hold this value, so a reload may show the
  // cloud's older one until the write lands. writeInt and writeList work the same way.
  data_.sync().write(userlogID, key, value, false);
}
void LoginManager::writeInt(const std::string& key, std::int32_t value) {
  data_.sync().write(userlogID, key, value, false);
}
void LoginManager::writeList(const std::string& key, const CodeList& value) {
  // The list replaces the whole value of the key; it is not merged with what the cloud holds.
  data_.sync().write(userlogID, key, json(value), false);
}
// For values the caller also puts into the cache. The true flag makes reloads keep the value until
// the cloud has it, so a reload already under way cannot undo the change on screen.
void LoginManager::writeShown(const std::string& key, const json& value) {
  data_.sync().write(userlogID, key, value, true);
}

void LoginManager::UpdateUsernameDatabase(const std::string& value) {
  if (userlogID.empty()) return;
  UserDataManager* data = &data_;
  // The cached name changes only after the cloud accepts the write. The callback captures the
  // cache and a copy of the name rather than this manager.
  data_.sync().write(userlogID, "Username", value, false, [data, value](bool ok) {
    if (ok) data->username = value;  // the cache outlives this scene
  });
}

// Changes the display name held by the sign-in service, which is separate from the "Username" key
// of the record. Without an account or an auth service it does nothing.
void LoginManager::UpdateUsernameAuth(const std::string& value) {
  if (userlogID.empty() || !services_ || !services_->auth) return;
  UserDataManager* data = &data_;
  // The callback keeps its own logger handle, so it can report a failure without using this
  // manager.
  auto log = ctx_.logger();
  services_->auth->updateDisplayName(value, [data, value, log](const platform::CloudResult<platform::CloudUser>& r) {
    if (!r.ok()) {
      log->warn("Failed to register task with {}", r.error().message);
      return;
    }
    data->username = value;
  });
}

// The two updates run independently and neither waits for the other. Whichever succeeds sets the
// cached name.
void LoginManager::SetUsernameCloud(const std::string& username) {
  UpdateUsernameAuth(username);
  UpdateUsernameDatabase(username);
}

// --- currency changes -----------------------------------------------------------------------------------------

void LoginManager::adjust(const char* key, std::int32_t UserDataManager::*field, std::int32_t amount) {
  if (userlogID.empty()) return;  // a guest's balances live on the device only
  RefreshData();
  // Read after RefreshData, so if the reload has answered by then, the sum starts from the
  // reloaded balance; otherwise it starts from the cached one.
  const auto base = data_.*field;
  data_.*field = add32(base, amount);
  data_.sync().writeFrom(userlogID, key, base, data_.*field);
}

// A gain also raises the lifetime total, while spending leaves it alone: +50 changes both keys,
// -30 changes only "Coin". The total has its own base and its own write.
void LoginManager::AdjustCoin(std::int32_t amount) {
  adjust("Coin", &UserDataManager::coin, amount);
  if (amount >= 1) AdjustTotalCollectedCoin(amount);
}
void LoginManager::AdjustDiamond(std::int32_t amount) {
  adjust("Diamond", &UserDataManager::diamond, amount);
  if (amount >= 1) AdjustTotalCollectedDiamond(amount);
}
void LoginManager::AdjustIngameCoin(std::int32_t amount) {
  adjust("IngameCoin", &UserDataManager::ingameCoin, amount);
  if (amount >= 1) AdjustTotalCollectedIngameCoin(amount);
}
// Goes straight to adjust and does not check the sign; the gain-only rule is kept by AdjustCoin.
void LoginManager::AdjustTotalCollectedCoin(std::int32_t amount) {
  adjust("TotalCollectedCoin", &UserDataManager::totalCollectedCoin, amount);
}
void LoginManager::AdjustTotalCollectedDiamond(std::int32_t amount) {
  adjust("TotalCollectedDiamond", &UserDataManager::totalCollectedDiamond, amount);
}
void LoginManager::AdjustTotalCollectedIngameCoin(std::int32_t amount) {
  adjust("TotalCollectedIngameCoin", &UserDataManager::totalCollectedIngameCoin, amount);
}
// This counter has no lifetime total beside it, so positive and negative amounts alike change one
// key.
void LoginManager::AdjustIngameClaimed(std::int32_t amount) {
  adjust("IngameClaimed", &UserDataManager::ingameClaimed, amount);
}

// Adds the same amount to both balances after a single refresh. With 10 and 7 cached, an amount of
// 5 sends 10 to 15 and 7 to 12 as two separate writes.
void LoginManager::AdjustBothCoin(std::int32_t amount) {
  if (userlogID.empty()) return;
  RefreshData();
  const auto coin = add32(data_.coin, amount);
  const auto ingame = add32(data_.ingameCoin, amount);
  data_.sync().writeFrom(userlogID, "Coin", data_.coin, coin);
  data_.sync().writeFrom(userlogID, "IngameCoin", data_.ingameCoin, ingame);
  // The cache is updated last because the writes above still need the old balances as their bases.
  data_.coin = coin;
  data_.ingameCoin = ingame;
}

// The web shop's balance is the truth here, so it is written whole, whatever the cloud held.
void LoginManager::WebShopAdjustDiamond(std::int32_t amount) {
  // The amount is the new balance, not a change: 40 with 100 cached leaves 40. No base is sent, so
  // the write does not depend on the earlier value.
  if (userlogID.empty()) return;
  data_.diamond = amount;
  writeShown("Diamond", amount);
}

// --- unlock additions -----------------------------------------------------------------------------------------

void LoginManager::addUnique(const char* key, CodeList UserDataManager::*list, const std::string& code) {
  if (userlogID.empty()) return;
  RefreshData();
  auto& l = data_.*list;
  if (!contains(l, code)) l.push_back(code);
  writeShown(key, json(l));
}

// An unlock is recorded in two lists, the unlocked items and the matching UnlockBuy list, each
// with its own refresh and write. The robber, pet, quick chat and emote versions follow the same
// pattern.
void LoginManager::AddNewPoliceChar(const std::string& code) {
  addUnique("PoliceUnlockCharacters", &UserDataManager::policeUnlockChars, code);
  AddNewUnlockBuyPolice(code);
}
void LoginManager::AddNewRobberChar(const std::string& code) {
  addUnique("RobberUnlockCharacters", &UserDataManager::robberUnlockChars, code);
  AddNewUnlockBuyRobber(code);
}
void LoginManager::AddNewPetChar(const std::string& code) {
  addUnique("PetUnlockCharacters", &UserDataManager::petUnlockChars, code);
  AddNewUnlockBuyPet(code);
}
void LoginManager::AddNewPoliceQuickchat(const std::string& code) {
  addUnique("PoliceQuickChat", &UserDataManager::policeQuickChat, code);
  AddNewUnlockBuyPoliceQuickchat(code);
}
void LoginManager::AddNewRobberQuickchat(const std::string& code) {
  addUnique("RobberQuickChat", &UserDataManager::robberQuickChat, code);
  AddNewUnlockBuyRobberQuickchat(code);
}
// The key strings here must match the ones ProfileLoader reads, such as "EmoteUnlock" for the
// field emoteUnlocks; otherwise the addition would be missing after the next load.
void LoginManager::AddNewEmote(const std::string& code) {
  addUnique("EmoteUnlock", &UserDataManager::emoteUnlocks, code);
  AddNewUnlockBuyEmote(code);
}
// Can also be called alone, in which case the code joins the UnlockBuy list without being added to
// the unlocked characters.
void LoginManager::AddNewUnlockBuyPolice(const std::string& code) {
  addUnique("UnlockBuyPolice", &UserDataManager::unlockBuyPolice, code);
}
void LoginManager::AddNewUnlockBuyRobber(const std::string& code) {
  addUnique("UnlockBuyRobber", &UserDataManager::unlockBuyRobber, code);
}
void LoginManager::AddNewUnlockBuyPet(const std::string& code) {
  addUnique("UnlockBuyPet", &UserDataManager::unlockBuyPet, code);
}
void LoginManager::AddNewUnlockBuyPoliceQuickchat(const std::string& code) {
  addUnique("UnlockBuyPoliceQuickchat", &UserDataManager::unlockBuyPoliceQuickchat, code);
}
void LoginManager::AddNewUnlockBuyRobberQuickchat(const std::string& code) {
  addUnique("UnlockBuyRobberQuickchat", &UserDataManager::unlockBuyRobberQuickchat, code);
}
void LoginManager::AddNewUnlockBuyEmote(const std::string& code) {
  addUnique("UnlockBuyEmote", &UserDataManager::unlockBuyEmote, code);
}
// Redeemed codes have no UnlockBuy counterpart, so this is a single write.
void LoginManager::AddNewCodeRedeem(const std::string& code) {
  addUnique("CodeRedeemed", &UserDataManager::codeRedeemed, code);
}
// Appends to the slot list without choosing a position; a code already in a slot keeps its place.
void LoginManager::AddNewCurrentQuickchatSlotPolice(const std::string& code) {
  addUnique("CurrentQuickchatSlotPolice", &UserDataManager::currentQuickslotPolice, code);
}
void LoginManager::AddNewCurrentQuickchatSlotRobber(const std::string& code) {
  addUnique("CurrentQuickchatSlotRobber", &UserDataManager::currentQuickslotRobber, code);
}
void LoginManager::AddNewCurrentEmoteSlot(const std::string& code) {
  addUnique("CurrentEmoteSlot", &UserDataManager::currentEmoteSlot, code);
}

}  // namespace kop::account
