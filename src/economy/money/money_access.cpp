/*
 * Gives the money screens one way to read and change the cached profile. The heart is
 * applyProfileChange, which checks a whole change, applies it to the cache and sends the touched
 * keys to the cloud in one write. The tables around it map an item kind to its profile lists,
 * record keys and reward type. showReceived then presents grants in the reward panel, or as a text
 * notice where no panel takes them.
 */
#include "economy/money/money_access.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/rewards/notification_manager.h"
#include "net/notifications.h"
#include "ui/localisation.h"

namespace kop::money {

using economy::ItemKind;

account::UserDataManager& profile(client::ClientContext& ctx) { return account::userData(ctx); }
// Looked up anew on each call, since the manager exists only in some scenes; callers have to
// handle nullptr.
account::LoginManager* login(client::ClientContext& ctx) { return ctx.controllers().get<account::LoginManager>(); }
bool isGuest(client::ClientContext& ctx) { return profile(ctx).isGuest(); }

// The pairing of kind and list has to agree with listsOf below, which applyProfileChange writes
// through. A new ItemKind needs an entry here, in releasedLists and in each switch over the kind
// in this file.
economy::ItemLists ownedLists(const account::UserDataManager& p) {
  economy::ItemLists l;
  l.of(ItemKind::PoliceChar) = p.policeUnlockChars;
  l.of(ItemKind::RobberChar) = p.robberUnlockChars;
  l.of(ItemKind::Pet) = p.petUnlockChars;
  l.of(ItemKind::PoliceQuickchat) = p.policeQuickChat;
  l.of(ItemKind::RobberQuickchat) = p.robberQuickChat;
  l.of(ItemKind::Emote) = p.emoteUnlocks;
  return l;
}

economy::ItemLists releasedLists(const account::UserDataManager& p) {
  economy::ItemLists l;
  l.of(ItemKind::PoliceChar) = p.unlockBuyPolice;
  l.of(ItemKind::RobberChar) = p.unlockBuyRobber;
  l.of(ItemKind::Pet) = p.unlockBuyPet;
  l.of(ItemKind::PoliceQuickchat) = p.unlockBuyPoliceQuickchat;
  l.of(ItemKind::RobberQuickchat) = p.unlockBuyRobberQuickchat;
  l.of(ItemKind::Emote) = p.unlockBuyEmote;
  return l;
}

// Grants one item with no charge attached. Where a price or a claim belongs to the grant,
// applyProfileChange is the way to keep both in one write.
void grantItem(account::LoginManager& l, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar:
      return l.AddNewPoliceChar(code);
    case ItemKind::RobberChar:
      return l.AddNewRobberChar(code);
    case ItemKind::Pet:
      return l.AddNewPetChar(code);
    case ItemKind::PoliceQuickchat:
      return l.AddNewPoliceQuickchat(code);
    case ItemKind::RobberQuickchat:
      return l.AddNewRobberQuickchat(code);
    case ItemKind::Emote:
      return l.AddNewEmote(code);
  }
}

void releaseItem(account::LoginManager& l, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar:
      return l.AddNewUnlockBuyPolice(code);
    case ItemKind::RobberChar:
      return l.AddNewUnlockBuyRobber(code);
    case ItemKind::Pet:
      return l.AddNewUnlockBuyPet(code);
    case ItemKind::PoliceQuickchat:
      return l.AddNewUnlockBuyPoliceQuickchat(code);
    case ItemKind::RobberQuickchat:
      return l.AddNewUnlockBuyRobberQuickchat(code);
    case ItemKind::Emote:
      return l.AddNewUnlockBuyEmote(code);
  }
}

std::string describeGrant(const economy::Grant& g) {
  using W = economy::Grant::What;
  if (g.what == W::Kesh) return "KESH " + std::to_string(g.amount);
  if (g.what == W::Goldbar) return "GOLD " + std::to_string(g.amount);
  // Indexed by the numeric value of ItemKind, so the order must follow the enum. Both quickchat
  // kinds share one word, and the code alone tells them apart.
  static const char* kinds[] = {"POLICECHAR", "ROBBERCHAR", "PETCHAR", "QUICKCHAT", "QUICKCHAT", "EMOTE"};
  return std::string(kinds[static_cast<int>(g.kind)]) + " " + g.code;
}

