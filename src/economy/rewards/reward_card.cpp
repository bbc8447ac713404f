/*
 * Turns one received reward into what its card shows, a picture and a count label. Currency and
 * quick chat pictures come from the fixed icons, the others are looked up in the catalogs by item
 * code.
 */
#include "economy/rewards/reward_card.h"

#include "economy/catalogs/catalogs.h"

namespace kop::economy {

const char* toString(ItemType type) {
  switch (type) {
    case ItemType::KESH:
      return "KESH";
    case ItemType::GOLD:
      return "GOLD";
    case ItemType::POLICECHAR:
      return "POLICECHAR";
    case ItemType::ROBBERCHAR:
      return "ROBBERCHAR";
    case ItemType::PETCHAR:
      return "PETCHAR";
    case ItemType::QUICKCHAT:
      return "QUICKCHAT";
    case ItemType::EMOTE:
      return "EMOTE";
    case ItemType::DIAMOND:
      return "DIAMOND";
  }
  // Reached only by a value outside the enumerators, such as a number cast to ItemType.
  return "?";
}

namespace {
// An unknown code gives an empty picture instead of an error, so the card is still made.
template <class List>
std::string headOf(const List& list, const std::string& code) {
  const auto* entry = list.findLast(code);  // one picture per card: the last entry with the code
  return entry ? entry->iconHead : std::string();
}
}  // namespace

// Only KESH and GOLD print the record's quantity, so 100 gold reads "100"; characters and pets
// leave the label empty, which hides it.
std::optional<CardLook> cardLook(const ItemReceivedDetails& r, const Catalogs& c, const CardIcons& icons) {
  switch (r.itemType) {
    case ItemType::KESH:
      return CardLook{icons.kesh, std::to_string(r.quantity)};
    case ItemType::GOLD:
      return CardLook{icons.goldbar, std::to_string(r.quantity)};
    case ItemType::POLICECHAR:
      return CardLook{headOf(c.policeCharacters.animatorLists, r.itemCode), {}};
    case ItemType::ROBBERCHAR:
      return CardLook{headOf(c.robberCharacters.animatorLists, r.itemCode), {}};
    case ItemType::PETCHAR:
      return CardLook{headOf(c.pets.animatorLists, r.itemCode), {}};
    case ItemType::QUICKCHAT:
      return CardLook{icons.quickchat, "1"};
    case ItemType::EMOTE: {
      const auto* e = c.emotes.emoteList.findLast(r.itemCode);
      return CardLook{e ? e->displayImage : std::string(), "1"};
    }
    case ItemType::DIAMOND:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kop::economy
