/*
 * Turns the player's taps into purchases by way of a few navigation indexes. Operations registered
 * in awake change the open tab, sub-tab, section or entry, and the page builders then redraw from
 * the catalogues and the cached profile. Grid and row buttons carry nothing but a list position,
 * which entryAt turns back into an item by reading the current indexes, so those must be set
 * before it is called. Drawing, the confirmation dialog and the final deduction all resolve their
 * entry this way. The dialog itself charges nothing: deduct looks the entry up again, repeats the
 * checks and places the order or passes it to PackPurchase, as bundles and money purchases are.
 */
#include "economy/shop/shop.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "economy/rewards/notification_manager.h"
#include "economy/shop/shop_operations.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/text_keys.h"

namespace kop::economy {
namespace {

using account::CodeList;

// Indexed by categoryIndex: the colour of the selected slot in the police, robber and pet grids.
const engine::Color kSectionColours[] = {{68 / 255.f, 140 / 255.f, 203 / 255.f, 1},
                                         {245 / 255.f, 143 / 255.f, 86 / 255.f, 1},
                                         {1, 35 / 255.f, 35 / 255.f, 1}};
// Indexed by tab. Tabs 0 and 1 share one page, since pets are drawn in the character grid;
// showPage has to allow for the repeated name.
const char* const kPages[] = {"PageCharacters", "PageCharacters", "PageChats", "PagePacks", "PageBundles"};
// Text keys rather than display text, in the same order as kPages.
const char* const kCategories[] = {"CHARACTERS", "PETS", "QUICKCHATS", "UICURRENCYPACKS", "UIBUNDLES"};
constexpr const char* kQuickchatPicture = "ui/quickchat_bubble";

bool contains(const CodeList& list, const std::string& code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// Accepts null, so callers can pass the result of a failed node lookup and a layout without that
// node merely shows less.
void show(engine::UiNode* n, bool visible) {
  if (n) n->setVisible(visible);
}

// The label is written even when the button is hidden, so a button shown later does not carry the
// template's price.
void setPrice(engine::UiNode* button, bool visible, std::int32_t price) {
  if (!button) return;
  button->setVisible(visible);
  if (auto* label = button->findChild("Price")) label->text = account::formatN0(price);
}

// The kesh price button of an entry not released for purchase stays in sight but cannot be pressed.
void setKeshLock(engine::UiNode* button, bool releasedForSale) {
  if (!button) return;
  button->setInteractable(releasedForSale);
  show(button->findChild("Lock"), !releasedForSale);
}

}  // namespace

// One sellable entry of whichever list the open tab shows.
struct Shop::Priced {
  // entryAt fills these fields by position, so their order is part of the contract: a field moved
  // or inserted before amount would shift the values after it. An entry left at its defaults has
  // valid false, which callers read as no such entry.
  bool valid = false;
  ItemType kind = ItemType::POLICECHAR;
  bool policeList = true;
  // For characters and pets name and code differ. Quick chats show their short text but use the
  // catalogue name as code, and emotes use the name for both. The code is what gets compared with
  // the profile lists.
  std::string name, code, picture;
  bool disabled = false, limited = false;
  bool enableGoldbar = false, enableKesh = false, enableMoney = false;
  std::int32_t goldPrice = 0, keshPrice = 0, amount = 0;
  // Points into the catalogue or store list and owns nothing. It is set for tab 3 entries alone,
  // so a non-null value also tells deduct that the entry is a currency pack.
  const TreasureDetails* pack = nullptr;
  bool goldbarPack = false;
};

Shop::Shop(client::ClientContext& ctx) : ctx_(ctx), unavailable_(ctx) {}

// A component whose registration was refused must not unregister, hence the flag.
Shop::~Shop() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

// The answer of the fallback used while no PackPurchase is registered: the player gets a notice.
void UnavailablePackPurchase::refuse() {
  notificationManager(ctx_).PopupNotification(ctx_.text().labelText("UINOTAVAILABLEHERE"));
}

void Shop::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "Shop");
  if (!registered_) {
    // The component asks for its own removal here, so nothing may touch it afterwards. Returning
    // before the operations are added also means a refused shop leaves no callbacks that capture
    // it.
    gameObject().destroyComponent(*this);
    return;
  }
  auto& o = world().ops();
  const auto h = handle();
  o.addSimple(
      ops::kShopOpen, [this] { Open(); }, h);
  o.addSimple(
      ops::kShopShopReset, [this] { ShopReset(); }, h);
  o.addTyped<int>(
      ops::kShopChangeTab, [this](int i) { ChangeTab(i); }, h);
  o.addTyped<int>(
      ops::kShopChangeSubTab, [this](int i) { ChangeSubTab(i); }, h);
  o.addTyped<int>(
      ops::kShopChangeRoleSection, [this](int i) { ChangeRoleSection(i); }, h);
  o.addTyped<int>(
      ops::kShopChangeCharacter, [this](int i) { ChangeCharacter(i); }, h);
  o.addTyped<int>(
      ops::kShopUpdateConfirmQuickchatEmote, [this](int i) { UpdateConfirmQuickchatEmote(i); }, h);
  o.addTyped<int>(
      ops::kShopUpdateConfirmTreasure, [this](int i) { UpdateConfirmTreasure(i); }, h);
  o.addSimple(
      ops::kShopBuyViaGoldbar, [this] { BuyViaGoldbar(); }, h);
  o.addSimple(
      ops::kShopBuyViaKesh, [this] { BuyViaKesh(); }, h);
  o.addSimple(
      ops::kShopBuyViaMoney, [this] { BuyViaMoney(); }, h);
  o.addTyped<int>(
      ops::kShopPressGoldbar, [this](int i) { PressGoldbar(i); }, h);
  o.addTyped<int>(
      ops::kShopPressKesh, [this](int i) { PressKesh(i); }, h);
  o.addTyped<int>(
      ops::kShopPressMoney, [this](int i) { PressMoney(i); }, h);
  o.addSimple(
      ops::kShopDeductGoldbar, [this] { DeductGoldbar(); }, h);
  o.addSimple(
      ops::kShopDeductKesh, [this] { DeductKesh(); }, h);
  o.addSimple(
      ops::kShopDeductMoney, [this] { DeductMoney(); }, h);
  o.addSimple(
      ops::kShopCloseConfirm, [this] { CloseConfirm(); }, h);
  o.addSimple(
      ops::kShopDelayClose, [this] { DelayClose(); }, h);
}

