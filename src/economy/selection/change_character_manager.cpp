/*
 * Keeps the choice of character and pet in step between the buttons, the avatar, the preview and
 * the stored preferences. The match controller must put the local avatar in currentPlayer before
 * hahah runs, because the avatar's tag decides which characters are listed. A press finds its
 * Button record by index, the matching Change method stores the index, schedules the preview and
 * recolours the lists, and remember then saves the choice. Character choices also go out over the
 * avatar's NetView. Regular and special characters share one index range, with the specials
 * numbered after the regular ones.
 */
#include "economy/selection/change_character_manager.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/user_data_manager.h"
#include "avatar/avatar_calls.h"
#include "client/context.h"
#include "client/deployment_settings.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "economy/selection/selection_operations.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/preference_keys.h"

namespace kop::economy {
namespace {

using rules::E_Team;

const engine::Color kChosen{1, 35 / 255.f, 35 / 255.f, 1};
const engine::Color kOther{1, 1, 225 / 255.f, 1};
const engine::Color kBlack{0, 0, 0, 1};
constexpr const char* kCharacterList = "CharacterPage/CharSelectSlots";
constexpr const char* kPetList = "PetPage/PetSelectSlots";

bool owned(const account::CodeList& list, const std::string& code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// Finds a node by its path below the selection panel. Callers test the result for null, so an
// incomplete layout loses a part of the screen but does not stop the selection.
engine::UiNode* at(engine::World& w, const std::string& rel) {
  return w.ui().find(std::string(kSelectionPanel) + "/" + rel);
}

const SO_AnimatorVariant& regularOf(const Catalogs& c, E_Team side) {
  return side == E_Team::POLICE ? c.policeCharacters : c.robberCharacters;
}
const SO_AnimatorVariant& specialOf(const Catalogs& c, E_Team side) {
  return side == E_Team::POLICE ? c.specialPoliceCharacters : c.specialRobberCharacters;
}

}  // namespace

// An instance refused in awake leaves registered_ false, so its destruction does not touch the
// registration of the one in use.
ChangeCharacterManager::~ChangeCharacterManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

// Only one instance may hold the controller name. One that is refused destroys itself and has to
// return at once, since its members must not be used after that.
void ChangeCharacterManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "ChangeCharacterManager");
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  auto& o = world().ops();
  const auto h = handle();
  o.addTyped<int>(
      ops::kChangeCharacterManagerButtonSelectCharacter, [this](int i) { ButtonSelectCharacter(i); }, h);
  o.addTyped<int>(
      ops::kChangeCharacterManagerButtonSelectCharacterSpecial, [this](int i) { ButtonSelectCharacterSpecial(i); }, h);
  o.addTyped<int>(
      ops::kChangeCharacterManagerButtonSelectPet, [this](int i) { ButtonSelectPet(i); }, h);
  o.addSimple(
      ops::kChangeCharacterManagerTabChangeCharacter, [this] { TabChangeCharacter(); }, h);
  o.addSimple(
      ops::kChangeCharacterManagerTabChangePet, [this] { TabChangePet(); }, h);
  o.addSimple(
      ops::kChangeCharacterManagerCheckAssignment, [this] { CheckAssignment(); }, h);
  // Closing only hides the panel; the lists and current choices stay for the next opening.
  o.addSimple(
      ops::kChangeCharacterManagerClose,
      [this] {
        if (auto* p = world().ui().find(kSelectionPanel)) p->setVisible(false);
      },
      h);
  // Pets do not depend on a side, so they can be listed now. The character list waits for hahah,
  // which needs an avatar.
  buildPets();
  setTab(true);
}

// Guests and users without an email cannot match the account setting. hahah calls this before it
// reads isSpecial, so the list follows the account in use at that time.
void ChangeCharacterManager::refreshSpecial() {
  const auto& data = account::userData(ctx_);
  if (!data.isGuest() && !data.email.empty() &&
      client::DeploymentSettings::listContains(ctx_.settings().specialCharacterAccounts, data.email))
    isSpecial = true;  // never set back while the screen lives
}

