#pragma once
// The look of one card of the items-received panel: its picture and its count label (empty: hidden).
#include <optional>
#include <string>

#include "economy/rewards/item_received.h"

namespace kop::economy {

struct Catalogs;

struct CardLook {
  std::string picture;  // empty: the template's own picture (a code the catalogs do not know)
  std::string count;    // empty: the count label is hidden
};

// Card pictures that belong to no catalog entry.
struct CardIcons {
  std::string kesh = "ui/currency_kesh";
  std::string goldbar = "ui/currency_goldbar";
  std::string quickchat = "ui/quickchat_bubble";
};

// nullopt for a record that makes no card (DIAMOND).
std::optional<CardLook> cardLook(const ItemReceivedDetails& record, const Catalogs& catalogs, const CardIcons& icons);

}  // namespace kop::economy
