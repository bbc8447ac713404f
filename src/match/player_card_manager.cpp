/*
 * Shows the player's chosen character head on the main menu and fills a chooser in which another
 * can be picked. awake() claims the single registration, points at the catalog lists, adds missing
 * nodes and registers the operations; start() then restores the stored choice. DisplayIcon()
 * builds one button per offered character, and each button carries the arguments with which a
 * click reaches SetPortrait(). The stored code decides which head is shown, while the stored index
 * only decides which button is highlighted. The buttons vector and the children of the content
 * node are filled together and must stay in the same order.
 */
#include "match/player_card_manager.h"
#include "match/match_operations.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/tween.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "net/notifications.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/text_keys.h"

namespace kop::match {
namespace {

constexpr float kFadeSeconds = 0.3f;
constexpr float kDimmed = 0.5f;

}  // namespace

PlayerCardManager::PlayerCardManager(client::ClientContext& ctx) : ctx_(ctx) {}

PlayerCardManager::~PlayerCardManager() {
  // Only the instance that won the registration in awake() may take it back; a rejected duplicate
  // has registered_ false and leaves the first one in place.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

engine::UiNode* PlayerCardManager::node(const std::string& relative) const {
  return ctx_.world().ui().find(std::string(kPlayerCardGroupPath) + "/" + relative);
}
engine::UiNode* PlayerCardManager::outsidePortrait() const { return node("PlayerCard/Portrait"); }
engine::UiNode* PlayerCardManager::insidePortrait() const { return node("PortraitPicker/InsidePortrait"); }
engine::UiNode* PlayerCardManager::portraitContent() const { return node("PortraitPicker/PortraitContent"); }

void PlayerCardManager::describe(nlohmann::json& out) const {
  out["found"] = found;
  out["doneSearch"] = doneSearch;
  out["doneInstantiate"] = doneInstantiate;
  out["selectedIndex"] = selectedIndex;
  auto list = nlohmann::json::array();
  for (const auto& b : buttons) list.push_back({{"btnIndex", b.btnIndex}, {"btnCode", b.btnCode}});
  out["buttons"] = list;
}

void PlayerCardManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "PlayerCardManager");
  // A duplicate leaves before it touches the interface or registers any operation.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  const auto& cat = ctx_.catalogs();
  policeVariantSO = &cat.policeCharacters;
  robberVariantSO = &cat.robberCharacters;
  specialPoliceVariantSO = &cat.specialPoliceCharacters;
  specialRobberVariantSO = &cat.specialRobberCharacters;

  // The chooser's nodes, where the layout does not bring them.
  auto& ui = ctx_.world().ui();
  // Each node is looked up before it is added, so a layout that brings some of them keeps its own
  // and gets only the rest.
  if (auto* group = ui.find(kPlayerCardGroupPath)) {
    if (!group->findChild("PlayerCard")) group->addChild("PlayerCard", engine::UiKind::Panel);
    auto* card = group->findChild("PlayerCard");
    if (!card->findChild("Portrait")) card->addChild("Portrait", engine::UiKind::Image);
    auto* picker = group->findChild("PortraitPicker");
    if (!picker) {
      picker = &group->addChild("PortraitPicker", engine::UiKind::Panel);
      picker->setVisible(false);
    }
    if (!picker->findChild("InsidePortrait")) picker->addChild("InsidePortrait", engine::UiKind::Image);
    if (!picker->findChild("PortraitContent")) picker->addChild("PortraitContent", engine::UiKind::Panel);
    if (!picker->findChild("PortraitBtnTemplate")) {
      auto& t = picker->addChild("PortraitBtnTemplate", engine::UiKind::Button);
      t.addChild("Icon", engine::UiKind::Image);
      // The template stays hidden because it is only a source for copies; DisplayIcon() makes each
      // copy visible itself.
      t.setVisible(false);
    }
  } else {
    ctx_.log().warn("main menu has no player card; the portrait chooser stays empty");
  }

  auto& ops = ctx_.world().ops();
  ops.addSimple(
      ops::kPlayerCardManagerDisplayIcon, [this] { DisplayIcon(); }, handle());
  ops.addTyped<int, std::string>(
      ops::kPlayerCardManagerSetPortrait, [this](int index, const std::string& code) { SetPortrait(index, code); },
      handle());
  // A new sign-in may change what the chooser offers.
  account::userData(ctx_).onPlayerCardRebuild.add([this] { doneInstantiate = false; }, handle());
}

void PlayerCardManager::start() {
  auto& prefs = ctx_.world().prefs();
  if (prefs.hasKey(ui::prefs::kPortraitID.key)) {
    // SearchIcon() works from the stored code alone, so the index read next affects only the
    // highlight.
    SearchIcon();
    selectedIndex = prefs.getInt(ui::prefs::kPortraitIndex.key);
  } else {
    // With nothing stored yet, code and index are written as a pair, and the first police entry's
    // head is shown, or an empty sprite name when there is no such entry.
    prefs.setString(ui::prefs::kPortraitID.key, "P01");
    prefs.setInt(ui::prefs::kPortraitIndex.key, 0);
    selectedIndex = 0;
    const auto* first = policeVariantSO ? policeVariantSO->animatorLists.at(0) : nullptr;
    showPortrait(first ? first->iconHead : std::string());
  }
  if (auto* content = portraitContent()) content->removeAllChildren();
  buttons.clear();
}

