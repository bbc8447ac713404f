#pragma once
// Tables the match reads: the twelve match items, the maps and the achievements.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "economy/catalogs/catalog_list.h"

namespace kop::economy {

// The item slot finds an item's entry by a fixed position, so the catalog must hold them in
// exactly this order.
inline constexpr std::array<std::string_view, 12> kMatchItemNames = {
    "Radar",     "Boots",         "Lockpick",        "Banana",    "Undercover", "Cauliflower",
    "Flashbang", "Caught Immune", "Prop Undercover", "Invisible", "Cat Stun",   "Sticky Trail"};

struct ItemDetails {
  std::string name;
  std::string itemIcon;         // e.g. "items/0"
  float effectDuration = 0.0f;  // seconds
};

inline const std::string& catalogCode(const ItemDetails& e) { return e.name; }

struct SO_ItemInfo {
  CatalogList<ItemDetails> itemsDetails;
};

struct MapDetails {
  std::string name;      // display name, published as "mapSceneName"
  std::string mapScene;  // scene to load, published as "mapScene"
};

inline const std::string& catalogCode(const MapDetails& e) { return e.mapScene; }

struct SO_MapInfo {
  CatalogList<MapDetails> mapDetails;
};

struct AchievementDetails {
  std::string name;  // the achievement's code, matched by the end screen
  std::string achievementName;
  std::string description;
  std::string condition;
  std::int32_t point = 0;
};

inline const std::string& catalogCode(const AchievementDetails& e) { return e.name; }

// Points use the entries by position, the end screen by code; both must agree, so the codes
// at each position are fixed.
inline constexpr std::array<std::string_view, 3> kPoliceAchievementCodes = {"PA01", "PA02", "PA03"};
inline constexpr std::array<std::string_view, 3> kRobberAchievementCodes = {"RA01", "RA02", "RA03"};
inline constexpr std::array<std::string_view, 5> kBothAchievementCodes = {"BA01", "BA02", "BA03", "BA04", "BA05"};

struct SO_Achievements {
  CatalogList<AchievementDetails> policeAchievements;
  CatalogList<AchievementDetails> robberAchievements;
  CatalogList<AchievementDetails> bothAchievements;
};

}  // namespace kop::economy
