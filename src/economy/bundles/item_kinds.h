#pragma once
// The six kinds of ownable item the money features hand out, and where each kind's entries live in the
// catalogs. Redeem codes, bundles and piggy-bank cards all name items by code and must agree on which
// catalog a code is looked up in and what it is worth when already owned.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "economy/catalogs/catalogs.h"

namespace kop::economy {

enum class ItemKind { PoliceChar, RobberChar, Pet, PoliceQuickchat, RobberQuickchat, Emote };
inline constexpr ItemKind kItemKinds[] = {ItemKind::PoliceChar,      ItemKind::RobberChar,      ItemKind::Pet,
                                          ItemKind::PoliceQuickchat, ItemKind::RobberQuickchat, ItemKind::Emote};

// The catalog entry's price fields (refund value included) for an exact code, or nullptr.
const Prices* findItem(const Catalogs& catalogs, ItemKind kind, const std::string& code);
// What a player reads for an item: a character's, pet's or emote's name, a phrase's short text; the code
// itself when the catalog does not know it.
std::string itemDisplayName(const Catalogs& catalogs, ItemKind kind, const std::string& code);
// The first kind, in the order above, whose catalog holds the code.
std::optional<ItemKind> kindOfCode(const Catalogs& catalogs, const std::string& code);

// One list per kind, in the order of kItemKinds: the owned lists or the released-for-purchase lists of a
// cached profile.
struct ItemLists {
  std::vector<std::string> lists[6];
  const std::vector<std::string>& of(ItemKind kind) const { return lists[static_cast<int>(kind)]; }
  std::vector<std::string>& of(ItemKind kind) { return lists[static_cast<int>(kind)]; }
  bool contains(ItemKind kind, const std::string& code) const;
};

// One thing received, in the order a reward pop-up lists it. `amount` is 0 for items.
struct Grant {
  enum class What { Item, Kesh, Goldbar } what = What::Item;
  ItemKind kind = ItemKind::PoliceChar;
  std::string code;
  std::int32_t amount = 0;
  static Grant item(ItemKind k, std::string c) { return {What::Item, k, std::move(c), 0}; }
  static Grant kesh(std::int32_t n) { return {What::Kesh, ItemKind::PoliceChar, {}, n}; }
  static Grant goldbar(std::int32_t n) { return {What::Goldbar, ItemKind::PoliceChar, {}, n}; }
  bool operator==(const Grant&) const = default;
};

// Sums that would leave the 32-bit range of the profile stop at its edge instead of wrapping.
std::int32_t saturatingAdd(std::int32_t a, std::int64_t b);

}  // namespace kop::economy
