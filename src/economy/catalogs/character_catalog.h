#pragma once
// Characters (police, robber, special, shared) and pets. Positions in these lists travel in remote
// calls (`playerVariant`, `petIndex`): entries are appended, never reordered or removed.
#include <cstdint>
#include <string>

#include "economy/catalogs/catalog_list.h"

namespace kop::economy {

// Price fields shared by every sellable entry. A flag that is off means that currency is not
// offered; an entry with no flag set is shown but can only be obtained through rewards.
struct Prices {
  bool enableGoldbar = false;
  std::int32_t goldPrice = 0;
  bool enableKeshPrice = false;
  std::int32_t keshPrice = 0;
  std::int32_t refundValue = 0;  // kesh credited when a bundle holds an entry already owned
};

struct animatorInfo : Prices {
  std::string name;      // display name
  std::string code;      // item code stored in the profile lists
  std::string iconHead;  // picture reference, e.g. "characters/POL01_head"
  std::string idlePose;
  std::string runTimeAnimController;  // animation set: idle, run, dash, fall
  bool temporaryDisable = false;      // keeps its position; shown as "???" in the shop
  bool holloweenEventOnly = false;    // shown in the shop only while "EventHolloween" is 1
};

struct animatorInfo2 : Prices {
  std::string name;
  std::string code;
  std::string iconHead;
  std::string idlePose;
  std::string runTimeAnimController;
  bool flyPet = false;  // the pet flies
  bool temporaryDisable = false;
  bool holloweenEventOnly = false;
};

inline const std::string& catalogCode(const animatorInfo& e) { return e.code; }
inline const std::string& catalogCode(const animatorInfo2& e) { return e.code; }

struct SO_AnimatorVariant {
  std::string name;  // label of the catalog itself
  CatalogList<animatorInfo> animatorLists;
};

struct SO_PetVariant {
  std::string name;
  CatalogList<animatorInfo2> animatorLists;
};

}  // namespace kop::economy
