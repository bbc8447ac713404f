/*
 * Translates web shop data into game terms with functions that keep no state and make no requests.
 */
#include "economy/purchases/webshop_purchase.h"

#include <algorithm>
#include <limits>

namespace kop::economy {

// The clamp is done in 64 bits before narrowing, so 3,000,000,000 becomes 2,147,483,647 and does
// not wrap to a negative balance.
std::optional<std::int32_t> goldbarFromBalances(const std::vector<platform::WebShopBalance>& balances) {
  std::optional<std::int32_t> out;
  for (const auto& b : balances)
    out = static_cast<std::int32_t>(std::clamp<std::int64_t>(b.amount, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
  return out;
}

// The pointer leads into the item's own price list, so it is valid only while that item lives
// unchanged.
const platform::WebShopPrice* defaultVirtualPrice(const platform::WebShopItem& item) {
  for (const auto& p : item.virtualPrices)
    if (p.isDefault) return &p;
  return nullptr;
}

// Category names match exactly, including letter case. The amount is used only for "Kupang" and
// the code only for the other three; neither is checked here.
std::optional<Grant> webShopGrant(const std::string& category, const std::string& itemCode, std::int32_t itemAmount) {
  if (category == "Police") return Grant::item(ItemKind::PoliceChar, itemCode);
  if (category == "Robber") return Grant::item(ItemKind::RobberChar, itemCode);
  if (category == "Companion") return Grant::item(ItemKind::Pet, itemCode);
  if (category == "Kupang") return Grant::kesh(itemAmount);
  return std::nullopt;
}

}  // namespace kop::economy