// Looks the node up by its full path on each call and keeps no pointer, because the builders
// delete and clone nodes. The result can be null and callers check for it.
engine::UiNode* Shop::node(const std::string& rel) const {
  return world().ui().find(std::string(kShopPanel) + "/" + rel);
}

// Treats the player as a guest in doubt: a guest profile, a missing login manager or an empty user
// id is each enough. Price buttons are hidden and deduct refuses on this answer.
bool Shop::guest() const {
  auto* login = ctx_.controllers().get<account::LoginManager>();
  return account::userData(ctx_).isGuest() || !login || login->userlogID.empty();
}

// The store's own list wins over the catalogue when there is one. rebuildPacks and entryAt both
// read through here, so a position on a button means the same pack in both. The const_cast is
// needed because packs() is not const.
const CatalogList<TreasureDetails>& Shop::goldbarPacks() const {
  const auto* other = const_cast<Shop*>(this)->packs().goldbarPacks();
  return other ? *other : ctx_.catalogs().currencyPacks.goldbarList;
}

// Asked anew each time, so a PackPurchase registered after the shop was created is picked up and
// one that has gone is not kept.
PackPurchase& Shop::packs() {
  if (auto* p = ctx_.controllers().get<PackPurchase>()) return *p;
  return unavailable_;
}

namespace {
// Null for kinds that are not owned, such as GOLD and KESH. Callers read null as not owned, which
// is why a currency pack can be bought again and again.
const CodeList* ownedList(const account::UserDataManager& d, ItemType kind, bool police) {
  switch (kind) {
    case ItemType::POLICECHAR:
      return &d.policeUnlockChars;
    case ItemType::ROBBERCHAR:
      return &d.robberUnlockChars;
    case ItemType::PETCHAR:
      return &d.petUnlockChars;
    case ItemType::QUICKCHAT:
      return police ? &d.policeQuickChat : &d.robberQuickChat;
    case ItemType::EMOTE:
      return &d.emoteUnlocks;
    default:
      return nullptr;
  }
}
// Must cover the same kinds as ownedList: deduct refuses a kesh purchase of an item whose kind
// gives null here.
const CodeList* releasedList(const account::UserDataManager& d, ItemType kind, bool police) {
  switch (kind) {
    case ItemType::POLICECHAR:
      return &d.unlockBuyPolice;
    case ItemType::ROBBERCHAR:
      return &d.unlockBuyRobber;
    case ItemType::PETCHAR:
      return &d.unlockBuyPet;
    case ItemType::QUICKCHAT:
      return police ? &d.unlockBuyPoliceQuickchat : &d.unlockBuyRobberQuickchat;
    case ItemType::EMOTE:
      return &d.unlockBuyEmote;
    default:
      return nullptr;
  }
}
// Any section other than 0 or 1 counts as pets, so callers check the range first.
ItemType sectionKind(int section) {
  return section == 0 ? ItemType::POLICECHAR : section == 1 ? ItemType::ROBBERCHAR : ItemType::PETCHAR;
}
}  // namespace

// The fixed true for police has no effect here, because a section never maps to QUICKCHAT, the one
// kind that reads it.
bool Shop::owns(int section, const std::string& code) const {
  const auto* l = ownedList(account::userData(ctx_), sectionKind(section), true);
  return l && contains(*l, code);
}
bool Shop::released(int section, const std::string& code) const {
  const auto* l = releasedList(account::userData(ctx_), sectionKind(section), true);
  return l && contains(*l, code);
}

