#pragma once
// What a player received, as the producers (shop, bundles, top-ups, redeem codes) describe it to the
// items-received panel: one record per card.
#include <cstdint>
#include <string>

namespace kop::economy {

// The numbers are part of the records other code stores and sends: never renumber.
enum class ItemType {
  KESH = 0,
  GOLD = 1,
  POLICECHAR = 2,
  ROBBERCHAR = 3,
  PETCHAR = 4,
  QUICKCHAT = 5,
  EMOTE = 6,
  DIAMOND = 7
};

const char* toString(ItemType type);

struct ItemReceivedDetails {
  ItemType itemType = ItemType::KESH;
  std::string itemCode;       // catalog code of an item, the pack's name for a pack, empty for a bare amount
  std::int32_t quantity = 0;  // kesh or goldbar for KESH / GOLD; 0 for items

  static ItemReceivedDetails amount(ItemType type, std::int32_t quantity, std::string code = {}) {
    return {type, std::move(code), quantity};
  }
  static ItemReceivedDetails item(ItemType type, std::string code) { return {type, std::move(code), 0}; }
  bool operator==(const ItemReceivedDetails&) const = default;
};

}  // namespace kop::economy