// Reads the side from the avatar's tag. It returns false, with out unchanged, when the avatar is
// gone or its tag names no side.
bool ChangeCharacterManager::sideOf(E_Team& out) const {
  const auto* avatar = currentPlayer.get();
  if (!avatar) return false;
  auto side = rules::parseTeam(avatar->tag());
  if (!side) return false;
  out = *side;
  return true;
}

// Clones the hidden template into a list under a name such as "Police3" or "Pet0". The index goes
// into clickArguments, which serves twice: as the argument of the click operation and as the key
// by which recolour recognises the button.
void ChangeCharacterManager::addButton(const std::string& list, const Button& b, const std::string& icon, bool black) {
  auto* content = at(world(), list);
  auto* tmpl = at(world(), "SelectButtonTemplate");
  if (!content || !tmpl) return;
  auto& made = net::cloneUiNode(*tmpl, *content, b.btnCategory + std::to_string(b.btnIndex));
  made.setVisible(true);
  made.setInteractable(!b.isLock);
  // Pets are tested first because they have an operation of their own; isSpecial only separates
  // the two kinds of character.
  const auto op = b.btnCategory == "Pet" ? ops::kChangeCharacterManagerButtonSelectPet
                  : b.isSpecial          ? ops::kChangeCharacterManagerButtonSelectCharacterSpecial
                                         : ops::kChangeCharacterManagerButtonSelectCharacter;
  made.clickOperation = std::string(op.text());
  made.clickArguments = {std::to_string(b.btnIndex)};
  if (auto* head = made.findChild("Icon")) {
    head->sprite = icon;
    // The black tint marks a temporarily disabled entry and is independent of the lock: an owned
    // entry can be black and still be pressed, a locked one is also half transparent.
    head->color = black ? kBlack : engine::Color::white();
    if (b.isLock) head->setAlpha(0.5f);
  }
  if (auto* lock = made.findChild("Lock")) lock->setVisible(b.isLock);
}

// The button index is the entry's position in the pet catalog, which previewPet later uses for its
// lookup. Locks reflect the profile at the time of this call.
void ChangeCharacterManager::buildPets() {
  const auto& data = account::userData(ctx_);
  const auto& pets = ctx_.catalogs().pets.animatorLists;
  if (auto* content = at(world(), kPetList)) content->removeAllChildren();
  pets_.clear();
  for (std::size_t i = 0; i < pets.size(); ++i) {
    const auto& e = *pets.at(static_cast<std::ptrdiff_t>(i));
    // An entry is locked exactly when its code is missing from the user's unlocked pets.
    Button b{static_cast<int>(i), false, "Pet", e.code, !owned(data.petUnlockChars, e.code)};
    pets_.push_back(b);
    addButton(kPetList, b, e.iconHead, e.temporaryDisable);
  }
  recolour();
}

// Records and nodes are dropped together; a button left without its record would do nothing when
// pressed.
void ChangeCharacterManager::clearCharacters() {
  characters_.clear();
  if (auto* content = at(world(), kCharacterList)) content->removeAllChildren();
}