// The result depends on currentTabIndex, currentSubTabIndex and categoryIndex as well as on the
// index. Code that needs a character while another tab may be open sets currentTabIndex to 0
// around the call and restores it. A null catalogue entry, or tab 4, gives an entry that is not
// valid.
Shop::Priced Shop::entryAt(int index) const {
  Priced p;
  const auto& c = ctx_.catalogs();
  auto fromCharacter = [&](const auto* e, ItemType kind) {
    if (!e) return;
    p = {true,
         kind,
         true,
         e->name,
         e->code,
         e->idlePose,
         e->temporaryDisable,
         e->holloweenEventOnly,
         e->enableGoldbar,
         e->enableKeshPrice,
         false,
         e->goldPrice,
         e->keshPrice};
  };
  // Tabs 0 and 1 read the same branch, and categoryIndex alone picks the catalogue. With tab 0 and
  // categoryIndex 1, index 3 is the fourth robber character.
  if (currentTabIndex <= 1) {
    if (categoryIndex == 2)
      fromCharacter(c.pets.animatorLists.at(index), ItemType::PETCHAR);
    else
      fromCharacter((categoryIndex == 0 ? c.policeCharacters : c.robberCharacters).animatorLists.at(index),
                    sectionKind(categoryIndex));
  } else if (currentTabIndex == 2) {
    // Sub-tab 2 is emotes. Of the others, 0 is the police chat list and anything else the robber
    // list, as in ChangeSubTab.
    if (currentSubTabIndex == 2) {
      if (const auto* e = c.emotes.emoteList.at(index))
        p = {true,
             ItemType::EMOTE,
             true,
             e->name,
             e->name,
             e->displayImage,
             e->temporaryDisable,
             false,
             e->enableGoldbar,
             e->enableKeshPrice,
             false,
             e->goldPrice,
             e->keshPrice};
    } else {
      const bool police = currentSubTabIndex == 0;
      if (const auto* e = c.quickChats.chatList(police).at(index))
        p = {true,
             ItemType::QUICKCHAT,
             police,
             e->shortText,
             e->name,
             kQuickchatPicture,
             e->temporaryDisable,
             false,
             e->enableGoldbar,
             e->enableKeshPrice,
             false,
             e->goldPrice,
             e->keshPrice};
    }
  } else if (currentTabIndex == 3) {
    // Sub-tab 0 holds goldbar packs and the rest kesh packs. The same flag is kept in goldbarPack,
    // since the two are paid for along different paths in deduct.
    const bool goldbar = currentSubTabIndex == 0;
    if (const auto* e = (goldbar ? goldbarPacks() : c.currencyPacks.keshList).at(index)) {
      p = {true,
           goldbar ? ItemType::GOLD : ItemType::KESH,
           true,
           e->descriptions,
           e->name,
           e->displayImage,
           e->temporaryDisable,
           false,
           e->enableGoldbar,
           e->enableKeshPrice,
           e->enableMoney,
           e->goldPrice,
           e->keshPrice,
           e->amount};
      p.pack = e;
      p.goldbarPack = goldbar;
    }
  }
  return p;
}

// Unlike owns, this goes by the entry's own kind and chat side, so it also works for quick chats
// and emotes. Packs have no owned list and give false.
bool Shop::selected(const Priced& p) const {
  const auto* l = ownedList(account::userData(ctx_), p.kind, p.policeList);
  return l && contains(*l, p.code);
}

// In the profile coin is the kesh balance and diamond the goldbar balance; deduct relies on the
// same pairing.
void Shop::refreshCurrency() {
  const auto& d = account::userData(ctx_);
  if (auto* n = node("KeshText")) n->text = account::formatN0(d.coin);
  if (auto* n = node("GoldbarText")) n->text = account::formatN0(d.diamond);
}

void Shop::Open() {
  show(world().ui().find(kShopPanel), true);
  const bool signedIn = !guest();
  show(node("PageChats/BtnCustomizeQuickchat"), signedIn);
  show(node("PageChats/BtnCustomizeEmote"), signedIn);
  ShopReset();
}

// Sets up tab 0 by hand rather than through ChangeTab, which returns at once when tab 0 is already
// open. currentTabIndex has to be 0 before ChangeSubTab(0), because that call decides by tab what
// to rebuild; it then selects the police section and its first character.
void Shop::ShopReset() {
  if (auto* login = ctx_.controllers().get<account::LoginManager>()) login->RefreshData();
  RefreshList(categoryIndex);
  currentTabIndex = 0;
  for (int i = 0; i < 5; ++i)
    if (auto* tab = node("Tab" + std::to_string(i))) tab->color = i == 0 ? btnActiveColor : engine::Color::white();
  ChangeTabCategory(kCategories[0]);
  ChangeSubTab(0);
  showPage(0);
  show(node("ConfirmBuy"), false);
}

// Hides every page before showing one. Setting each page by comparing its index with the tab would
// fail for tab 0: PageCharacters would be shown at index 0 and hidden again at index 1.
void Shop::showPage(int tab) {
  for (const char* page : kPages) show(node(page), false);
  show(node(kPages[tab]), true);
}

void Shop::ChangeTab(int indexTab) {
  if (indexTab == currentTabIndex || indexTab < 0 || indexTab > 4) return;
  refreshCurrency();
  // Set before the calls below, since ChangeSubTab and entryAt both branch on it.
  currentTabIndex = indexTab;
  for (int i = 0; i < 5; ++i)
    if (auto* tab = node("Tab" + std::to_string(i)))
      tab->color = i == indexTab ? btnActiveColor : engine::Color::white();
  showPage(indexTab);
  ChangeTabCategory(kCategories[indexTab]);
  // Each tab starts on its first sub-tab. For the pets tab this builds no list but hides the
  // police and robber buttons, and the section change that follows fills the grid.
  ChangeSubTab(0);
  // The pet grid is the character grid built for the pet section.
  if (indexTab == 1) ChangeRoleSection(2);
}

void Shop::ChangeTabCategory(const std::string& categoryName) {
  // The tabs name their category by text key; the label shows the key's text.
  const std::string& shown = ctx_.text().labelText(categoryName);
  if (auto* title = node("CategoryText"); title && title->text != shown) title->text = shown;
}

