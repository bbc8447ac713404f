#pragma once
// How a bundle's contents read in its confirmation dialog (one row per content: picture, label, count) and
// in its preview (one card per content: title, background, picture, name, and a note when already owned).
// Plain records, so the screens only place them.
#include <cstdint>
#include <string>
#include <vector>

#include "economy/bundles/special_offers.h"

namespace kop::economy {

struct BundleRow {
  std::string picture;
  std::string label;
  std::string count;  // "X 1", "X 500"
};

// The dialog's rows in content order, then goldbar and kesh amounts. `keshLabel`/`goldLabel` are the texts
// the rows of amounts read.
std::vector<BundleRow> bundleRows(const offers& bundle, const Catalogs& catalogs, const ItemLists& owned,
                                  const std::string& goldLabel, const std::string& keshLabel);

struct BundleCard {
  enum class Look { Police, Robber, Pet, Chat, Emote, Gold, Kesh } look = Look::Police;
  std::string titleKey;  // a text key: "POLICE", "QUICKCHATROBBER", "GOLDBAR", ...
  std::string picture;
  std::string name;  // the entry's name, a phrase's short text, or "+500" for an amount
  bool owned = false;
  std::int32_t refundValue = 0;  // what an owned content pays back in kesh
};

// One card per content in order, then a goldbar and a kesh card for the amounts.
std::vector<BundleCard> bundleCards(const offers& bundle, const Catalogs& catalogs, const ItemLists& owned);

}  // namespace kop::economy
