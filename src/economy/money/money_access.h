#pragma once
// What the money screens share: the profile and its operations, the item lists of the cached profile by
// kind, granting one thing through the profile operations, and showing what was received.
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"
#include "economy/rewards/item_received.h"
#include "ui/text_keys.h"

namespace kop::client {
class ClientContext;
}
namespace kop::account {
class LoginManager;
class UserDataManager;
}  // namespace kop::account

namespace kop::money {

account::UserDataManager& profile(client::ClientContext& ctx);
// The menu scene's profile operations, or nullptr outside it.
account::LoginManager* login(client::ClientContext& ctx);
bool isGuest(client::ClientContext& ctx);

economy::ItemLists ownedLists(const account::UserDataManager& p);
economy::ItemLists releasedLists(const account::UserDataManager& p);

// A money feature's whole effect on the profile, applied to the cache at once and sent to the cloud as one
// write of every key it touches: a claim or a purchase is never stored half (charged without its grant, or
// granted without its charge), whatever fails in between.
struct ProfileChange {
  std::int64_t kesh = 0, goldbar = 0, kupang = 0, claimed = 0;
  bool countTotals = true;  // positive kesh / goldbar / kupang also raise their lifetime totals
  std::vector<std::pair<economy::ItemKind, std::string>> owned;     // join the owned and the released list
  std::vector<std::pair<economy::ItemKind, std::string>> released;  // join the released list only
  std::string codeRedeemed;                                         // joins "CodeRedeemed"
  std::string reason;                                               // for the cloud's ledger
};
// False (nothing changed) without a signed-in account or when a balance would leave the 32-bit range.
bool applyProfileChange(client::ClientContext& ctx, const ProfileChange& change);

// Adds the item to the owned (and released) list of its kind.
void grantItem(account::LoginManager& login, economy::ItemKind kind, const std::string& code);
// Releases it for purchase only (piggy-bank cards).
void releaseItem(account::LoginManager& login, economy::ItemKind kind, const std::string& code);

// The reward record's item type of a grant.
economy::ItemType itemTypeOf(const economy::Grant& grant);
// "KESH 500", "POLICECHAR POL02": how a grant reads in snapshots and in the received notice.
std::string describeGrant(const economy::Grant& grant);
// Tells the player what was received: the reward queue and its panel (a titled notice where the scene has
// no panel).
void showReceived(client::ClientContext& ctx, const std::vector<economy::Grant>& grants);
void notice(client::ClientContext& ctx, ui::TextKey key);

}  // namespace kop::money