// Every way out passes through SetLastSelectedpet, so the pet choice is restored even when there
// is no avatar or side and the character list stays empty.
void ChangeCharacterManager::hahah() {
  refreshSpecial();
  clearCharacters();
  specialIsSelect = false;
  E_Team side{};
  if (!currentPlayer.get()) {
    ctx_.log().info("ChangeCharManager : Hahaha () cannot find currentplayer");
    return SetLastSelectedpet();
  }
  if (!sideOf(side)) return SetLastSelectedpet();
  const bool police = side == E_Team::POLICE;
  const auto& data = account::userData(ctx_);
  const auto& ownedList = police ? data.policeUnlockChars : data.robberUnlockChars;
  const auto& regular = regularOf(ctx_.catalogs(), side).animatorLists;
  const auto& special = specialOf(ctx_.catalogs(), side).animatorLists;
  auto& prefs = world().prefs();
  const std::string sideText(rules::teamName(side));
  // A remembered choice counts only for the side it was made on: after "Police" was stored, a
  // robber avatar starts at index 0. On the same side the code must still be owned before its
  // stored index is used, since an index alone says nothing about ownership.
  if (prefs.hasKey(ui::prefs::kLastSelectCategory)) {
    if (prefs.getString(ui::prefs::kLastSelectCategory) == sideText && prefs.hasKey(ui::prefs::kLastSelectBtnCode)) {
      if (owned(ownedList, prefs.getString(ui::prefs::kLastSelectBtnCode))) {
        currentSelectIndex = prefs.getInt(ui::prefs::kLastSelectBtnIndex);
      } else if (prefs.getString(ui::prefs::kLastSelectIsSpecial) == ui::prefs::kYes && isSpecial) {
        currentSelectIndex = static_cast<int>(regular.size());
        ChangeCharacterSpecial(currentSelectIndex);
      } else {
        prefs.setString(ui::prefs::kLastSelectIsSpecial, std::string("No"));
        currentSelectIndex = 0;
      }
    } else {
      currentSelectIndex = 0;
    }
  }
  // Locked characters are listed too, so the index equals the position in the regular catalog.
  for (std::size_t i = 0; i < regular.size(); ++i) {
    const auto& e = *regular.at(static_cast<std::ptrdiff_t>(i));
    Button b{static_cast<int>(i), false, sideText, e.code, !owned(ownedList, e.code)};
    characters_.push_back(b);
    addButton(kCharacterList, b, e.iconHead, e.temporaryDisable);
  }
  // Specials continue the numbering: with 12 regular characters the first special button is 12.
  // They are never locked, because isSpecial already decides whether they appear at all.
  if (isSpecial) {
    int made = 0;
    for (const auto& e : special) {
      if (e.temporaryDisable) continue;
      Button b{static_cast<int>(regular.size()) + made++, true, sideText, e.code, false};
      characters_.push_back(b);
      addButton(kCharacterList, b, e.iconHead, false);
    }
  }
  recolour();
  SetLastSelectedpet();
}

// Falls back to pet 0 when nothing is stored or the stored pet is not owned. Only the index and
// the button colours change; the preview picture is left alone.
void ChangeCharacterManager::SetLastSelectedpet() {
  auto& prefs = world().prefs();
  const auto& data = account::userData(ctx_);
  int index = 0;
  if (prefs.hasKey(ui::prefs::kLastSelectPetBtnCode) &&
      owned(data.petUnlockChars, prefs.getString(ui::prefs::kLastSelectPetBtnCode)))
    index = prefs.getInt(ui::prefs::kLastSelectPetBtnIndex);
  currentSelectPetIndex = index;
  // The pet follows the avatar once pets are networked; until then the choice is kept for it.
  recolour();
}

// The avatar part is optional: without an avatar or NetView nothing is sent, yet the index and
// colours still change. The delayed preview reads currentSelectIndex when it runs, not the index
// passed here.
void ChangeCharacterManager::ChangeCharacter(int index) {
  specialIsSelect = false;
  currentSelectIndex = index;
  if (auto* avatar = currentPlayer.get())
    if (auto* view = avatar->getComponent<client::NetView>())
      view->rpc(avatar::calls::kChangePlayerDesign, net::RpcTarget::AllBuffered, index);
  invoke("ReassignedCharSprite", 0.1, [this] { previewCharacter(false); });
  recolour();
}

// Takes the shared button index, not a position in the special catalog, and sends that same number
// through a separate call.
void ChangeCharacterManager::ChangeCharacterSpecial(int index) {
  specialIsSelect = true;
  currentSelectIndex = index;
  if (auto* avatar = currentPlayer.get())
    if (auto* view = avatar->getComponent<client::NetView>())
      view->rpc(avatar::calls::kChangePlayerSpecialDesign, net::RpcTarget::AllBuffered, index);
  invoke("ReassignedCharSpriteSpecial", 0.1, [this] { previewCharacter(true); });
  recolour();
}

// Sends nothing over the network; only the local index, preview and colours change.
void ChangeCharacterManager::ChangePet(int index) {
  currentSelectPetIndex = index;
  invoke("ReassignedPetSprite", 0.1, [this] { previewPet(); });
  recolour();
}