void PlayerCardManager::showPortrait(const std::string& icon) {
  for (auto* image : {outsidePortrait(), insidePortrait()})
    if (image) image->sprite = icon;
}

// Looks the stored code up in the four lists in order, and the first match wins. The special lists
// are searched for every account, unlike in DisplayIcon(). An unknown code falls back to the first
// police head without changing the stored preference.
void PlayerCardManager::SearchIcon() {
  const std::string code = ctx_.world().prefs().getString(ui::prefs::kPortraitID.key);
  found = false;
  for (const auto* list : {policeVariantSO, robberVariantSO, specialPoliceVariantSO, specialRobberVariantSO}) {
    if (!list) continue;
    if (const auto* e = list->animatorLists.find(code)) {
      showPortrait(e->iconHead);
      found = true;
      break;
    }
  }
  if (!found) {
    const auto* first = policeVariantSO ? policeVariantSO->animatorLists.at(0) : nullptr;
    showPortrait(first ? first->iconHead : std::string());
  }
  doneSearch = true;
}

bool PlayerCardManager::privileged() const {
  const auto* login = ctx_.controllers().get<account::LoginManager>();
  // Without a registered login manager the account counts as not privileged.
  return login && login->userSuperSpecial;
}

void PlayerCardManager::DisplayIcon() {
  // Repeated openings keep the existing buttons. The sign-in signal only clears this flag, so the
  // rebuild happens at the next DisplayIcon() call.
  if (doneInstantiate) return;
  auto* content = portraitContent();
  auto* tmpl = node("PortraitPicker/PortraitBtnTemplate");
  // Leaving here keeps doneInstantiate false, so a later call can still fill the chooser once the
  // nodes exist.
  if (!content || !tmpl) return;
  content->removeAllChildren();
  buttons.clear();
  std::vector<const economy::SO_AnimatorVariant*> lists = {policeVariantSO, robberVariantSO};
  // The special lists go last, so the regular characters have the same indices for privileged and
  // other accounts.
  if (privileged()) {
    lists.push_back(specialPoliceVariantSO);
    lists.push_back(specialRobberVariantSO);
  }
  // The index runs on across the lists and skips disabled entries. With three police entries, one
  // of them disabled, the police buttons get 0 and 1 and the first robber gets 2.
  int index = 0;
  for (const auto* list : lists) {
    if (!list) continue;
    for (const auto& e : list->animatorLists.entries()) {
      if (e.temporaryDisable) continue;
      auto& b = net::cloneUiNode(*tmpl, *content, "Portrait" + std::to_string(index));
      b.setVisible(true);
      if (auto* icon = b.findChild("Icon")) icon->sprite = e.iconHead;
      b.clickOperation = ops::kPlayerCardManagerSetPortrait;
      b.clickArguments = {std::to_string(index), e.code};
      buttons.push_back({index, e.code});
      ++index;
    }
  }
  doneInstantiate = true;
  fadeButtons(kFadeSeconds);
}

// Every button to half opacity, the selected one to full.
void PlayerCardManager::fadeButtons(float duration) {
  auto* content = portraitContent();
  if (!content) return;
  auto& tweens = ctx_.world().tweens();
  // Button i belongs to child i because DisplayIcon() adds both in one pass; the double bound
  // keeps the loop inside the shorter of the two.
  for (size_t i = 0; i < content->childCount() && i < buttons.size(); ++i) {
    // A rebuild can remove the buttons while a fade is still running, so the tween holds a weak
    // reference and skips a node that is gone.
    std::weak_ptr<engine::UiNode> weak = content->child(i)->weak();
    const float from = content->child(i)->alpha();
    const float to = buttons[i].btnIndex == selectedIndex ? 1.f : kDimmed;
    tweens.tween(handle(), from, to, duration, engine::Ease::Linear, [weak](float a) {
      if (auto n = weak.lock()) n->setAlpha(a);
    });
  }
}

void PlayerCardManager::SetPortrait(int index, const std::string& code) {
  // Set before fadeButtons(), which compares each button with selectedIndex to find the one that
  // goes to full opacity.
  selectedIndex = index;
  fadeButtons(kFadeSeconds);
  auto& prefs = ctx_.world().prefs();
  prefs.setString(ui::prefs::kPortraitID.key, code);
  prefs.setInt(ui::prefs::kPortraitIndex.key, index);
  // A failed save is only logged; the choice is already set in the preferences, and SearchIcon()
  // reads it from there to update both images.
  if (auto st = prefs.save(); !st) ctx_.log().warn("portrait choice not saved: {}", st.message);
  SearchIcon();
  net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kPOTRAITCHANGED));
}

PlayerCardManager& addPlayerCardManager(client::ClientContext& ctx) {
  auto& obj = ctx.world().create("PlayerCardManager");
  return obj.addComponent<PlayerCardManager>(ctx);
}

}  // namespace kop::match
