/*
 * Keeps an avatar's two pet objects and has every client show the same one. The owner's EnablePet,
 * ForceEnablePet and ChangePetAnim send buffered calls instead of touching the pets; the methods
 * registered in awake do the work on each copy, with show switching the objects and petGO_ holding
 * the one that is out. Calls that set a look act on shownPet(), so they must follow the call that
 * shows a pet. An index the catalog lacks is refused or replaced by 0.
 */
#include "avatar/avatar_pets.h"

#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/pets.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/animation_set.h"
#include "engine/animator.h"
#include "engine/sprite_renderer.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {
// From the avatar to its pet: an avatar at (2, 1, 0) places it at (2.6, 0.7, 0).
constexpr Vec3 kFollowOffset{0.6f, -0.3f, 0};
constexpr Vec3 kFlyingHeight{0, 0.9f, 0};
}  // namespace

AvatarPets::~AvatarPets() = default;

client::NetView* AvatarPets::view() const { return gameObject().getComponent<client::NetView>(); }
bool AvatarPets::isMine() const {
  auto* v = view();
  return v && v->isMine();
}

void AvatarPets::describe(nlohmann::json& out) const {
  out["doneSpawnPet"] = doneSpawnPet_;
  out["petIndex"] = petIndex_;
  const auto* shown = shownPet();
  out["petShown"] = !shown ? "none" : shown->flying() ? "flying" : "ground";
  out["petLook"] = shown ? shown->shownLook() : std::string();
  if (auto* p = petGO_.get()) out["petPosition"] = {p->position().x, p->position().y, p->position().z};
}

void AvatarPets::awake() {
  auto* v = view();
  // Without a NetView the pets are not made either, and shownPet() stays null.
  if (!v) return;
  v->registerRpc(calls::kSpawnPet01, this, &AvatarPets::SpawnPet01);
  v->registerRpc(calls::kSpawnPet02, this, &AvatarPets::SpawnPet02);
  v->registerRpc(calls::kDisablePet, this, &AvatarPets::DisablePet);
  v->registerRpc(calls::kUpdatePetIndex, this, &AvatarPets::UpdatePetIndex);
  v->registerRpc(calls::kChangePetAnim, this, &AvatarPets::ChangePetAnim);
  v->registerRpc(calls::kChangeFlyPet, this, &AvatarPets::ChangeFlyPet);
  v->registerRpc(calls::kAssignController, this, &AvatarPets::AssignController);
  v->registerRpc(calls::kSwitchAnimController, this, &AvatarPets::SwitchAnimController);
  v->registerRpc(calls::kAnimationSlideFix, this, &AvatarPets::AnimationSlideFix);
  v->registerRpc(calls::kResetPosition, this, &AvatarPets::ResetPosition);
  makePets();
}

// Both pets exist from the avatar's creation (hidden), so that buffered pet calls replayed to a late joiner
// find them.
void AvatarPets::makePets() {
  auto& world = ctx_.world();
  auto make = [&](const char* name, bool flying) {
    auto& pet = world.create(gameObject().name() + " " + name);
    pet.setPosition(gameObject().position() + kFollowOffset);
    auto& sprite = world.create("Sprite", &pet);
    // Only the sprite child is raised; the pet object and its shadow stay at ground height, so
    // both pets can share kFollowOffset.
    if (flying) sprite.setLocalPosition(kFlyingHeight);
    sprite.addComponent<engine::SpriteRenderer>();
    sprite.addComponent<engine::Animator>();
    if (flying) world.create("Shadow", &pet).addComponent<engine::SpriteRenderer>("world/shadow").sortingOrder = -1;
    pet.addComponent<Pets>(ctx_, handle(), flying);
    pet.addComponent<AIFollow>(handle(), kFollowOffset);
    pet.setActive(false);
    return pet.handle();
  };
  pet01_ = make("Pet01", false);
  pet02_ = make("Pet02", true);
}

void AvatarPets::start() {
  if (!isMine()) return;
  petIndex_ = ctx_.world().prefs().getInt(ui::prefs::kLastSelectPetBtnIndex);
  // The remembered index may have no catalog entry; 0 then replaces it before the other clients
  // are told.
  if (!ctx_.catalogs().pets.animatorLists.at(petIndex_)) petIndex_ = 0;
  if (auto* v = view()) v->rpc(calls::kUpdatePetIndex, net::RpcTarget::AllBuffered, petIndex_);
  auto* avatar = gameObject().getComponent<PlayerControllerNet>();
  if (!avatar) return;
  if (auto toggle = avatar->controls().togglePet.lock()) {
    // EnablePet flips doneSpawnPet_ and never reads the toggle's value, so both have to start off.
    // Setting it without notice, before the listener is added, keeps this line from spawning a
    // pet.
    toggle->setIsOnWithoutNotify(false);
    toggle->onValueChanged.add([this](engine::UiNode&) { EnablePet(); }, handle());
  }
}

// The pets are not children of the avatar, so they would outlive it if they were not destroyed
// here.
void AvatarPets::onDestroy() {
  for (auto h : {pet01_, pet02_})
    if (auto* p = h.get()) ctx_.world().destroy(*p);
}