// Shows the idle pose and name of the current index. If there is no side or no catalog entry, the
// previous picture and name remain.
void ChangeCharacterManager::previewCharacter(bool special) {
  E_Team side{};
  if (!sideOf(side)) return;
  const auto& regular = regularOf(ctx_.catalogs(), side).animatorLists;
  const auto& specials = specialOf(ctx_.catalogs(), side).animatorLists;
  const animatorInfo* entry = nullptr;
  if (!special) {
    entry = regular.at(currentSelectIndex);
  } else if (account::userData(ctx_).isGuest()) {
    entry = regular.at(0);
  } else {
    // Converts the shared index back to a catalog position: with 12 regular characters, 12 becomes
    // 0.
    entry = specials.at(currentSelectIndex - static_cast<int>(regular.size()));
  }
  if (!entry) return;
  if (auto* img = at(world(), "CharDisplayImg")) img->sprite = entry->idlePose;
  if (auto* name = at(world(), "CharacterNameText")) name->text = entry->name;
}

// Draws into the same image and name text as the character preview, so whichever ran last is what
// the user sees.
void ChangeCharacterManager::previewPet() {
  const auto* pet = ctx_.catalogs().pets.animatorLists.at(currentSelectPetIndex);
  if (!pet) return;
  if (auto* img = at(world(), "CharDisplayImg")) img->sprite = pet->idlePose;
  if (auto* name = at(world(), "CharacterNameText")) name->text = pet->name;
}

// The result points into the given vector and is valid only until that list is rebuilt, which is
// why the button handlers copy the record before they act.
const ChangeCharacterManager::Button* ChangeCharacterManager::find(const std::vector<Button>& list,
                                                                   int btnIndex) const {
  for (const auto& b : list)
    if (b.btnIndex == btnIndex) return &b;
  return nullptr;
}

// Pets and characters use separate keys, so choosing one never overwrites the other. The code is
// stored beside the index because restoring checks ownership by code and then selects by index. A
// failed save is only logged; the choice still holds for this session.
void ChangeCharacterManager::remember(const Button& b) {
  auto& prefs = world().prefs();
  if (b.btnCategory == "Pet") {
    prefs.setString(ui::prefs::kLastSelectPetCategory, "Pet");
    prefs.setInt(ui::prefs::kLastSelectPetBtnIndex, b.btnIndex);
    prefs.setString(ui::prefs::kLastSelectPetBtnCode, b.btnCode);
  } else {
    prefs.setString(ui::prefs::kLastSelectCategory, b.btnCategory);
    prefs.setInt(ui::prefs::kLastSelectBtnIndex, b.btnIndex);
    prefs.setString(ui::prefs::kLastSelectBtnCode, b.btnCode);
    prefs.setString(ui::prefs::kLastSelectIsSpecial, b.isSpecial ? ui::prefs::kYes : std::string_view("No"));
  }
  if (auto st = prefs.save(); !st) ctx_.log().warn("preferences not saved: {}", st.message);
}

// Special buttons are refused here, since their index lies beyond the regular catalog and needs
// the other network call.
void ChangeCharacterManager::ButtonSelectCharacter(int btnIndex) {
  const auto* b = find(characters_, btnIndex);
  if (!b || b->isLock || b->isSpecial) return;
  const Button chosen = *b;
  ChangeCharacter(chosen.btnIndex);
  remember(chosen);
}

// No lock test is needed: hahah creates special buttons unlocked.
void ChangeCharacterManager::ButtonSelectCharacterSpecial(int btnIndex) {
  const auto* b = find(characters_, btnIndex);
  if (!b || !b->isSpecial) return;
  const Button chosen = *b;
  ChangeCharacterSpecial(chosen.btnIndex);
  remember(chosen);
}

void ChangeCharacterManager::ButtonSelectPet(int btnIndex) {
  const auto* b = find(pets_, btnIndex);
  if (!b || b->isLock) return;
  const Button chosen = *b;
  ChangePet(chosen.btnIndex);
  remember(chosen);
}

