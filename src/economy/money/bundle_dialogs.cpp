// SpecialOffersManager's two panels: the bundle dialog (contents, the refund for owned contents, the price
// line with its one confirm button) and the preview that shows the bundle card by card.
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/money/money_access.h"
#include "economy/money/special_offers_manager.h"
#include "engine/color.h"
#include "engine/ui_node.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"

namespace kop::money {
namespace {

constexpr const char* kConfirm = "CanvasRoot/SafeAreaUI/P_BundleConfirm";
constexpr const char* kPreview = "CanvasRoot/SafeAreaUI/P_BundlePreview";

// A null node is passed over, here and in setText, so callers can hand in lookup results unchecked
// and a layout lacking a child loses just that piece.
void show(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}
void setText(engine::UiNode* n, std::string text) {
  if (n) n->text = std::move(text);
}

// The card backgrounds of the kinds; the goldbar card has its own, the kesh card the police one.
const char* backgroundOf(economy::BundleCard::Look look) {
  using L = economy::BundleCard::Look;
  switch (look) {
    case L::Police:
    case L::Kesh:
      return "#5B8DEFFF";
    case L::Robber:
      return "#EB5757FF";
    case L::Pet:
      return "#27AE60FF";
    case L::Chat:
      return "#9B51E0FF";
    case L::Emote:
      return "#F2994AFF";
    case L::Gold:
      return "#C9A227FF";
  }
  // Covers a value outside the enumerators with the same blue as the police card.
  return "#5B8DEFFF";
}

}  // namespace

// Prepares the dialog without opening it. The index, rows and refund are stored before the panel
// is looked up, so describeDialogs reports them even without a layout. An index past the end keeps
// the previous bundle.
void SpecialOffersManager::UpdateConfirmSpecial(std::size_t index) {
  const auto& list = OfferList();
  if (index >= list.size()) return;
  // DeductGoldbar and DeductKesh take no index: they buy whatever bundle was last set here.
  currentBtnIndex_ = index;
  auto& text = ctx_.text();
  rows_ = economy::bundleRows(list[index], ctx_.catalogs(), ownedLists(profile(ctx_)),
                              text.text(ui::TextKeys::kGOLDBAR), text.text(ui::TextKeys::kKESH));
  dialogRefund_ = economy::bundleRefund(contents(index));
  auto* panel = ctx_.world().ui().find(kConfirm);
  if (!panel) return;
  setText(panel->findChild("Title"), list[index].Name);
  auto* content = panel->find("Contents/Content");
  auto* tmpl = panel->findChild("RowTemplate");
  if (content && tmpl) {
    // Earlier clones must go first, or the rows of the previous bundle would stay above the new
    // ones.
    content->removeAllChildren();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto& row = net::cloneUiNode(*tmpl, *content, "Row" + std::to_string(i));
      row.setVisible(true);
      if (auto* n = row.findChild("Picture")) n->sprite = rows_[i].picture;
      setText(row.findChild("Label"), rows_[i].label);
      setText(row.findChild("Count"), rows_[i].count);
    }
  }
  showRefund(dialogRefund_);
}

void SpecialOffersManager::showRefund(std::int32_t refund) {
  auto* line = ctx_.world().ui().find(std::string(kConfirm) + "/Refund");
  // A refund of 0 hides the line but leaves its old text in place, which is why describeDialogs
  // reads the text only while the line is visible.
  show(line, refund >= 1);
  if (refund >= 1) setText(line, "Refund Amount : " + account::formatN0(refund));
}

void SpecialOffersManager::OpenConfirm(std::size_t index) {
  const auto& list = OfferList();
  if (index >= list.size()) return;
  // Fills the contents before the panel is made visible at the end, so the dialog doesn't open on
  // the previous bundle.
  UpdateConfirmSpecial(index);
  auto* panel = ctx_.world().ui().find(kConfirm);
  if (!panel) return;
  // The price line: the bundle's one price. A guest or a bundle with both prices or neither gets no button.
  const auto price = economy::bundlePrice(list[index]);
  // An offer that isn't enabled can still be opened and read, but it shows neither button nor
  // price, just as for a guest.
  const bool forSale = !isGuest(ctx_) && list[index].Enabled;
  // Each currency drives its own button and icon, and one price has one currency, so the two
  // buttons can't both show.
  const bool gold = forSale && price.currency == economy::BundlePrice::Currency::Goldbar;
  const bool kesh = forSale && price.currency == economy::BundlePrice::Currency::Kesh;
  show(panel->findChild("YesBtnGold"), gold);
  show(panel->findChild("PriceGoldIcon"), gold);
  show(panel->findChild("YesBtnKesh"), kesh);
  show(panel->findChild("PriceKeshIcon"), kesh);
  // Blanked when there is no button, so the price of the bundle opened before doesn't linger.
  setText(panel->findChild("PriceText"), gold || kesh ? account::formatN0(price.amount) : std::string());
  panel->setVisible(true);
}

void SpecialOffersManager::DeductGoldbar() {
  // After a purchase the line switches from the amount worked out at opening to lastRefund_. If
  // Buy returns false, the line stays as it was.
  if (Buy(currentBtnIndex_, "goldbar")) showRefund(lastRefund_);
}

