/*
 * Lets the player refill four-slot loadouts from a catalog list. The shared base does all the work
 * and picks its screen, catalog and list by emotes_, while the two derived classes only bind their
 * operations to it. Open turns catalog and profile into rows_, selectRow moves currentIndex, and
 * swap hands that row's code to the InteractionManager. Edits land directly in that holder's
 * lists, so Close without a save leaves them there. Row nodes and rows_ share one index, so they
 * must be rebuilt together.
 */
#include "economy/loadouts/loadout_editor.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "economy/loadouts/interaction_manager.h"
#include "economy/loadouts/loadouts_operations.h"
#include "economy/shop/shop.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"

namespace kop::economy {
namespace {

const engine::Color kActive{1, 0.85f, 0.4f, 1};
// Phrase rows all get this one picture, while emote rows take theirs from the catalog entry.
constexpr const char* kQuickchatPicture = "ui/quickchat_bubble";

bool contains(const std::vector<std::string>& l, const std::string& c) {
  return std::find(l.begin(), l.end(), c) != l.end();
}

}  // namespace

LoadoutEditor::~LoadoutEditor() = default;
// Unregisters only after a successful registration: an instance turned away in awake has no entry
// of its own to remove.
CustomizeQuickchat::~CustomizeQuickchat() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}
CustomizeEmote::~CustomizeEmote() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void CustomizeQuickchat::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "CustomizeQuickchat");
  // The return matters as much as the removal, because a refused instance must not go on to bind
  // operations to itself.
  if (!registered_) return gameObject().destroyComponent(*this);
  auto& o = world().ops();
  const auto h = handle();
  o.addSimple(
      ops::kCustomizeQuickchatOpen, [this] { Open(); }, h);
  o.addSimple(
      ops::kCustomizeQuickchatClose, [this] { Close(); }, h);
  // This int is a row position in the list; the int of the swap operation below is a slot
  // position.
  o.addTyped<int>(
      ops::kCustomizeQuickchatNotifyCustomizeQuickchat, [this](int i) { selectRow(i); }, h);
  o.addTyped<int>(
      ops::kCustomizeQuickchatSwapQuickchat, [this](int i) { swap(i); }, h);
  o.addSimple(
      ops::kCustomizeQuickchatSaveAndCloseQuickchat, [this] { saveAndClose(); }, h);
}

void CustomizeEmote::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "CustomizeEmote");
  if (!registered_) return gameObject().destroyComponent(*this);
  auto& o = world().ops();
  const auto h = handle();
  o.addSimple(
      ops::kCustomizeEmoteOpen, [this] { Open(); }, h);
  o.addSimple(
      ops::kCustomizeEmoteClose, [this] { Close(); }, h);
  o.addTyped<int>(
      ops::kCustomizeEmoteNotifyCustomizeEmote, [this](int i) { selectRow(i); }, h);
  o.addTyped<int>(
      ops::kCustomizeEmoteSwapEmote, [this](int i) { swap(i); }, h);
  o.addSimple(
      ops::kCustomizeEmoteSaveAndCloseEmote, [this] { saveAndClose(); }, h);
}

std::string LoadoutEditor::panelPath() const {
  return emotes_ ? "CanvasRoot/SafeAreaUI/P_CustomizeEmote" : "CanvasRoot/SafeAreaUI/P_CustomizeQuickchat";
}

// Must choose in the same order as working(), or swap would change one list while the rows and
// slots show another. For emotes isPoliceQuickchat is ignored.
const char* LoadoutEditor::category() const {
  return emotes_ ? "Emote" : isPoliceQuickchat ? "PoliceQuickChat" : "RobberQuickChat";
}

// Returns a reference into the shared holder and not a copy, so a redraw after UpdateSlot sees the
// new entry at once.
std::vector<std::string>& LoadoutEditor::working() const {
  auto& m = interactionManager(ctx_);
  return emotes_ ? m.currentEmoteList : isPoliceQuickchat ? m.currentPoliceChat : m.currentRobberChat;
}

// The side is settled before anything else because the title, the rows and the slots all depend on
// it. With no shop, another main tab or a sub-tab other than 0 and 1, the last side stays.
void LoadoutEditor::Open() {
  if (!emotes_)
    if (const auto* shop = ctx_.controllers().get<Shop>(); shop && shop->currentTabIndex == 2) {
      if (shop->currentSubTabIndex == 0) isPoliceQuickchat = true;
      if (shop->currentSubTabIndex == 1) isPoliceQuickchat = false;
    }
  if (auto* p = world().ui().find(panelPath())) p->setVisible(true);
  if (!emotes_)
    if (auto* title = world().ui().find(panelPath() + "/Title"))
      title->text = isPoliceQuickchat ? "Customize Quickchat (Police)" : "Customize Quickchat (Robber)";
  open_ = true;
  buildRows();
}

// With rows_ empty selectRow refuses every index, and with open_ false swap does nothing until the
// next Open.
void LoadoutEditor::Close() {
  if (auto* p = world().ui().find(panelPath())) p->setVisible(false);
  if (auto* list = world().ui().find(panelPath() + "/RowList/Content")) list->removeAllChildren();
  rows_.clear();
  currentIndex = 0;
  open_ = false;
}