// Sections outside 0 to 2 are ignored, which keeps categoryIndex within the section colours and
// catalogues.
void Shop::ChangeRoleSection(int index) {
  if (index < 0 || index > 2) return;
  RefreshList(index);
  categoryIndex = index;
  ChangeCharacter(0);
}

void Shop::ChangeSubTab(int indexTab) {
  refreshCurrency();
  // Colours the buttons by their place in the list. With indexTab 1 on the chats page, SubRobber
  // gets the active colour and SubPolice and SubEmotes turn white.
  auto colourSubTabs = [&](const char* page, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
      if (auto* b = node(std::string(page) + "/" + n))
        b->color = i == indexTab ? btnActiveColor : engine::Color::white();
      ++i;
    }
  };
  switch (currentTabIndex) {
    case 0:
      if (indexTab == 0 || indexTab == 1) {
        RefreshList(indexTab);
        categoryIndex = indexTab;
        ChangeCharacter(0);
        colourSubTabs("PageCharacters", {"SectionPolice", "SectionRobber"});
      }
      show(node("PageCharacters/SectionPolice"), true);
      show(node("PageCharacters/SectionRobber"), true);
      break;
    case 2:
      // Stored before the rebuild, so entryAt and sellsThroughPcStore already agree with the list
      // being drawn.
      currentSubTabIndex = indexTab;
      if (indexTab == 2)
        rebuildEmotes();
      else
        rebuildChats(indexTab == 0);
      show(node("PageChats/QuickchatPage"), indexTab != 2);
      show(node("PageChats/EmotePage"), indexTab == 2);
      colourSubTabs("PageChats", {"SubPolice", "SubRobber", "SubEmotes"});
      break;
    case 3:
      currentSubTabIndex = indexTab;
      rebuildPacks(indexTab == 0);
      colourSubTabs("PagePacks", {"SubGoldbar", "SubKesh"});
      break;
    case 4:
      rebuildBundles();
      break;
    default:
      break;
  }
  // These two buttons sit on the page that characters and pets share, so they would otherwise stay
  // in sight above the pet grid.
  if (currentTabIndex != 0) {
    show(node("PageCharacters/SectionPolice"), false);
    show(node("PageCharacters/SectionRobber"), false);
  }
  currentSubTabIndex = indexTab;
}

// Rebuilds the character grid for one section, makes that section current and selects its first
// entry. With a missing node or a section out of range it returns before changing anything.
void Shop::RefreshList(int categories) {
  auto* grid = node("PageCharacters/GridSlots");
  auto* tmpl = node("PageCharacters/ShopButtonTemplate");
  if (!grid || !tmpl || categories < 0 || categories > 2) return;
  grid->removeAllChildren();
  const bool holloween = world().prefs().getInt(ui::prefs::kEventHolloween) == 1;
  const bool isGuest = guest();
  const int saved = categoryIndex;
  const int savedTab = currentTabIndex;
  categoryIndex = categories;
  currentTabIndex = 0;  // entryAt reads the character lists
  // The list is walked until entryAt finds no entry, so no size is needed.
  for (int i = 0;; ++i) {
    const Priced e = entryAt(i);
    if (!e.valid) break;
    // No entry is skipped, not even a disabled or hidden one, because recolourGrid takes child i
    // of the grid to be catalogue entry i.
    auto& b = net::cloneUiNode(*tmpl, *grid, "ShopButton" + std::to_string(i));
    // Limited entries are hidden unless the event preference is 1; the others are in sight either
    // way.
    b.setVisible(!(e.limited && !holloween));
    b.clickOperation = std::string(ops::kShopChangeCharacter.text());
    b.clickArguments = {std::to_string(i)};
    const bool owned = owns(categories, e.code);
    if (auto* icon = b.findChild("Icon")) {
      const auto& c = ctx_.catalogs();
      // The entry at i is known to exist, since entryAt has just returned it as valid from the
      // same catalogue.
      const auto* head =
          categories == 2 ? &c.pets.animatorLists.at(i)->iconHead
                          : &(categories == 0 ? c.policeCharacters : c.robberCharacters).animatorLists.at(i)->iconHead;
      icon->sprite = *head;
      icon->color = e.disabled ? engine::Color{0, 0, 0, 1} : engine::Color::white();
    }
    const bool priced = e.enableGoldbar || e.enableKesh;
    // A lock needs an enabled, unowned entry with a price. For a signed-in player it goes once the
    // entry is released; a guest sees it even then, because a guest cannot buy.
    show(b.findChild("Lock"), !e.disabled && !owned && priced && (!released(categories, e.code) || isGuest));
    b.color = owned ? engine::Color::white() : closeColor;
  }
  categoryIndex = saved;
  currentTabIndex = savedTab;
  // ChangeCharacter reads the section from categoryIndex, so it must name the section just drawn
  // and not the saved one.
  categoryIndex = categories;
  ChangeCharacter(0);
  refreshCurrency();
}

