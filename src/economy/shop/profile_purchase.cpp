/*
 * Settles a purchase against the signed-in user's profile: it checks the order, takes the price,
 * grants the item and hands the changed values to the profile's sync in one write. Refusals come
 * before the first change, so a false result leaves the profile as it was.
 */
#include "economy/shop/profile_purchase.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"

namespace kop::economy {
namespace {

using account::CodeList;
using account::UserDataManager;

// Ties each stored key to the profile member it mirrors, so placePurchase can edit a list and send
// it under the right name without knowing the item kind.
struct Lists {
  const char* ownedKey;
  CodeList UserDataManager::*owned;
  const char* releasedKey;
  CodeList UserDataManager::*released;
};

// Returns false for kinds that have no code lists, such as GOLD or DIAMOND. Quick chats are kept
// per side, so policeList picks the pair.
bool listsOf(const PurchaseOrder& o, Lists& out) {
  switch (o.kind) {
    case ItemType::POLICECHAR:
      out = {"PoliceUnlockCharacters", &UserDataManager::policeUnlockChars, "UnlockBuyPolice",
             &UserDataManager::unlockBuyPolice};
      return true;
    case ItemType::ROBBERCHAR:
      out = {"RobberUnlockCharacters", &UserDataManager::robberUnlockChars, "UnlockBuyRobber",
             &UserDataManager::unlockBuyRobber};
      return true;
    case ItemType::PETCHAR:
      out = {"PetUnlockCharacters", &UserDataManager::petUnlockChars, "UnlockBuyPet", &UserDataManager::unlockBuyPet};
      return true;
    case ItemType::QUICKCHAT:
      out = o.policeList ? Lists{"PoliceQuickChat", &UserDataManager::policeQuickChat, "UnlockBuyPoliceQuickchat",
                                 &UserDataManager::unlockBuyPoliceQuickchat}
                         : Lists{"RobberQuickChat", &UserDataManager::robberQuickChat, "UnlockBuyRobberQuickchat",
                                 &UserDataManager::unlockBuyRobberQuickchat};
      return true;
    case ItemType::EMOTE:
      out = {"EmoteUnlock", &UserDataManager::emoteUnlocks, "UnlockBuyEmote", &UserDataManager::unlockBuyEmote};
      return true;
    default:
      return false;
  }
}

// Buying a code that is already listed leaves the list unchanged.
void addUnique(CodeList& list, const std::string& code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

// Sums are made in 64 bits and tested here before they are narrowed: 2147483600 plus 100 is
// refused, where 32-bit arithmetic would overflow.
bool fits(std::int64_t v) { return v >= 0 && v <= std::numeric_limits<std::int32_t>::max(); }

}  // namespace

bool placePurchase(client::ClientContext& ctx, const PurchaseOrder& o) {
  auto* login = ctx.controllers().get<account::LoginManager>();
  auto& data = account::userData(ctx);
  // The user id is the key of the write, so nobody signed in means no purchase. A negative price
  // would add to the balance.
  if (!login || login->userlogID.empty() || o.price < 0) return false;
  const bool gold = o.currency == Currency::Goldbar;
  std::int32_t UserDataManager::*balance = gold ? &UserDataManager::diamond : &UserDataManager::coin;
  // A balance of 500 and a price of 120 leave 380; a price of 600 gives -100, which fits refuses.
  const std::int64_t left = std::int64_t{data.*balance} - o.price;
  if (!fits(left)) return false;

  nlohmann::json values = nlohmann::json::object();
  nlohmann::json bases = nlohmann::json::object();  // balances are sent with what they were computed from
  if (o.kind == ItemType::KESH) {
    // Payment and grant must touch different balances: left was computed before the grant, so
    // paying in kesh would overwrite the new Coin value.
    if (gold == false || o.keshAmount <= 0) return false;  // only goldbar buys kesh here
    const std::int64_t coin = std::int64_t{data.coin} + o.keshAmount;
    const std::int64_t total = std::int64_t{data.totalCollectedCoin} + o.keshAmount;
    if (!fits(coin) || !fits(total)) return false;
    // The bases must be taken before the balances change.
    bases["Coin"] = data.coin;
    bases["TotalCollectedCoin"] = data.totalCollectedCoin;
    data.coin = static_cast<std::int32_t>(coin);
    data.totalCollectedCoin = static_cast<std::int32_t>(total);
    values["Coin"] = data.coin;
    values["TotalCollectedCoin"] = data.totalCollectedCoin;
  } else {
    Lists lists{};
    if (!listsOf(o, lists) || o.code.empty()) return false;
    // A bought code joins both the owned and the released list, and both are sent whole.
    addUnique(data.*lists.owned, o.code);
    addUnique(data.*lists.released, o.code);
    values[lists.ownedKey] = data.*lists.owned;
    values[lists.releasedKey] = data.*lists.released;
  }
  const char* paid = gold ? "Diamond" : "Coin";
  bases[paid] = data.*balance;
  data.*balance = static_cast<std::int32_t>(left);
  values[paid] = data.*balance;
  // True means the local profile has changed and the write was handed over.
  data.sync().writeMany(login->userlogID, values, o.reason, bases);
  return true;
}

}  // namespace kop::economy
