/*
 * Turns one bundle into the plain display records of two screens. Both builders take their
 * contents from bundleContents, so codes missing from the catalogs yield neither a row nor a card,
 * and both ask viewOf for pictures and name. The money amounts are appended after the loop because
 * they have no catalog entry. Nothing is kept between calls, so a change in the owned lists shows
 * up only when the records are built again.
 */
#include "economy/bundles/bundle_cards.h"

namespace kop::economy {
namespace {

constexpr const char* kGoldbarPicture = "ui/currency_goldbar";
constexpr const char* kKeshPicture = "ui/currency_kesh";
constexpr const char* kQuickchatPicture = "ui/quickchat_bubble";

// The returns in viewOf fill these fields by position, so reordering them would swap pictures and
// names without a compile error.
struct EntryView {
  std::string picture, cardPicture, name;
};

// The catalog entry's face for a content already matched against its own kind's catalog.
EntryView viewOf(const Catalogs& catalogs, ItemKind kind, const std::string& code) {
  switch (kind) {
    case ItemKind::PoliceChar:
    case ItemKind::RobberChar: {
      const auto& list = kind == ItemKind::PoliceChar ? catalogs.policeCharacters.animatorLists
                                                      : catalogs.robberCharacters.animatorLists;
      if (const auto* e = list.find(code)) return {e->iconHead, e->idlePose, e->name};
      break;
    }
    case ItemKind::Pet:
      if (const auto* e = catalogs.pets.animatorLists.find(code)) return {e->iconHead, e->idlePose, e->name};
      break;
    case ItemKind::PoliceQuickchat:
    case ItemKind::RobberQuickchat: {
      const bool police = kind == ItemKind::PoliceQuickchat;
      if (const auto* e = catalogs.quickChats.chatList(police).find(code))
        return {kQuickchatPicture, kQuickchatPicture, e->shortText};
      break;
    }
    case ItemKind::Emote:
      if (const auto* e = catalogs.emotes.emoteList.find(code)) return {e->displayImage, e->displayImage, e->name};
      break;
  }
  // Reached when the code is not in the list of its kind. The builders pass codes that
  // bundleContents has already matched, so an empty view is a fallback for them.
  return {};
}

}  // namespace

std::vector<BundleRow> bundleRows(const offers& bundle, const Catalogs& catalogs, const ItemLists& owned,
                                  const std::string& goldLabel, const std::string& keshLabel) {
  std::vector<BundleRow> rows;
  for (const auto& c : bundleContents(bundle, catalogs, owned)) {
    auto v = viewOf(catalogs, c.kind, c.code);
    // A row has no title to tell the two sides' phrases apart, so the side goes into the label:
    // "Hello" reads "Hello(Police)". The cards leave the name alone and carry the side in
    // titleKey.
    if (c.kind == ItemKind::PoliceQuickchat) v.name += "(Police)";
    if (c.kind == ItemKind::RobberQuickchat) v.name += "(Robber)";
    // Emotes show their picture in the dialog; the other kinds their head picture or the chat bubble.
    rows.push_back({c.kind == ItemKind::Emote ? v.cardPicture : v.picture, v.name, "X 1"});
  }
  if (bundle.GoldAmount > 0) rows.push_back({kGoldbarPicture, goldLabel, "X " + std::to_string(bundle.GoldAmount)});
  if (bundle.KupangAmount > 0) rows.push_back({kKeshPicture, keshLabel, "X " + std::to_string(bundle.KupangAmount)});
  return rows;
}

std::vector<BundleCard> bundleCards(const offers& bundle, const Catalogs& catalogs, const ItemLists& owned) {
  using L = BundleCard::Look;
  std::vector<BundleCard> cards;
  for (const auto& c : bundleContents(bundle, catalogs, owned)) {
    const auto v = viewOf(catalogs, c.kind, c.code);
    BundleCard card;
    card.picture = v.cardPicture;
    card.name = v.name;
    card.owned = c.owned;
    // Copied whether or not the content is owned, so a reader must look at `owned` before
    // presenting this value as a refund.
    card.refundValue = c.refundValue;
    switch (c.kind) {
      case ItemKind::PoliceChar:
        card.look = L::Police, card.titleKey = "POLICE";
        break;
      case ItemKind::RobberChar:
        card.look = L::Robber, card.titleKey = "ROBBER";
        break;
      case ItemKind::Pet:
        card.look = L::Pet, card.titleKey = "SHOPBUDDY";
        break;
      case ItemKind::PoliceQuickchat:
        card.look = L::Chat, card.titleKey = "QUICKCHATPOLICE";
        break;
      case ItemKind::RobberQuickchat:
        card.look = L::Chat, card.titleKey = "QUICKCHATROBBER";
        break;
      case ItemKind::Emote:
        card.look = L::Emote, card.titleKey = "EMOTE", card.name.clear();  // the picture says it
        break;
    }
    cards.push_back(std::move(card));
  }
  // An amount of 0 adds no card. The amount takes the place of the name, with a plus sign here
  // where the rows write "X ".
  if (bundle.GoldAmount > 0)
    cards.push_back({L::Gold, "GOLDBAR", kGoldbarPicture, "+" + std::to_string(bundle.GoldAmount), false, 0});
  if (bundle.KupangAmount > 0)
    cards.push_back({L::Kesh, "KESH", kKeshPicture, "+" + std::to_string(bundle.KupangAmount), false, 0});
  return cards;
}

}  // namespace kop::economy