void SpecialOffersManager::DeductKesh() {
  if (Buy(currentBtnIndex_, "kesh")) showRefund(lastRefund_);
}

void SpecialOffersManager::CloseConfirm() { show(ctx_.world().ui().find(kConfirm), false); }

void SpecialOffersManager::OpenBundlePreview(std::size_t index) {
  const auto& list = OfferList();
  if (index >= list.size()) return;
  previewIndex_ = index;
  // Back to the first card before the list is replaced: a position kept from a longer bundle could
  // lie past the end of this one.
  cardIndex_ = 0;
  // Ownership is read at this moment, so cards already open don't change until the preview is
  // opened again.
  cards_ = economy::bundleCards(list[index], ctx_.catalogs(), ownedLists(profile(ctx_)));
  auto* panel = ctx_.world().ui().find(kPreview);
  if (!panel) return;
  setText(panel->findChild("Title"), list[index].Name);
  showCard();
  panel->setVisible(true);
}

void SpecialOffersManager::NextCard() {
  // Adding one on the left keeps an empty list harmless: size() - 1 would wrap around to a huge
  // unsigned number. At the last card the position stays put.
  if (cardIndex_ + 1 < cards_.size()) ++cardIndex_;
  showCard();
}

void SpecialOffersManager::PrevCard() {
  // Stops at the first card instead of going round to the last.
  if (cardIndex_ > 0) --cardIndex_;
  showCard();
}

void SpecialOffersManager::ClosePreview() { show(ctx_.world().ui().find(kPreview), false); }

// Redraws everything from cards_ and cardIndex_. With three cards and index 1 both arrows show and
// the page reads "2 / 3"; with no cards the card, the arrows and the page text all disappear.
void SpecialOffersManager::showCard() {
  auto* panel = ctx_.world().ui().find(kPreview);
  if (!panel) return;
  auto* card = panel->findChild("Card");
  show(card, !cards_.empty());
  show(panel->findChild("Prev"), cardIndex_ > 0);
  show(panel->findChild("Next"), cardIndex_ + 1 < cards_.size());
  setText(panel->findChild("Page"),
          cards_.empty() ? std::string() : std::to_string(cardIndex_ + 1) + " / " + std::to_string(cards_.size()));
  // Must stand before the element access below, since an empty list has no card at index 0.
  if (!card || cards_.empty()) return;
  const auto& c = cards_[cardIndex_];
  auto& text = ctx_.text();
  // If the colour text can't be parsed, the card keeps the colour it had.
  if (auto color = engine::parseColor(backgroundOf(c.look))) card->color = *color;
  setText(card->findChild("Title"), text.labelText(c.titleKey));
  if (auto* icon = card->findChild("Icon")) icon->sprite = c.picture;
  setText(card->findChild("ItemName"), c.name);
  auto* owned = card->findChild("Owned");
  show(owned, c.owned);
  // An owned card with a refundValue of 50 gets a second line in green with "+50" and the
  // localised kesh word. For other cards the line is hidden, so its old text doesn't matter.
  if (c.owned)
    setText(owned, text.text(ui::TextKeys::kCHIKYDUPLICATE) + "\n<size=30><color=#54FF00>+" +
                       std::to_string(c.refundValue) + " " + text.text(ui::TextKeys::kKESH) + "</color></size>");
}

// Mixes two sources: the open state, the refund line and the button come from the screen, the rest
// from the stored fields. Comparing them shows whether the screen followed the state.
void SpecialOffersManager::describeDialogs(nlohmann::json& out) const {
  auto* confirm = ctx_.world().ui().find(kConfirm);
  auto& dialog = out["confirm"];
  dialog["open"] = confirm && confirm->visible();
  dialog["index"] = currentBtnIndex_;
  dialog["refund"] = dialogRefund_;
  auto* refundLine = confirm ? confirm->findChild("Refund") : nullptr;
  dialog["refundLine"] = refundLine && refundLine->visible() ? refundLine->text : std::string();
  auto& rows = dialog["rows"] = nlohmann::json::array();
  for (const auto& r : rows_) rows.push_back(r.label + " " + r.count);
  auto* gold = confirm ? confirm->findChild("YesBtnGold") : nullptr;
  auto* kesh = confirm ? confirm->findChild("YesBtnKesh") : nullptr;
  // Reads as goldbar first, then kesh, and "none" when neither button is visible or the panel is
  // missing.
  dialog["confirmButton"] = gold && gold->visible() ? "goldbar" : kesh && kesh->visible() ? "kesh" : "none";
  auto* preview = ctx_.world().ui().find(kPreview);
  auto& p = out["preview"];
  p["open"] = preview && preview->visible();
  p["index"] = previewIndex_;
  p["card"] = cardIndex_;
  auto& cards = p["cards"] = nlohmann::json::array();
  // Gives the title as its key, not the translated label on the card, so the report doesn't depend
  // on the language.
  for (const auto& c : cards_)
    cards.push_back({{"title", c.titleKey}, {"name", c.name}, {"owned", c.owned}, {"refund", c.refundValue}});
}

}  // namespace kop::money
