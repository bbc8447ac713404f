#pragma once
// What the money screens share: the profile and its operations, the item lists of the cached profile by
// kind, granting one thing through the profile operations, and showing what was received.
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"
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

// Adds the item to the owned (and released) list of its kind.
void grantItem(account::LoginManager& login, economy::ItemKind kind, const std::string& code);
// Releases it for purchase only (piggy-bank cards).
void releaseItem(account::LoginManager& login, economy::ItemKind kind, const std::string& code);

// "KESH 500", "POLICECHAR POL02": how a grant reads in snapshots and in the received notice.
std::string describeGrant(const economy::Grant& grant);
// Tells the player what was received (a titled notice listing each thing in order).
void showReceived(client::ClientContext& ctx, const std::vector<economy::Grant>& grants);
void notice(client::ClientContext& ctx, ui::TextKey key);

}  // namespace kop::money