namespace {

// Ties each record key to the profile member it stores. Through the member pointers
// applyProfileChange can treat all kinds in one loop, and a key cannot be paired with another
// kind's list by a caller.
struct KindLists {
  const char* ownedKey;
  account::CodeList account::UserDataManager::*owned;
  const char* releasedKey;
  account::CodeList account::UserDataManager::*released;
};

KindLists listsOf(ItemKind kind) {
  using U = account::UserDataManager;
  switch (kind) {
    case ItemKind::PoliceChar:
      return {"PoliceUnlockCharacters", &U::policeUnlockChars, "UnlockBuyPolice", &U::unlockBuyPolice};
    case ItemKind::RobberChar:
      return {"RobberUnlockCharacters", &U::robberUnlockChars, "UnlockBuyRobber", &U::unlockBuyRobber};
    case ItemKind::Pet:
      return {"PetUnlockCharacters", &U::petUnlockChars, "UnlockBuyPet", &U::unlockBuyPet};
    case ItemKind::PoliceQuickchat:
      return {"PoliceQuickChat", &U::policeQuickChat, "UnlockBuyPoliceQuickchat", &U::unlockBuyPoliceQuickchat};
    case ItemKind::RobberQuickchat:
      return {"RobberQuickChat", &U::robberQuickChat, "UnlockBuyRobberQuickchat", &U::unlockBuyRobberQuickchat};
    case ItemKind::Emote:
      return {"EmoteUnlock", &U::emoteUnlocks, "UnlockBuyEmote", &U::unlockBuyEmote};
  }
  return {};
}

// Keeps the existing order and ignores a code already present, so granting or releasing an item
// twice leaves a single entry.
void addUnique(account::CodeList& list, const std::string& code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

// Takes 64 bits so that a sum can be tested before it is narrowed: 2147483647 + 1 arrives as
// 2147483648 and is rejected, where 32-bit arithmetic would already have overflowed.
bool fits(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

economy::ItemType itemTypeOf(const economy::Grant& g) {
  using W = economy::Grant::What;
  if (g.what == W::Kesh) return economy::ItemType::KESH;
  if (g.what == W::Goldbar) return economy::ItemType::GOLD;
  switch (g.kind) {
    case ItemKind::PoliceChar:
      return economy::ItemType::POLICECHAR;
    case ItemKind::RobberChar:
      return economy::ItemType::ROBBERCHAR;
    case ItemKind::Pet:
      return economy::ItemType::PETCHAR;
    case ItemKind::PoliceQuickchat:
    case ItemKind::RobberQuickchat:
      return economy::ItemType::QUICKCHAT;
    case ItemKind::Emote:
      return economy::ItemType::EMOTE;
  }
  // Reached only by a kind outside the enum, as the switch covers the named ones.
  return economy::ItemType::KESH;
}

// Works in three steps: check every amount, change the cache, send the write. True means the
// change was accepted and handed over for sending, not that the cloud has confirmed it.
bool applyProfileChange(client::ClientContext& ctx, const ProfileChange& c) {
  auto* l = login(ctx);
  auto& data = profile(ctx);
  if (!l || l->userlogID.empty()) return false;
  using U = account::UserDataManager;
  struct Amount {
    std::int64_t change;
    const char* key;
    std::int32_t U::*field;
    const char* totalKey;
    std::int32_t U::*total;
  };
  // One row per balance with its key, its member and its lifetime total. The claim counter has no
  // total, hence the null pointers, which the loops test before using them.
  const Amount amounts[] = {
      {c.kesh, "Coin", &U::coin, "TotalCollectedCoin", &U::totalCollectedCoin},
      {c.goldbar, "Diamond", &U::diamond, "TotalCollectedDiamond", &U::totalCollectedDiamond},
      {c.kupang, "IngameCoin", &U::ingameCoin, "TotalCollectedIngameCoin", &U::totalCollectedIngameCoin},
      {c.claimed, "IngameClaimed", &U::ingameClaimed, nullptr, nullptr},
  };
  for (const auto& a : amounts) {
    // This loop must finish before the next one starts, because a refusal halfway through changing
    // the cache would leave some balances altered. Only the 32-bit range is tested here; whether
    // the player can afford a charge is for the caller to settle beforehand.
    if (!fits(std::int64_t{data.*a.field} + a.change)) return false;
    if (a.total && c.countTotals && a.change > 0 && !fits(std::int64_t{data.*a.total} + a.change)) return false;
  }
  nlohmann::json values = nlohmann::json::object();
  nlohmann::json bases = nlohmann::json::object();  // balances are sent with what they were computed from
  for (const auto& a : amounts) {
    // An untouched balance stays out of the write, so it cannot overwrite a newer value in the
    // cloud.
    if (a.change == 0) continue;
    // The base must be read before the field changes. With coin at 300, a total of 1000 and a kesh
    // change of 50, the bases hold 300 and 1000 and the values 350 and 1050.
    bases[a.key] = data.*a.field;
    data.*a.field = static_cast<std::int32_t>(data.*a.field + a.change);
    values[a.key] = data.*a.field;
    // Spending lowers the balance but not the total: a kupang change of -100 sends IngameCoin
    // alone.
    if (a.total && c.countTotals && a.change > 0) {
      bases[a.totalKey] = data.*a.total;
      data.*a.total = static_cast<std::int32_t>(data.*a.total + a.change);
      values[a.totalKey] = data.*a.total;
    }
  }
  // An owned item joins the released list too. Lists are sent whole, so two items of one kind
  // write the same key twice and the second value contains both codes.
  for (const auto& [kind, code] : c.owned) {
    const auto lists = listsOf(kind);
    addUnique(data.*lists.owned, code);
    addUnique(data.*lists.released, code);
    values[lists.ownedKey] = data.*lists.owned;
    values[lists.releasedKey] = data.*lists.released;
  }
  for (const auto& [kind, code] : c.released) {
    const auto lists = listsOf(kind);
    addUnique(data.*lists.released, code);
    values[lists.releasedKey] = data.*lists.released;
  }
  if (!c.codeRedeemed.empty()) {
    addUnique(data.codeRedeemed, c.codeRedeemed);
    values["CodeRedeemed"] = data.codeRedeemed;
  }
  // A change with no effect counts as success and sends nothing.
  if (values.empty()) return true;
  data.sync().writeMany(l->userlogID, values, c.reason, bases);
  return true;
}

void showReceived(client::ClientContext& ctx, const std::vector<economy::Grant>& grants) {
  auto& rewards = economy::notificationManager(ctx);
  // Empties the queue first, so grants of an earlier call are not shown again with these.
  rewards.ClearItemToDIsplay();
  for (const auto& g : grants) {
    const auto type = itemTypeOf(g);
    if (g.what == economy::Grant::What::Item)
      rewards.push(economy::ItemReceivedDetails::item(type, g.code));
    else
      rewards.push(economy::ItemReceivedDetails::amount(type, g.amount));
  }
  // True means the panel took over. Otherwise the same grants are listed as text, one per line,
  // with an item appearing under its raw code.
  if (rewards.PopupItemReward()) return;
  std::string content;
  for (const auto& g : grants) {
    using W = economy::Grant::What;
    std::string line = g.what == W::Kesh ? account::formatN0(g.amount) + " " + ctx.text().text(ui::TextKeys::kKESH)
                       : g.what == W::Goldbar
                           ? account::formatN0(g.amount) + " " + ctx.text().text(ui::TextKeys::kGOLDBAR)
                           : g.code;
    content += (content.empty() ? "" : "\n") + line;
  }
  net::notifications(ctx).PopupBoxNotification(ctx.text().text(ui::TextKeys::kITEMRECEIVED), content);
}

void notice(client::ClientContext& ctx, ui::TextKey key) {
  net::notifications(ctx).PopupNotification(ctx.text().text(key));
}

}  // namespace kop::money
