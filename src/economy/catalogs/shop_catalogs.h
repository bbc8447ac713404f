#pragma once
// Currency packs sold in the shop and the reward pools of the piggy bank.
#include <cstdint>
#include <string>
#include <vector>

#include "economy/catalogs/catalog_list.h"

namespace kop::economy {

struct TreasureDetails {
  std::string name;          // pack identifier: the item code of its reward and purchase records
  std::string purchaseID;    // store product suffix; the product id uses it in lower case
  std::string descriptions;  // shown as the item name in the confirm dialog
  std::string displayImage;
  std::int32_t amount = 0;  // units of the pack's currency granted
  bool temporaryDisable = false;
  bool enableMoney = false;
  float moneyPrice = 0.0f;  // nominal; the shop shows the store's own price
  bool enableGoldbar = false;
  std::int32_t goldPrice = 0;
  bool enableKeshPrice = false;
  std::int32_t keshPrice = 0;
};

inline const std::string& catalogCode(const TreasureDetails& e) { return e.name; }

struct SO_TreasureInfo {
  CatalogList<TreasureDetails> goldbarList;  // packs that give goldbar
  CatalogList<TreasureDetails> keshList;     // packs that give kesh
};

struct rewardDetails {
  std::string name;  // label only
  std::vector<std::string> policeReward;
  std::vector<std::string> robberReward;
  std::vector<std::string> petReward;
  std::vector<std::string> policeQuickchatReward;
  std::vector<std::string> robberQuickchatReward;
  std::vector<std::string> emoteReward;
};

inline const std::string& catalogCode(const rewardDetails& e) { return e.name; }

struct SO_RewardPreset {
  CatalogList<rewardDetails> preset;
};

}  // namespace kop::economy
