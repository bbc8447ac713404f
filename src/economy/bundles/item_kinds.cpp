/*
 * Maps an item kind and code to the catalog entry behind it, and holds the small helpers that
 * bundle purchases share. findItem decides which list belongs to which kind, and kindOfCode is
 * built on it, trying the kinds one by one. The functions keep no state.
 */
#include "economy/bundles/item_kinds.h"

#include <algorithm>
#include <climits>

namespace kop::economy {

// Each entry pointer converts to its Prices part, so callers can read prices and refunds without
// knowing the record type. The result points into `c` and must not outlive it.
const Prices* findItem(const Catalogs& c, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar:
      return c.policeCharacters.animatorLists.find(code);
    case ItemKind::RobberChar:
      return c.robberCharacters.animatorLists.find(code);
    case ItemKind::Pet:
      return c.pets.animatorLists.find(code);
    case ItemKind::PoliceQuickchat:
      return c.quickChats.policeChatList.find(code);
    case ItemKind::RobberQuickchat:
      return c.quickChats.robberChatList.find(code);
    case ItemKind::Emote:
      return c.emotes.emoteList.find(code);
  }
  return nullptr;
}

std::optional<ItemKind> kindOfCode(const Catalogs& catalogs, const std::string& code) {
  for (auto kind : kItemKinds)
    if (findItem(catalogs, kind, code)) return kind;
  return std::nullopt;
}

std::string itemDisplayName(const Catalogs& c, ItemKind kind, const std::string& code) {
  const std::string* name = nullptr;
  switch (kind) {
    case ItemKind::PoliceChar:
    case ItemKind::RobberChar: {
      const auto& list = kind == ItemKind::PoliceChar ? c.policeCharacters : c.robberCharacters;
      if (const auto* e = list.animatorLists.find(code)) name = &e->name;
      break;
    }
    case ItemKind::Pet:
      if (const auto* e = c.pets.animatorLists.find(code)) name = &e->name;
      break;
    case ItemKind::PoliceQuickchat:
    case ItemKind::RobberQuickchat:
      if (const auto* e = c.quickChats.chatList(kind == ItemKind::PoliceQuickchat).find(code)) name = &e->shortText;
      break;
    case ItemKind::Emote:
      if (const auto* e = c.emotes.emoteList.find(code)) name = &e->name;
      break;
  }
  // An entry with an empty name also falls back to the code, so an item with a code does not show
  // as blank text.
  return name && !name->empty() ? *name : code;
}

bool ItemLists::contains(ItemKind kind, const std::string& code) const {
  const auto& l = of(kind);
  return std::find(l.begin(), l.end(), code) != l.end();
}

// Widening `a` first makes the addition 64-bit: 2147483000 + 1000 gives 2147484000, which is then
// clamped to 2147483647.
std::int32_t saturatingAdd(std::int32_t a, std::int64_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace kop::economy
