/*
 * Holds a working copy of the police chat, robber chat and emote loadouts, between the user data
 * and the login manager. awake registers the instance and fills the copy through AssignSlotList,
 * which runs again on the user data's onAssignSlotList event and through an operation added to the
 * world. UpdateSlot changes only the copy, and the Save methods pass one list on to LoginManager,
 * so an edit that has not reached the user data is overwritten by the next AssignSlotList.
 */
#include "economy/loadouts/interaction_manager.h"

#include <nlohmann/json.hpp>

#include "account/login_manager.h"
#include "account/user_data_manager.h"
#include "client/context.h"
#include "economy/loadouts/loadouts_operations.h"
#include "engine/world.h"

namespace kop::economy {
namespace {

// Six entries give the first four, two give two: short lists are not padded. `to` is cleared
// first, so both arguments must not be the same vector.
void copyFour(const std::vector<std::string>& from, std::vector<std::string>& to) {
  to.clear();
  for (std::size_t i = 0; i < from.size() && i < 4; ++i) to.push_back(from[i]);
}

}  // namespace

// Only an instance that was registered removes itself; a refused one is destroyed without touching
// the registry.
InteractionManager::~InteractionManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void InteractionManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "InteractionManager");
  // Leaves before the hooks below are added, so a refused component never subscribes to the
  // events.
  if (!registered_) {
    gameObject().destroyComponent(*this);
    return;
  }
  world().ops().addSimple(
      ops::kInteractionManagerAssignSlotList, [this] { AssignSlotList(); }, handle());
  account::userData(ctx_).onAssignSlotList.add([this] { AssignSlotList(); }, handle());
  AssignSlotList();  // a profile loaded before the holder existed
}

void InteractionManager::AssignSlotList() {
  const auto& d = account::userData(ctx_);
  ClearInteraction();
  copyFour(d.currentQuickslotPolice, currentPoliceChat);
  copyFour(d.currentQuickslotRobber, currentRobberChat);
  copyFour(d.currentEmoteSlot, currentEmoteList);
}

void InteractionManager::ClearInteraction() {
  currentPoliceChat.clear();
  currentRobberChat.clear();
  currentEmoteList.clear();
}

// Changes nothing for an unknown category or a slot outside 0 to 3. With two stored entries and
// slot 3, the list grows to four, index 2 stays an empty string and index 3 gets the code.
void InteractionManager::UpdateSlot(const std::string& category, int slot, const std::string& code) {
  std::vector<std::string>* list = category == "PoliceQuickChat"   ? &currentPoliceChat
                                   : category == "RobberQuickChat" ? &currentRobberChat
                                   : category == "Emote"           ? &currentEmoteList
                                                                   : nullptr;
  if (!list || slot < 0 || slot > 3) return;
  // A loadout stored with fewer than four entries grows to the slot pressed.
  if (list->size() <= static_cast<std::size_t>(slot)) list->resize(static_cast<std::size_t>(slot) + 1);
  (*list)[static_cast<std::size_t>(slot)] = code;
}

namespace {
account::LoginManager* login(client::ClientContext& ctx) { return ctx.controllers().get<account::LoginManager>(); }
}  // namespace

// Like the two saves below, does nothing when no LoginManager is found.
void InteractionManager::SavePoliceQuickchat() {
  if (auto* l = login(ctx_)) l->SavingQuickchatSlotPolice(currentPoliceChat);
}
void InteractionManager::SaveRobberQuickchat() {
  if (auto* l = login(ctx_)) l->SavingQuickchatSlotRobber(currentRobberChat);
}
void InteractionManager::SaveEmoteList() {
  if (auto* l = login(ctx_)) l->SavingEmote(currentEmoteList);
}

void InteractionManager::describe(nlohmann::json& out) const {
  out["currentPoliceChat"] = currentPoliceChat;
  out["currentRobberChat"] = currentRobberChat;
  out["currentEmoteList"] = currentEmoteList;
}

// Creates the holder on first use if none is registered. Its object is kept across scene loads, so
// the working loadouts survive a scene change.
InteractionManager& interactionManager(client::ClientContext& ctx) {
  if (auto* m = ctx.controllers().get<InteractionManager>()) return *m;
  auto& obj = ctx.world().create("InteractionManager");
  ctx.world().dontDestroyOnLoad(obj);
  return obj.addComponent<InteractionManager>(ctx);
}

}  // namespace kop::economy