Pets* AvatarPets::groundPet() const {
  auto* p = pet01_.get();
  return p ? p->getComponent<Pets>() : nullptr;
}
Pets* AvatarPets::flyingPet() const {
  auto* p = pet02_.get();
  return p ? p->getComponent<Pets>() : nullptr;
}
Pets* AvatarPets::shownPet() const {
  auto* p = petGO_.get();
  return p ? p->getComponent<Pets>() : nullptr;
}

bool AvatarPets::chosenPetFlies() const {
  const auto* entry = ctx_.catalogs().pets.animatorLists.at(petIndex_);
  return entry && entry->flyPet;
}

void AvatarPets::EnablePet() {
  if (!isMine()) return;
  auto* v = view();
  if (!v) return;
  // The flag changes at once, without waiting for the call to arrive, so two quick toggles send
  // one spawn and one disable.
  if (doneSpawnPet_) {
    doneSpawnPet_ = false;
    v->rpc(calls::kDisablePet, net::RpcTarget::AllBuffered);
    return;
  }
  doneSpawnPet_ = true;
  v->rpc(chosenPetFlies() ? calls::kSpawnPet02 : calls::kSpawnPet01, net::RpcTarget::AllBuffered);
}

void AvatarPets::ForceEnablePet() {
  if (!isMine()) return;
  if (auto* v = view()) v->rpc(chosenPetFlies() ? calls::kSpawnPet02 : calls::kSpawnPet01, net::RpcTarget::AllBuffered);
}

void AvatarPets::show(bool flying) {
  auto* shown = (flying ? pet02_ : pet01_).get();
  auto* hidden = (flying ? pet01_ : pet02_).get();
  if (hidden) hidden->setActive(false);
  if (!shown) return;
  const auto* avatar = gameObject().getComponent<PlayerControllerNet>();
  // A pet already out keeps its place when shown again; one coming out of hiding starts beside the
  // avatar, not where it was last hidden.
  if (!shown->activeSelf()) shown->setPosition(gameObject().position() + kFollowOffset);
  if (auto* pet = shown->getComponent<Pets>(); pet && avatar && avatar->facingRight()) pet->lookRight = true;
  shown->setActive(true);
  petGO_ = shown->handle();
}

// The pet has to be shown first: AssignController goes to shownPet(), which is null until show has
// set petGO_. Only the owner's copy sends the look, or each client in the room would send it
// again.
void AvatarPets::SpawnPet01() {
  show(false);
  if (isMine())
    if (auto* v = view()) v->rpc(calls::kAssignController, net::RpcTarget::AllBuffered, petIndex_);
}

void AvatarPets::SpawnPet02() {
  show(true);
  if (isMine())
    if (auto* v = view()) v->rpc(calls::kAssignController, net::RpcTarget::AllBuffered, petIndex_);
}

// Clearing petGO_ makes shownPet() null, so look calls that arrive while no pet is out do nothing,
// and ChangePetAnim sends none.
void AvatarPets::DisablePet() {
  for (auto h : {pet01_, pet02_})
    if (auto* p = h.get()) p->setActive(false);
  petGO_ = {};
}

void AvatarPets::UpdatePetIndex(int petIndexUpdate) {
  if (!ctx_.catalogs().pets.animatorLists.at(petIndexUpdate)) return;  // another client's fault: keep ours
  petIndex_ = petIndexUpdate;
}

// isFlyType has to agree with the catalog entry's flyPet: this call shows the kind given here,
// while the next EnablePet takes it from the catalog through chosenPetFlies().
void AvatarPets::ChangePetAnim(int toChangeIndex, bool isFlyType) {
  if (!isMine() || !petGO_.get()) return;
  if (!ctx_.catalogs().pets.animatorLists.at(toChangeIndex)) return;
  auto* v = view();
  if (!v) return;
  // The flying kind changes first, so the look goes to the pet that will be shown.
  v->rpc(calls::kChangeFlyPet, net::RpcTarget::AllBuffered, isFlyType);
  v->rpc(calls::kSwitchAnimController, net::RpcTarget::AllBuffered, toChangeIndex);
  // The look call does not touch petIndex_, so the index is sent as well. For (5, true) each copy
  // shows pet02_, gives it look 5 and then stores 5 for the next spawn.
  v->rpc(calls::kUpdatePetIndex, net::RpcTarget::AllBuffered, toChangeIndex);
}

void AvatarPets::ChangeFlyPet(bool isFly) { show(isFly); }

void AvatarPets::AssignController(int toChangeIndex) {
  if (auto* p = shownPet()) p->AssignController(toChangeIndex);
}

void AvatarPets::SwitchAnimController(int toChangeIndex) {
  if (auto* p = shownPet()) p->SwitchAnimController(toChangeIndex);
}

void AvatarPets::AnimationSlideFix() {
  if (auto* p = shownPet()) p->AnimationSlideFix();
}

void AvatarPets::ResetPosition() {
  for (auto h : {pet01_, pet02_})
    if (auto* p = h.get())
      if (auto* follow = p->getComponent<AIFollow>()) follow->ResetPosition();
}

}  // namespace kop::avatar