void Shop::recolourGrid() {
  auto* grid = node("PageCharacters/GridSlots");
  if (!grid) return;
  // entryAt must read the character lists here whichever tab is open, so the tab is set to 0 for
  // the loop and put back afterwards.
  const int saved = currentTabIndex;
  currentTabIndex = 0;
  for (std::size_t i = 0; i < grid->childCount(); ++i) {
    auto* b = grid->child(i);
    const Priced e = entryAt(static_cast<int>(i));
    // Selection wins over ownership: the chosen slot shows its section's colour whether or not it
    // is owned.
    if (static_cast<int>(i) == currentBtnIndex)
      b->color = kSectionColours[std::clamp(categoryIndex, 0, 2)];
    else
      b->color = e.valid && owns(categoryIndex, e.code) ? engine::Color::white() : closeColor;
  }
  currentTabIndex = saved;
}

// Selects an entry and fills the preview. An index without an entry changes nothing, so the
// earlier selection and picture remain.
void Shop::ChangeCharacter(int index) {
  const int saved = currentTabIndex;
  currentTabIndex = 0;
  const Priced e = entryAt(index);
  currentTabIndex = saved;
  if (!e.valid) return;
  currentBtnIndex = index;
  if (auto* idle = node("PageCharacters/Preview/CharIdle")) {
    idle->sprite = e.picture;
    idle->color = e.disabled ? engine::Color{0, 0, 0, 1} : engine::Color::white();
  }
  if (auto* name = node("PageCharacters/Preview/SkinName")) name->text = e.disabled ? "???" : e.name;
  show(node("PageCharacters/Preview/LimitedIcon"), !e.disabled && e.limited);
  auto* gold = node("PageCharacters/Preview/BtnGoldbar");
  auto* kesh = node("PageCharacters/Preview/BtnKesh");
  auto* hint = node("PageCharacters/Preview/PurchasedText");
  const bool owned = owns(categoryIndex, e.code);
  if (!guest()) {
    show(hint, false);
    setPrice(gold, e.enableGoldbar && !owned && !e.disabled, e.goldPrice);
    setPrice(kesh, e.enableKesh && !owned && !e.disabled, e.keshPrice);
    // Release limits kesh alone: the goldbar button of an unreleased entry stays usable. deduct
    // applies the same rule when the purchase is confirmed.
    setKeshLock(kesh, released(categoryIndex, e.code));
  } else {
    show(gold, false);
    show(kesh, false);
    show(hint, !(owned || e.disabled));
    if (hint) hint->text = ctx_.text().text(ui::TextKeys::kSHOPPLZLINK);
  }
  // Comes after currentBtnIndex has changed, as the highlight is drawn from it.
  recolourGrid();
}

void Shop::rebuildChats(bool police) {
  auto* list = node("PageChats/QuickchatPage/ChatList/Content");
  auto* tmpl = node("PageChats/QuickchatPage/ChatRowTemplate");
  if (!list || !tmpl) return;
  list->removeAllChildren();
  const auto& d = account::userData(ctx_);
  const auto& chats = ctx_.catalogs().quickChats.chatList(police);
  const bool isGuest = guest();
  for (std::size_t i = 0; i < chats.size(); ++i) {
    const auto& e = *chats.at(static_cast<std::ptrdiff_t>(i));
    // Disabled chats get no row, but the remaining rows keep their catalogue index in name and
    // click argument. If entry 1 of three is disabled, the rows are ChatRow0 and ChatRow2, and
    // pressing the second one still finds entry 2.
    if (e.temporaryDisable) continue;
    auto& row = net::cloneUiNode(*tmpl, *list, "ChatRow" + std::to_string(i));
    row.setVisible(true);
    if (auto* n = row.findChild("ShortText")) n->text = e.shortText;
    if (auto* n = row.findChild("FullText")) n->text = e.fullText;
    const bool owned = contains(police ? d.policeQuickChat : d.robberQuickChat, e.name);
    const bool rel = contains(police ? d.unlockBuyPoliceQuickchat : d.unlockBuyRobberQuickchat, e.name);
    show(row.findChild("Owned"), owned);
    // A guest gets the hint in place of the price buttons, which are hidden below.
    show(row.findChild("Hint"), isGuest && !owned);
    auto* gold = row.findChild("BtnGoldbar");
    auto* kesh = row.findChild("BtnKesh");
    setPrice(gold, !isGuest && !owned && e.enableGoldbar, e.goldPrice);
    setPrice(kesh, !isGuest && !owned && e.enableKeshPrice, e.keshPrice);
    setKeshLock(kesh, rel);
    if (gold) gold->clickArguments = {std::to_string(i)};
    if (kesh) kesh->clickArguments = {std::to_string(i)};
  }
}

// Works like the chat list: disabled emotes are left out, and the buttons carry the catalogue
// index that entryAt expects.
void Shop::rebuildEmotes() {
  auto* grid = node("PageChats/EmotePage/EmoteSlots");
  auto* tmpl = node("PageChats/EmotePage/EmoteTemplate");
  if (!grid || !tmpl) return;
  grid->removeAllChildren();
  const auto& d = account::userData(ctx_);
  const auto& emotes = ctx_.catalogs().emotes.emoteList;
  const bool isGuest = guest();
  for (std::size_t i = 0; i < emotes.size(); ++i) {
    const auto& e = *emotes.at(static_cast<std::ptrdiff_t>(i));
    if (e.temporaryDisable) continue;
    auto& cell = net::cloneUiNode(*tmpl, *grid, "Emote" + std::to_string(i));
    cell.setVisible(true);
    if (auto* n = cell.findChild("Picture")) n->sprite = e.displayImage;
    if (auto* n = cell.findChild("Name")) n->text = e.name;
    // An emote without an animation clip has nothing to preview, so its button is hidden.
    show(cell.findChild("BtnPreview"), !e.animClip.empty());
    const bool owned = contains(d.emoteUnlocks, e.name);
    show(cell.findChild("Owned"), owned);
    show(cell.findChild("Hint"), isGuest && !owned);
    auto* gold = cell.findChild("BtnGoldbar");
    auto* kesh = cell.findChild("BtnKesh");
    setPrice(gold, !isGuest && !owned && e.enableGoldbar, e.goldPrice);
    setPrice(kesh, !isGuest && !owned && e.enableKeshPrice, e.keshPrice);
    setKeshLock(kesh, contains(d.unlockBuyEmote, e.name));
    if (gold) gold->clickArguments = {std::to_string(i)};
    if (kesh) kesh->clickArguments = {std::to_string(i)};
  }
}