// Repaints both lists from the two current indexes, so it can be called after any change. A child
// without an argument counts as -1, which is no button's index.
void ChangeCharacterManager::recolour() {
  auto paint = [&](const char* list, int current) {
    auto* content = at(world(), list);
    if (!content) return;
    for (std::size_t i = 0; i < content->childCount(); ++i) {
      auto* b = content->child(i);
      const int index = b->clickArguments.empty() ? -1 : std::stoi(b->clickArguments[0]);
      b->color = index == current ? kChosen : kOther;
    }
  };
  paint(kCharacterList, currentSelectIndex);
  paint(kPetList, currentSelectPetIndex);
}

// Exactly one of the two pages is shown, and its tab gets the active colour.
void ChangeCharacterManager::setTab(bool characters) {
  const engine::Color active{0.27f, 0.55f, 0.8f, 1};
  for (auto [name, on] : {std::pair{"TabChar", characters}, std::pair{"TabPet", !characters}}) {
    auto* tab = at(world(), name);
    if (!tab) continue;
    tab->color = on ? active : engine::Color::white();
  }
  if (auto* p = at(world(), "CharacterPage")) p->setVisible(characters);
  if (auto* p = at(world(), "PetPage")) p->setVisible(!characters);
}

void ChangeCharacterManager::TabChangePet() { setTab(false); }

// Going back to the character tab applies the current choice again, network call included, and so
// also replaces a pet left in the preview.
void ChangeCharacterManager::TabChangeCharacter() {
  specialIsSelect ? ChangeCharacterSpecial(currentSelectIndex) : ChangeCharacter(currentSelectIndex);
  setTab(true);
}

// Refreshes the preview at once and sends nothing, unlike TabChangeCharacter.
void ChangeCharacterManager::CheckAssignment() {
  previewCharacter(specialIsSelect);
  setTab(true);
}

// Reports the choices, the button records and the name on display; a missing name node reads as an
// empty string.
void ChangeCharacterManager::describe(nlohmann::json& out) const {
  out["isSpecial"] = isSpecial;
  out["currentSelectIndex"] = currentSelectIndex;
  out["currentSelectPetIndex"] = currentSelectPetIndex;
  out["specialIsSelect"] = specialIsSelect;
  auto list = [](const std::vector<Button>& buttons) {
    auto a = nlohmann::json::array();
    for (const auto& b : buttons)
      a.push_back({{"btnIndex", b.btnIndex}, {"btnCode", b.btnCode}, {"isLock", b.isLock}, {"isSpecial", b.isSpecial}});
    return a;
  };
  out["characters"] = list(characters_);
  out["pets"] = list(pets_);
  const auto* name = world().ui().find(std::string(kSelectionPanel) + "/CharacterNameText");
  out["characterNameText"] = name ? name->text : "";
}

nlohmann::json ChangeCharacterManager::snapshot() const {
  nlohmann::json out;
  describe(out);
  return out;
}

// The layout is merged before the manager is created, because awake fills nodes of that layout. A
// failed merge is logged and setup goes on.
void setUpSelectionMapScene(client::ClientContext& ctx) {
  net::ensureCanvas(ctx.world());
  if (auto st = net::mergeScreen(ctx.world(), "selection.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("selection layout: {}", st.message);
  auto& manager = ctx.world().create("ChangeCharacterManager").addComponent<ChangeCharacterManager>(ctx);
  auto* game = ctx.controllers().get<match::GameManager>();
  // Without a match controller nothing supplies an avatar or asks for a rebuild, so the character
  // list stays empty.
  if (!game) return;
  const auto h = manager.gameObject().handle();
  // Stores the avatar only; the list is rebuilt by the separate event below, which relies on this
  // handle being set.
  game->onSideTaken().add([&manager](rules::E_Team, engine::ObjectHandle avatar) { manager.currentPlayer = avatar; },
                          h);
  game->onCharacterListRebuild().add([&manager](rules::E_Team) { manager.hahah(); }, h);
}

}  // namespace kop::economy
