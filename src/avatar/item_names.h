#pragma once
// The twelve items of the item slot: each name is tied to a fixed position of the match-item catalog, so the
// catalog keeps its entries in this order. Names compare exactly.
#include <array>
#include <optional>
#include <string_view>

namespace kop::avatar {

enum class ItemKind {
  Radar = 0,
  Boots = 1,
  Lockpick = 2,
  Banana = 3,
  Undercover = 4,
  Cauliflower = 5,
  Flashbang = 6,
  CaughtImmune = 7,
  PropUndercover = 8,
  Invisible = 9,
  CatStun = 10,
  StickyTrail = 11,
};

inline constexpr std::array<std::string_view, 12> kItemNames = {
    "Radar",     "Boots",         "Lockpick",        "Banana",    "Undercover", "Cauliflower",
    "Flashbang", "Caught Immune", "Prop Undercover", "Invisible", "Cat Stun",   "Sticky Trail"};

inline std::optional<ItemKind> itemKindOf(std::string_view name) {
  for (std::size_t i = 0; i < kItemNames.size(); ++i)
    if (kItemNames[i] == name) return static_cast<ItemKind>(i);
  return std::nullopt;
}

inline std::string_view itemName(ItemKind kind) { return kItemNames[static_cast<std::size_t>(kind)]; }

// The thrown items show the aim marker while they are held.
inline bool isAimed(ItemKind kind) {
  return kind == ItemKind::Cauliflower || kind == ItemKind::Flashbang || kind == ItemKind::CatStun;
}

}  // namespace kop::avatar