void Shop::rebuildPacks(bool goldbar) {
  auto* grid = node("PagePacks/PackSlots");
  auto* tmpl = node("PagePacks/PackTemplate");
  if (!grid || !tmpl) return;
  grid->removeAllChildren();
  // Must be the list entryAt reads for the same sub-tab, otherwise a button would sell a different
  // pack from the one drawn.
  const auto& list = goldbar ? goldbarPacks() : ctx_.catalogs().currencyPacks.keshList;
  const bool isGuest = guest();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& e = *list.at(static_cast<std::ptrdiff_t>(i));
    if (e.temporaryDisable) continue;
    auto& cell = net::cloneUiNode(*tmpl, *grid, "Pack" + std::to_string(i));
    cell.setVisible(true);
    if (auto* n = cell.findChild("Picture")) n->sprite = e.displayImage;
    if (auto* n = cell.findChild("Amount"))
      n->text = std::to_string(e.amount) + (goldbar ? " " + ctx_.text().text(ui::TextKeys::kGOLDBAR) : " Kupang");
    show(cell.findChild("Hint"), isGuest);
    auto* money = cell.findChild("BtnMoney");
    show(money, !isGuest && e.enableMoney);
    if (money)
      if (auto* label = money->findChild("Price")) {
        // Until the store has told its price the button says what it does.
        const auto price = packs().priceLabel(e);
        label->text = price.empty() ? ctx_.text().labelText("UIMONEYBUY") : price;
      }
    // Packs have neither an owned nor a released state, so a signed-in player sees each price that
    // the pack enables.
    setPrice(cell.findChild("BtnGoldbar"), !isGuest && e.enableGoldbar, e.goldPrice);
    setPrice(cell.findChild("BtnKesh"), !isGuest && e.enableKeshPrice, e.keshPrice);
    for (const char* b : {"BtnMoney", "BtnGoldbar", "BtnKesh"})
      if (auto* n = cell.findChild(b)) n->clickArguments = {std::to_string(i)};
  }
}

// Draws the offers of the current PackPurchase. The empty text depends on the number of offers and
// not on how many are enabled.
void Shop::rebuildBundles() {
  auto* list = node("PageBundles/BundleList/Content");
  auto* tmpl = node("PageBundles/BundleRowTemplate");
  if (!list || !tmpl) return;
  list->removeAllChildren();
  const auto offers = packs().bundles();
  show(node("PageBundles/EmptyText"), offers.empty());
  for (std::size_t i = 0; i < offers.size(); ++i) {
    auto& row = net::cloneUiNode(*tmpl, *list, "Bundle" + std::to_string(i));
    // A disabled offer is hidden rather than skipped. The button's argument is the offer's
    // position, which buyBundle receives unchanged.
    row.setVisible(offers[i].enabled);
    if (auto* n = row.findChild("Name")) n->text = offers[i].name;
    if (auto* n = row.findChild("Picture")) n->sprite = offers[i].picture;
    // A bundle has no enable flag per currency; a price of 0 means it is not sold for that
    // currency.
    setPrice(row.findChild("BtnGoldbar"), offers[i].goldPrice > 0, offers[i].goldPrice);
    setPrice(row.findChild("BtnKesh"), offers[i].keshPrice > 0, offers[i].keshPrice);
    for (const char* b : {"BtnGoldbar", "BtnKesh", "BtnPreview"})
      if (auto* n = row.findChild(b)) n->clickArguments = {std::to_string(i)};
  }
}

// Remembers the pressed row for the dialog. The index is stored even if it has no entry, and
// openConfirm then finds none and shows nothing.
void Shop::UpdateConfirmQuickchatEmote(int index) {
  currentBtnIndex = index;
  const Priced e = entryAt(index);
  if (!e.valid) return;
  if (auto* n = node("PageChats/SelectedName")) n->text = e.name;
}

// A non-null list from the PackPurchase is the sign that the store sells the goldbar packs; the
// catalogue's own goldbar list does not count.
bool Shop::sellsThroughPcStore() const {
  return currentTabIndex == 3 && currentSubTabIndex == 0 && const_cast<Shop*>(this)->packs().goldbarPacks();
}

// Stores the position twice when the store sells the open list, because the money path then reads
// currentPcStoreIndex while goldbar and kesh purchases go on using currentBtnIndex.
void Shop::UpdateConfirmTreasure(int index) {
  currentBtnIndex = index;
  if (!sellsThroughPcStore()) return;
  // The PC store's items are then the goldbar packs: its own confirm button buys the item, by position.
  currentPcStoreIndex = index;
  if (auto* b = node("ConfirmBuy/YesBtnPcStore")) b->clickArguments = {std::to_string(index)};
}

