#pragma once
// A purchase as one profile change: the item's code joins its owned and released lists and the price leaves
// the paying balance in a single cloud write, so the record never holds an item without its charge or a
// charge without its item. The cache shows the change at once, as the unlock and currency operations do.
#include <cstdint>
#include <string>

#include "economy/rewards/item_received.h"

namespace kop::client {
class ClientContext;
}

namespace kop::economy {

enum class Currency { Goldbar, Kesh };

// What is bought: an item of one of the five ownable kinds (`policeList` picks the quick-chat list), or
// `amount` kesh (a kesh pack paid in goldbar).
struct PurchaseOrder {
  ItemType kind = ItemType::POLICECHAR;
  std::string code;
  bool policeList = true;
  std::int32_t keshAmount = 0;
  Currency currency = Currency::Kesh;
  std::int32_t price = 0;
  std::string reason;  // kept by the service's ledger, e.g. "shop POL02 kesh"
};

// Applies the order to the cache and sends it as one write. False (nothing changed) for a guest, an order
// the balance cannot pay, or a kind that cannot be bought.
bool placePurchase(client::ClientContext& ctx, const PurchaseOrder& order);

}  // namespace kop::economy