void LoadoutEditor::buildRows() {
  auto& ui = world().ui();
  auto* list = ui.find(panelPath() + "/RowList/Content");
  auto* tmpl = ui.find(panelPath() + "/RowTemplate");
  // Leaves before touching rows_, so a layout without the list or the template changes nothing
  // here.
  if (!list || !tmpl) return;
  list->removeAllChildren();
  rows_.clear();
  const auto& d = account::userData(ctx_);
  const auto& c = ctx_.catalogs();
  if (emotes_) {
    // An emote's name serves as both code and label; a phrase keeps its name as code but shows its
    // shortText.
    for (const auto& e : c.emotes.emoteList)
      rows_.push_back({e.name, e.name, e.displayImage, !contains(d.emoteUnlocks, e.name), false});
  } else {
    const auto& owned = isPoliceQuickchat ? d.policeQuickChat : d.robberQuickChat;
    for (const auto& e : c.quickChats.chatList(isPoliceQuickchat))
      rows_.push_back({e.name, e.shortText, kQuickchatPicture, !contains(owned, e.name), false});
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto& row = net::cloneUiNode(*tmpl, *list, "Row" + std::to_string(i));
    row.setVisible(true);
    // The position travels as text: the fourth row carries "3", the index selectRow expects.
    row.clickArguments = {std::to_string(i)};
    if (auto* t = row.findChild("Text")) t->text = rows_[i].label;
    if (auto* p = row.findChild("Icon")) p->sprite = rows_[i].picture;
  }
  // Has to follow the cloning, since it finds each row node by its position under the list.
  refreshRows();
  showSlots();
}

void LoadoutEditor::showSlots() {
  const auto& list = working();
  const auto& c = ctx_.catalogs();
  for (int k = 0; k < 4; ++k) {
    auto* slot = world().ui().find(panelPath() + "/LoadoutSlots/Slot" + std::to_string(k));
    if (!slot) continue;
    // A loadout with two entries gives slots 2 and 3 an empty code instead of reading past the
    // end. A code the catalog doesn't find blanks the slot.
    const std::string code = static_cast<std::size_t>(k) < list.size() ? list[static_cast<std::size_t>(k)] : "";
    if (emotes_) {
      const auto* e = c.emotes.emoteList.find(code);
      if (auto* p = slot->findChild("Icon")) p->sprite = e ? e->displayImage : "";
    } else {
      const auto* e = c.quickChats.chatList(isPoliceQuickchat).find(code);
      if (auto* t = slot->findChild("Text")) t->text = e ? e->shortText : "";
    }
  }
}

void LoadoutEditor::refreshRows() {
  const auto& list = working();
  auto* content = world().ui().find(panelPath() + "/RowList/Content");
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // Worked out before the node lookup, so describe reports the assignment even when the row
    // isn't drawn.
    rows_[i].hasAssigned = contains(list, rows_[i].code);
    auto* row = content ? content->child(i) : nullptr;
    if (!row) continue;
    row->setInteractable(!rows_[i].isLock);
    row->color = static_cast<int>(i) == currentIndex ? kActive : engine::Color::white();
    if (auto* n = row->findChild("Lock")) n->setVisible(rows_[i].isLock);
    // The lock wins over the tick: an assigned entry that isn't owned shows only the lock.
    if (auto* n = row->findChild("Tick")) n->setVisible(!rows_[i].isLock && rows_[i].hasAssigned);
  }
}

void LoadoutEditor::selectRow(int btnIndex) {
  // The range is tested before the row is read. With five rows, -1 and 5 are refused, and 4 passes
  // unless it is locked.
  if (btnIndex < 0 || static_cast<std::size_t>(btnIndex) >= rows_.size() || rows_[btnIndex].isLock) return;
  currentIndex = btnIndex;
  refreshRows();
}

// The slot number isn't checked here but left to UpdateSlot. Both redraws are needed: if slot 1
// goes from A to B, the slot changes and B gains a tick, while A keeps its own only if another
// slot still holds it.
void LoadoutEditor::swap(int currentSlot) {
  if (!open_ || static_cast<std::size_t>(currentIndex) >= rows_.size()) return;
  interactionManager(ctx_).UpdateSlot(category(), currentSlot, rows_[static_cast<std::size_t>(currentIndex)].code);
  showSlots();
  refreshRows();
}

void LoadoutEditor::saveAndClose() {
  auto& m = interactionManager(ctx_);
  if (emotes_)
    m.SaveEmoteList();
  else
    isPoliceQuickchat ? m.SavePoliceQuickchat() : m.SaveRobberQuickchat();
  // Asked for after the save call. Without a LoginManager the loadout is still saved and the
  // screen still closes.
  if (auto* login = ctx_.controllers().get<account::LoginManager>()) login->RefreshData();
  Close();
}

void LoadoutEditor::describe(nlohmann::json& out) const {
  out["currentIndex"] = currentIndex;
  out["isPoliceQuickchat"] = isPoliceQuickchat;
  auto rows = nlohmann::json::array();
  for (const auto& r : rows_) rows.push_back({{"code", r.code}, {"isLock", r.isLock}, {"hasAssigned", r.hasAssigned}});
  out["rows"] = rows;
  // Read from the screen and not from the state, so the key is absent when the layout has no title
  // node.
  if (const auto* t = world().ui().find(panelPath() + "/Title")) out["title"] = t->text;
}

void setUpLoadoutsMenuScene(client::ClientContext& ctx) {
  net::ensureCanvas(ctx.world());
  // The canvas must exist first because the layout is merged beneath it. A failed merge is only
  // logged: the editors are still created and pass over nodes they can't find.
  if (auto st = net::mergeScreen(ctx.world(), "shop_loadout.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("loadout layout: {}", st.message);
  // Called for its side effect of creating the holder; the returned reference isn't needed.
  interactionManager(ctx);
  auto& obj = ctx.world().create("LoadoutEditors");
  obj.addComponent<CustomizeQuickchat>(ctx);
  obj.addComponent<CustomizeEmote>(ctx);
}

}  // namespace kop::economy