void Shop::PressGoldbar(int index) {
  // Bundles skip the shop's dialog and go straight to PackPurchase, since entryAt knows no bundle
  // entries.
  if (currentTabIndex == 4) return packs().buyBundle(static_cast<std::size_t>(index), Currency::Goldbar);
  // The entry must be remembered before the dialog opens, because openConfirm takes no index and
  // reads the stored one.
  currentTabIndex == 3 ? UpdateConfirmTreasure(index) : UpdateConfirmQuickchatEmote(index);
  BuyViaGoldbar();
}
void Shop::PressKesh(int index) {
  if (currentTabIndex == 4) return packs().buyBundle(static_cast<std::size_t>(index), Currency::Kesh);
  currentTabIndex == 3 ? UpdateConfirmTreasure(index) : UpdateConfirmQuickchatEmote(index);
  BuyViaKesh();
}
void Shop::PressMoney(int index) {
  UpdateConfirmTreasure(index);
  BuyViaMoney();
}

// Fills and shows the dialog for the remembered entry. It checks neither balance nor ownership;
// both are left to deduct, after the player confirms.
void Shop::openConfirm(Currency currency) {
  if (currentTabIndex > 3) return;
  const Priced e = entryAt(currentBtnIndex);
  if (!e.valid) return;
  const bool gold = currency == Currency::Goldbar;
  confirmMoney_ = false;
  confirmCurrency_ = currency;
  confirmButton_ = gold ? "goldbar" : "kesh";
  show(node("ConfirmBuy/YesBtnGold"), gold);
  show(node("ConfirmBuy/YesBtnKesh"), !gold);
  show(node("ConfirmBuy/ConfirmGoldIcon"), gold);
  show(node("ConfirmBuy/ConfirmKeshIcon"), !gold);
  // One dialog serves all ways of paying, so buttons left over from an earlier money purchase have
  // to be hidden here.
  show(node("ConfirmBuy/YesBtnMoney"), false);
  show(node("ConfirmBuy/YesBtnPcStore"), false);
  if (auto* n = node("ConfirmBuy/CharImg")) n->sprite = e.picture;
  if (auto* n = node("ConfirmBuy/ItemNameText")) n->text = e.name;
  if (auto* n = node("ConfirmBuy/PriceText")) n->text = account::formatN0(gold ? e.goldPrice : e.keshPrice);
  show(node("ConfirmBuy"), true);
}

// The money version of openConfirm, for packs alone. It has to choose the index by the same test
// as DeductMoney, so that the pack shown is the pack bought.
void Shop::BuyViaMoney() {
  if (currentTabIndex != 3) return;
  const bool pcStore = sellsThroughPcStore();
  const Priced e = entryAt(pcStore ? currentPcStoreIndex : currentBtnIndex);
  if (!e.valid || !e.pack) return;
  confirmMoney_ = true;
  confirmButton_ = pcStore ? "pcStore" : "money";
  // Hides everything the other ways of paying may have left visible, then shows the single button
  // that applies.
  for (const char* n :
       {"YesBtnGold", "YesBtnKesh", "ConfirmGoldIcon", "ConfirmKeshIcon", "YesBtnMoney", "YesBtnPcStore"})
    show(node(std::string("ConfirmBuy/") + n), false);
  show(node(pcStore ? "ConfirmBuy/YesBtnPcStore" : "ConfirmBuy/YesBtnMoney"), true);
  if (auto* n = node("ConfirmBuy/CharImg")) n->sprite = e.picture;
  if (auto* n = node("ConfirmBuy/ItemNameText")) n->text = e.name;
  if (auto* n = node("ConfirmBuy/PriceText")) n->text = packs().priceLabel(*e.pack);
  show(node("ConfirmBuy"), true);
}

// Resolves the pack afresh from the navigation indexes, as the dialog stores no entry, and leaves
// payment and granting to PackPurchase.
void Shop::DeductMoney() {
  const Priced e = entryAt(sellsThroughPcStore() ? currentPcStoreIndex : currentBtnIndex);
  if (currentTabIndex != 3 || !e.valid || !e.pack) return;
  packs().buyWithMoney(*e.pack, e.goldbarPack);
}

