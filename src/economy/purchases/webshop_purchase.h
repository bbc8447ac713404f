#pragma once
// What the web shop's answers mean to the game: the goldbar balance its balance list stands for, the price an
// item is bought for, and what a bought item of each category grants.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "economy/bundles/item_kinds.h"
#include "platform/webshop.h"

namespace kop::economy {

// The entries are taken in order, each replacing the last, so the balance is the last entry's; nullopt for an
// empty list. An amount beyond the profile's 32-bit range stops at its edge.
std::optional<std::int32_t> goldbarFromBalances(const std::vector<platform::WebShopBalance>& balances);

// The first virtual price marked default, or nullptr: an item without one cannot be bought.
const platform::WebShopPrice* defaultVirtualPrice(const platform::WebShopItem& item);

// The grant of a bought item by its category: "Police", "Robber", "Companion" grant the character or pet
// `itemCode`, "Kupang" grants `itemAmount` kesh; any other category grants nothing.
std::optional<Grant> webShopGrant(const std::string& category, const std::string& itemCode, std::int32_t itemAmount);

// Whether an order's status means the shop has taken the price.
inline bool webShopOrderPaid(const std::string& status) { return status == "paid" || status == "done"; }

}  // namespace kop::economy
