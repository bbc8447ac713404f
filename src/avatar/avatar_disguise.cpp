// AvatarDisguise: undercover, the prop disguise, invisibility and caught immunity.
#include "avatar/avatar_disguise.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_calls.h"
#include "avatar/avatar_side.h"
#include "avatar/player_animator_net.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/animator.h"
#include "engine/sprite_renderer.h"
#include "engine/world.h"
#include "ui/audio_manager.h"

namespace kop::avatar {

// The map props of the art, in the art's disguise order.
const std::vector<std::string> kDisguiseProps = {"props/barrel", "props/crate",   "props/bin", "props/plant",
                                                 "props/cone",   "props/hydrant", "props/bush"};

PlayerControllerNet* AvatarDisguise::player() const { return gameObject().getComponent<PlayerControllerNet>(); }

// False also when the object has no PlayerControllerNet, so code that has passed this test may use
// player() without a null check.
bool AvatarDisguise::isMine() const {
  auto* p = player();
  return p && p->isMine();
}

// Gate at the top of every handler registered in awake. With owner 3, a call from actor 3 passes
// and one from actor 5 is logged and dropped. Sender 0 passes too, as does an avatar without a
// view.
bool AvatarDisguise::fromOwner(const char* call) const {
  auto* p = player();
  auto* v = p ? p->view() : nullptr;
  const int sender = v ? v->rpcSender() : 0;
  if (sender == 0 || (v && sender == v->ownerActor())) return true;
  ctx_.log().warn("avatar: {} from actor {}, who does not own this avatar, ignored", call, sender);
  return false;
}

void AvatarDisguise::awake() {
  auto* p = player();
  // The view normally comes through the controller; without a controller, one on this same object
  // is used. With neither, no handler is registered and the avatar ignores these calls.
  auto* v = p ? p->view() : gameObject().getComponent<client::NetView>();
  if (!v) return;
  v->registerRpc(calls::kEnableUndercover, this, &AvatarDisguise::EnableUndercover);
  v->registerRpc(calls::kDisableUndercover, this, &AvatarDisguise::DisableUndercover);
  v->registerRpc(calls::kItemPropUndercover, this, &AvatarDisguise::ItemPropUndercover);
  v->registerRpc(calls::kChangeToProps, this, &AvatarDisguise::ChangeToProps);
  v->registerRpc(calls::kPropsToNormal, this, &AvatarDisguise::PropsToNormal);
  v->registerRpc(calls::kItemCharInvisible, this, &AvatarDisguise::ItemCharInvisible);
  v->registerRpc(calls::kEnableInvisible, this, &AvatarDisguise::EnableInvisible);
  v->registerRpc(calls::kDisableInvisible, this, &AvatarDisguise::DisableInvisible);
  v->registerRpc(calls::kItemCaughtImmune, this, &AvatarDisguise::ItemCaughtImmune);
  v->registerRpc(calls::kEnableInvulnerable, this, &AvatarDisguise::EnableInvulnerable);
  v->registerRpc(calls::kDisableInvulnerable, this, &AvatarDisguise::DisableInvulnerable);
}

// Every look change goes to every client and stays in the room's buffer for players who join later.
void AvatarDisguise::send(const char* what) {
  auto* v = player() ? player()->view() : nullptr;
  if (!v) return;
  // Compares the text, since two equal literals need not share an address. A name not in this list
  // sends nothing and logs nothing, so a new argument-free look call needs its own line here.
  const std::string_view w = what;
  if (w == "EnableUndercover") v->rpc(calls::kEnableUndercover, net::RpcTarget::AllBuffered);
  if (w == "DisableUndercover") v->rpc(calls::kDisableUndercover, net::RpcTarget::AllBuffered);
  if (w == "PropsToNormal") v->rpc(calls::kPropsToNormal, net::RpcTarget::AllBuffered);
  if (w == "EnableInvisible") v->rpc(calls::kEnableInvisible, net::RpcTarget::AllBuffered);
  if (w == "DisableInvisible") v->rpc(calls::kDisableInvisible, net::RpcTarget::AllBuffered);
}

// --- looks ----------------------------------------------------------------------------------------------------

void AvatarDisguise::switchLook(const std::string& set) {
  if (auto* p = player())
    if (auto* anim = p->animatorPart()) anim->SwitchAnimController(set);
}

void AvatarDisguise::revertLook() {
  if (auto* p = player())
    if (auto* anim = p->animatorPart()) anim->RevertAnimController();
}

void AvatarDisguise::setAvatarAlpha(float a) {
  // The avatar's picture sits on the first child. Alpha hides it without deactivating anything, so
  // the components keep running while a prop stands in for it.
  if (auto* sprite = gameObject().child(0))
    if (auto* s = sprite->getComponent<engine::SpriteRenderer>()) s->setAlpha(a);
}

void AvatarDisguise::setPropAlpha(float a) {
  if (auto* prop = propUndercoverGO_.get())
    if (auto* s = prop->getComponent<engine::SpriteRenderer>()) s->setAlpha(a);
}

void AvatarDisguise::showNameLabel(bool show) {
  if (auto* p = player())
    if (auto* label = p->nameLabel())
      if (auto* canvas = label->parent()) canvas->setActive(show);
}

// Reads the owner's flag, not the look, so it is meaningful only on the owner, where both of its
// callers run.
std::string AvatarDisguise::immunityCondition() const {
  return propUndercover_ ? kPropUndercoverCondition : std::string();
}

// --- pets -----------------------------------------------------------------------------------------------------

void AvatarDisguise::hidePetIfOut() {
  // petWasOut_ is only ever raised here, never lowered. A second disguise finds the pet already
  // hidden, and lowering the flag then would forget that it has to come back. The hooks are tested
  // first because calling an empty std::function throws.
  if (pets.petOut && pets.petOut()) {
    petWasOut_ = true;
    if (pets.hidePet) pets.hidePet();
  }
}

// Callers must clear their own disguise flag first, or the test below sends them away. If a prop
// disguise ends while invisibility runs, petWasOut_ stays set and the end of invisibility brings
// the pet back.
void AvatarDisguise::bringPetBack() {
  if (!petWasOut_) return;
  if (charInvisible_ || propUndercover_) return;  // the other disguise still keeps the pet away
  petWasOut_ = false;
  if (pets.bringBack) pets.bringBack();
}

// --- undercover -----------------------------------------------------------------------------------------------

void AvatarDisguise::ItemUndercover(float duration) {
  auto* p = player();
  if (!p || !p->isMine()) return;
  ctx_.audio().PlaySound(ui::Sounds::kUndercover);
  p->SpawnSmoke();
  p->PauseMovement(kUndercoverPause);
  // A repeated use skips the send, so the room's buffer does not collect a second
  // EnableUndercover; only the timer starts over. An active prop disguise is ended in the
  // EnableUndercover handler, not here.
  if (!onUndercover_) send("EnableUndercover");
  onUndercover_ = true;
  undercoverTimer_ = duration;  // a second use restarts the time
}

void AvatarDisguise::EnableUndercover() {
  if (!fromOwner("EnableUndercover")) return;
  // The newer disguise wins: a prop disguise ends.
  if (isMine() && propUndercover_) endPropDisguise(false);
  auto* p = player();
  if (!p) return;
  // Recorded even when invisibility covers it, because DisableInvisible reads this flag to choose
  // the look to return to.
  lookUndercover_ = true;
  // Invisible, the avatar keeps the invisible look; the undercover one shows when invisibility ends.
  if (!lookInvisible_) showUndercoverLook();
}

void AvatarDisguise::showUndercoverLook() {
  const auto& catalogs = ctx_.catalogs();
  // A robber takes the first police character; an avatar that is not on the robber side takes the
  // first robber. If that list has no first entry, the current look stays.
  const auto& other = isOnSide(gameObject(), E_Team::ROBBER) ? catalogs.policeCharacters : catalogs.robberCharacters;
  if (const auto* first = other.animatorLists.at(0)) switchLook(first->runTimeAnimController);
}

void AvatarDisguise::DisableUndercover() {
  if (!fromOwner("DisableUndercover")) return;
  // Reverts only when the undercover look is the one on display. Under invisibility just the flag
  // drops, and DisableInvisible then goes back to the normal look.
  if (lookUndercover_ && !lookInvisible_) revertLook();
  lookUndercover_ = false;
  onUndercover_ = false;
}

// Does nothing unless undercover is running, so the timer, a catch and invisibility may all call
// it freely. The flag falls before the send, which keeps a repeated call from sending twice.
void AvatarDisguise::endUndercover() {
  if (!onUndercover_) return;
  undercoverTimer_ = 0;
  onUndercover_ = false;
  send("DisableUndercover");
  if (auto* p = player()) {
    p->SpawnSmoke();
    p->PauseMovement(kDisguiseEndPause);
  }
}

// --- prop disguise --------------------------------------------------------------------------------------------

void AvatarDisguise::ItemPropUndercover(float duration) {
  if (!fromOwner("ItemPropUndercover")) return;
  if (auto* prop = propUndercoverGO_.get()) prop->setActive(true);
  if (!isMine()) return;
  // Only the first use draws a prop; using the item again while disguised keeps the same prop and
  // restarts its time. The drawn number travels with the call so that all clients show the same
  // prop.
  if (!propUndercover_) {
    const int nmbr = ctx_.world().random().range(0, static_cast<int>(kDisguiseProps.size()));
    if (auto* v = player()->view()) v->rpc(calls::kChangeToProps, net::RpcTarget::AllBuffered, nmbr);
    ctx_.audio().PlaySound(ui::Sounds::kJutsu);
  }
  hidePetIfOut();
  propUndercover_ = true;
  propUndercoverTimer_ = duration;
}

void AvatarDisguise::ChangeToProps(int nmbr) {
  if (!fromOwner("ChangeToProps")) return;
  // The number arrives over the network and indexes kDisguiseProps below. With seven props, 0 to 6
  // are accepted, while -1 and 7 are refused before any state changes.
  if (nmbr < 0 || nmbr >= static_cast<int>(kDisguiseProps.size())) {
    ctx_.log().warn("avatar: ChangeToProps({}) names no prop, ignored", nmbr);
    return;
  }
  // The newer disguise wins: undercover ends (the owner tells everyone).
  if (isMine() && onUndercover_) {
    undercoverTimer_ = 0;
    onUndercover_ = false;
    send("DisableUndercover");
  }
  // From here propIndex_ doubles as the sign that a prop is shown, with -1 meaning none; the
  // immunity and label code choose by it.
  propIndex_ = nmbr;
  setAvatarAlpha(0);
  auto* prop = propUndercoverGO_.get();
  if (prop) {
    prop->setActive(true);
    if (auto* s = prop->getComponent<engine::SpriteRenderer>()) {
      s->sprite = kDisguiseProps[nmbr];
      // Immunity may have begun before the disguise, when the avatar was the one made half
      // transparent, so the prop has to take over that alpha.
      s->setAlpha(lookImmune_ ? 0.5f : 1.f);
    }
  }
  if (auto* p = player(); p && p->isMine()) p->SpawnSmoke();
  showNameLabel(false);
}

void AvatarDisguise::PropsToNormal() {
  if (!fromOwner("PropsToNormal")) return;
  // Taken before the reset so that smoke appears only if a prop was really shown; a call without
  // one still restores alpha, sprite and label.
  const bool was = propIndex_ >= 0;
  propIndex_ = -1;
  if (auto* p = player(); was && p && p->isMine()) p->SpawnSmoke();
  // The avatar was at alpha 0 while disguised. If immunity outlasts the prop it returns at 0.5,
  // otherwise at 1.
  setAvatarAlpha(lookImmune_ ? 0.5f : 1.f);
  if (auto* prop = propUndercoverGO_.get()) {
    if (auto* s = prop->getComponent<engine::SpriteRenderer>()) s->sprite.clear();
    prop->setActive(false);
  }
  showNameLabel(!lookInvisible_);
}

void AvatarDisguise::endPropDisguise(bool bringPet) {
  if (!propUndercover_) return;
  propUndercoverTimer_ = 0;
  propUndercover_ = false;
  send("PropsToNormal");
  // With bringPet false the memory of the pet is dropped, so no later end revives it. The
  // exception is running invisibility, which still has to return the pet when its own time is up.
  if (bringPet)
    bringPetBack();
  else if (!charInvisible_)
    petWasOut_ = false;
}

// --- invisibility ---------------------------------------------------------------------------------------------

void AvatarDisguise::ItemCharInvisible(float duration) {
  if (!fromOwner("ItemCharInvisible") || !isMine()) return;
  ctx_.audio().PlaySound(ui::Sounds::kInvisible);
  // Ends the prop disguise by hand instead of through endPropDisguise. charInvisible_ is not set
  // yet, so that method would either bring the pet back at once or forget it; here petWasOut_
  // survives until invisibility ends.
  if (propUndercover_) {
    propUndercoverTimer_ = 0;
    propUndercover_ = false;
    send("PropsToNormal");
  }
  endUndercover();
  if (!charInvisible_) send("EnableInvisible");
  hidePetIfOut();
  charInvisible_ = true;
  charInvisibleTimer_ = duration;
}

void AvatarDisguise::EnableInvisible() {
  // An avatar without a side is left as it is, and lookInvisible_ stays false, so a later
  // DisableInvisible does not revert a look that was never changed.
  if (!fromOwner("EnableInvisible") || !sideOf(gameObject())) return;
  auto* p = player();
  if (!p) return;
  p->PauseMovement(kInvisiblePause);
  showNameLabel(false);
  if (const auto* shared = ctx_.catalogs().sharedCharacters.animatorLists.at(0))
    switchLook(shared->runTimeAnimController);
  lookInvisible_ = true;
}

void AvatarDisguise::DisableInvisible() {
  if (!fromOwner("DisableInvisible")) return;
  auto* p = player();
  if (!p) return;
  p->PauseMovement(kInvisiblePause);
  const bool was = lookInvisible_;
  lookInvisible_ = false;
  // Undercover can be started during invisibility, in which case its look appears now for the
  // first time. Without it the normal look returns, and if this client never showed the invisible
  // look, nothing is switched.
  if (was && lookUndercover_)
    showUndercoverLook();
  else if (was)
    revertLook();
  showNameLabel(propIndex_ < 0);
}

// --- caught immunity ------------------------------------------------------------------------------------------

void AvatarDisguise::ItemCaughtImmune(float duration) {
  if (!fromOwner("ItemCaughtImmune") || !isMine()) return;
  // Sent on each use, even while immunity is running. The player() result needs no check here
  // because isMine() has already proved it.
  if (auto* v = player()->view()) v->rpc(calls::kEnableInvulnerable, net::RpcTarget::AllBuffered, immunityCondition());
  onCaughtImmune_ = true;
  caughtImmuneTimer_ = duration;
}

// The look follows what this copy shows (the prop or the avatar), whatever condition the call names.
void AvatarDisguise::EnableInvulnerable(const std::string& condition) {
  if (!fromOwner("EnableInvulnerable")) return;
  (void)condition;
  // Kept as a flag because the body may change while immunity lasts: ChangeToProps and
  // PropsToNormal read it to give the newly shown body the right alpha.
  lookImmune_ = true;
  if (propIndex_ >= 0)
    setPropAlpha(0.5f);
  else
    setAvatarAlpha(0.5f);
  if (auto* c = gameObject().getComponent<PlayerCollisionNet>()) c->setCaughtImmune(true);
}

void AvatarDisguise::DisableInvulnerable(const std::string& condition) {
  if (!fromOwner("DisableInvulnerable")) return;
  (void)condition;
  lookImmune_ = false;
  auto* c = gameObject().getComponent<PlayerCollisionNet>();
  if (c) c->setCaughtImmune(false);
  const bool shielded = c && c->invulnerable();  // the release shield keeps its own look
  // Under a prop only the prop is made solid again. The avatar must stay at alpha 0 until
  // PropsToNormal, or both would be visible together.
  if (propIndex_ >= 0)
    setPropAlpha(1.f);
  else if (!shielded)
    setAvatarAlpha(1.f);
}

// --- timers (owner) -------------------------------------------------------------------------------------------

void AvatarDisguise::update() {
  // Only the owner counts time; other clients change when the resulting calls arrive. Each timer
  // is tested before it is reduced, so a duration of 1 with frames of 0.25 is reduced on four
  // frames and ends on the fifth.
  auto* p = player();
  if (!p || !p->isMine()) return;
  const float dt = ctx_.world().clock().deltaTime();

  // While invisible, undercover and immunity count on but do not end: they end on the first frame after.
  if (onUndercover_) {
    // During invisibility the timer may run below zero. Undercover with 1 second left under 3 more
    // seconds of invisibility reaches about -2, then ends on the frame after charInvisible_ is
    // cleared, since that happens further down in this method.
    if (undercoverTimer_ <= 0 && !charInvisible_)
      endUndercover();
    else
      undercoverTimer_ -= dt;
  }
  if (onCaughtImmune_) {
    if (caughtImmuneTimer_ <= 0 && !charInvisible_) {
      caughtImmuneTimer_ = 0;
      onCaughtImmune_ = false;
      if (auto* v = p->view()) v->rpc(calls::kDisableInvulnerable, net::RpcTarget::AllBuffered, immunityCondition());
    } else {
      caughtImmuneTimer_ -= dt;
    }
  }
  if (propUndercover_) {
    if (propUndercoverTimer_ <= 0) {
      endPropDisguise(true);
      if (auto* prop = propUndercoverGO_.get()) prop->setActive(false);
    } else {
      propUndercoverTimer_ -= dt;
    }
  }
  if (auto* prop = propUndercoverGO_.get(); prop && propIndex_ >= 0) {
    if (auto* anim = prop->getComponent<engine::Animator>()) anim->setBool("Walk", p->moving());
    // Written every frame from the owner's own flag, so on this client the prop's alpha follows
    // onCaughtImmune_ without waiting for the remote call.
    setPropAlpha(onCaughtImmune_ ? 0.5f : 1.f);
  }
  if (charInvisible_) {
    if (charInvisibleTimer_ <= 0) {
      send("DisableInvisible");
      charInvisibleTimer_ = 0;
      // Must be cleared before bringPetBack, which refuses to act while invisibility is still
      // marked as running.
      charInvisible_ = false;
      bringPetBack();
    } else {
      charInvisibleTimer_ -= dt;
    }
  }
}

// --- early ends -----------------------------------------------------------------------------------------------

void AvatarDisguise::onFall() {
  // Passing false leaves the pet away after a fall. Undercover, invisibility and immunity carry
  // on.
  if (isMine()) endPropDisguise(false);
}

void AvatarDisguise::onCaught() {
  if (!isMine()) return;
  endUndercover();
  endPropDisguise(false);
}

void AvatarDisguise::onCatchAsOfficer() {
  auto* p = player();
  if (!p || !p->isMine()) return;
  auto* v = p->view();
  // The flag is tested before the disguise is ended, because ending it clears the flag and the
  // achievement would be lost. The achievements go out unbuffered, unlike the looks.
  if (onUndercover_) {
    endUndercover();
    if (v) v->rpc(calls::kAchievementUndercover, net::RpcTarget::All);
  }
  if (propUndercover_) {
    endPropDisguise(false);
    if (v) v->rpc(calls::kAchievementRedHanded, net::RpcTarget::All);
  }
}

// --- snapshot -------------------------------------------------------------------------------------------------

void AvatarDisguise::describe(nlohmann::json& out) const {
  out["undercoverTimer"] = undercoverTimer_;
  out["propUndercoverTimer"] = propUndercoverTimer_;
  out["charInvisibleTimer"] = charInvisibleTimer_;
  out["caughtImmuneTimer"] = caughtImmuneTimer_;
  out["lookUndercover"] = lookUndercover_;
  out["lookInvisible"] = lookInvisible_;
  out["propIndex"] = propIndex_;
  // The guard matters because propIndex_ is -1 without a prop and would index outside the list.
  out["prop"] = propIndex_ >= 0 ? kDisguiseProps[propIndex_] : std::string();
  out["lookImmune"] = lookImmune_;
}

void AvatarDisguise::describeOnAvatar(nlohmann::json& out) const {
  // The owner's flags are set only on the owner's client, so on a copy they would always read
  // false; there the looks received through remote calls answer under the same keys.
  if (isMine()) {
    out["onUndercover"] = onUndercover_;
    out["onCaughtImmune"] = onCaughtImmune_;
    out["propUndercover"] = propUndercover_;
    out["charInvisible"] = charInvisible_;
  } else {
    out["onUndercover"] = lookUndercover_;
    out["onCaughtImmune"] = lookImmune_;
    out["propUndercover"] = propIndex_ >= 0;
    out["charInvisible"] = lookInvisible_;
  }
}

// Writes the same four keys as describeOnAvatar, so the two must change together. Being static, it
// needs no AvatarDisguise object.
void AvatarDisguise::describeResting(nlohmann::json& out) {
  out["onUndercover"] = false;
  out["onCaughtImmune"] = false;
  out["propUndercover"] = false;
  out["charInvisible"] = false;
}

}  // namespace kop::avatar