// Carries out a confirmed purchase in goldbar or kesh. Operations can call it without the dialog,
// so the rules the buttons express by being hidden or locked are checked here again.
void Shop::deduct(Currency currency) {
  if (currentTabIndex > 3 || guest()) return;
  const Priced e = entryAt(currentBtnIndex);
  if (!e.valid) return;
  const bool gold = currency == Currency::Goldbar;
  // The price counts only if the entry is sold for this currency; otherwise a price left at 0
  // would pass the balance check.
  if (!(gold ? e.enableGoldbar : e.enableKesh)) return;
  const std::int32_t price = gold ? e.goldPrice : e.keshPrice;
  auto* login = ctx_.controllers().get<account::LoginManager>();
  // The refresh is requested before the balance is read for the comparison below.
  if (login) login->RefreshData();
  auto& d = account::userData(ctx_);
  auto& rewards = notificationManager(ctx_);
  // A balance equal to the price is enough: with a price of 500, a balance of 500 goes on and 499
  // brings up the notice.
  if ((gold ? d.diamond : d.coin) < price) {
    rewards.PopupNotification(
        ctx_.text().text(gold ? ui::TextKeys::kNOTENOUGHGOLDBAR : ui::TextKeys::kNOTENOUGHKUPANG));
    return;
  }
  PurchaseOrder order;
  order.currency = currency;
  order.price = price;
  order.reason = std::string("shop ") + e.code + (gold ? " goldbar" : " kesh");
  ItemReceivedDetails record;
  if (e.pack) {
    // Goldbar packs, and any pack paid in kesh, are handed over to PackPurchase, which ends the
    // work here. What continues is a kesh pack paid in goldbar, for example e.amount kesh credited
    // against e.goldPrice.
    if (e.goldbarPack || !gold) return packs().buyPackWith(*e.pack, e.goldbarPack, currency);
    order.kind = ItemType::KESH;
    order.keshAmount = e.amount;
    record = ItemReceivedDetails::amount(ItemType::KESH, e.amount, e.code);
  } else {
    if (selected(e)) {
      // The grid never offers an owned entry; a script or a stale screen may still ask.
      ctx_.log().info("shop: {} is owned already", e.code);
      return;
    }
    // Goldbar purchases skip this test on purpose of the rule shown on the buttons: release is
    // required for kesh only.
    if (!gold) {
      const auto* rel = releasedList(d, e.kind, e.policeList);
      if (!rel || !contains(*rel, e.code)) return;  // the kesh button of an entry not released is locked
    }
    order.kind = e.kind;
    order.code = e.code;
    order.policeList = e.policeList;
    record = ItemReceivedDetails::item(e.kind, e.code);
  }
  // The card is queued and shown before the order is placed, so the failure branch below has to
  // take both back. Clearing first keeps cards from an earlier reward out of this panel.
  rewards.ClearItemToDIsplay();
  rewards.push(record);
  rewards.PopupItemReward();
  if (!placePurchase(ctx_, order)) {
    // Nothing was granted: the card shown a moment ago goes again.
    rewards.ClearItemToDIsplay();
    rewards.CloseItemReward();
    rewards.PopupNotification(ctx_.text().text(ui::TextKeys::kPURCHASEDFAILED));
    return;
  }
  // The lists are rebuilt from the cached profile, which already holds the purchase. On tabs 0 and
  // 1 this also moves the selection back to the first entry. On tab 3 only kesh packs reach this
  // point, hence sub-tab 1.
  if (currentTabIndex <= 1)
    RefreshList(categoryIndex);
  else if (currentTabIndex == 2)
    ChangeSubTab(currentSubTabIndex);
  else
    ChangeSubTab(1);
  if (login) login->RefreshData();
  // The dialog stays up briefly and then closes, with the balances on screen redrawn at the same
  // moment.
  invoke("DelayClose", 0.3, [this] { DelayClose(); });
}

// Only hides the dialog; the remembered entry and indexes stay as they are.
void Shop::CloseConfirm() { show(node("ConfirmBuy"), false); }

void Shop::DelayClose() {
  CloseConfirm();
  refreshCurrency();
}

// Reports the indexes together with what the nodes actually show, so a snapshot can reveal a
// screen that disagrees with its state. A missing node gives an empty text or false instead of
// failing.
void Shop::describe(nlohmann::json& out) const {
  out["currentTabIndex"] = currentTabIndex;
  out["currentSubTabIndex"] = currentSubTabIndex;
  out["categoryIndex"] = categoryIndex;
  out["currentBtnIndex"] = currentBtnIndex;
  const auto* confirm = world().ui().find(std::string(kShopPanel) + "/ConfirmBuy");
  out["confirmOpen"] = confirm && confirm->visible();
  auto text = [&](const std::string& rel) {
    const auto* n = world().ui().find(std::string(kShopPanel) + "/" + rel);
    return n ? n->text : std::string();
  };
  out["currentPcStoreIndex"] = currentPcStoreIndex;
  out["confirm"] = {
      {"name", text("ConfirmBuy/ItemNameText")}, {"price", text("ConfirmBuy/PriceText")}, {"button", confirmButton_}};
  auto grid = nlohmann::json::array();
  if (const auto* g = world().ui().find(std::string(kShopPanel) + "/PageCharacters/GridSlots"))
    for (std::size_t i = 0; i < g->childCount(); ++i) {
      const auto* b = g->child(i);
      const auto* lock = b->findChild("Lock");
      // One record per slot in child order, which is also catalogue order. A slot without a Lock
      // child counts as unlocked.
      grid.push_back({{"visible", b->visible()}, {"locked", lock && lock->visible()}});
    }
  out["grid"] = grid;
  out["skinName"] = text("PageCharacters/Preview/SkinName");
}

void setUpShopMenuScene(client::ClientContext& ctx) {
  // The canvas has to exist before the screens are merged, as both parents lie under CanvasRoot.
  net::ensureCanvas(ctx.world());
  for (auto [file, parent] : {std::pair{"shop.json", "CanvasRoot/SafeAreaUI"},
                              std::pair{"shop_entry.json", "CanvasRoot/SafeAreaUI/P_MainMenu"}})
    if (auto st = net::mergeScreen(ctx.world(), file, parent); !st) ctx.log().error("shop layout: {}", st.message);
  // The component is created even if a layout failed to merge; the error is logged, and the null
  // checks on node lookups let the shop run without those nodes.
  ctx.world().create("Shop").addComponent<Shop>(ctx);
}

}  // namespace kop::economy
