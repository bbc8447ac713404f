// RobberNet: catch, jail, release, lockpick, grab cooldown and the money-bag carry of a robber avatar.
#include "avatar/robber_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_disguise.h"
#include "avatar/avatar_side.h"
#include "avatar/call_senders.h"
#include "avatar/item_slot.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/match_controls.h"
#include "avatar/match_port.h"
#include "avatar/money_bag.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/catalogs.h"
#include "engine/collider.h"
#include "engine/input.h"
#include "engine/sprite_renderer.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "rules/catch_rules.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"

namespace kop::avatar {
namespace {

constexpr engine::Color kCaughtName{1.f, 28.f / 255.f, 28.f / 255.f, 1.f};

// Looks the button up by path before adding one, so an existing button is reused. Returns null
// when the controller group is absent, and callers must cope with having no button.
engine::UiNode* ensureThrowButton(engine::UiTree& ui) {
  if (auto* n = ui.find(kThrowButtonPath)) return n;
  auto* group = ui.find(kControllerGroupPath);
  if (!group) return nullptr;
  auto& b = group->addChild("ButtonThrow", engine::UiKind::Button);
  b.sprite = "ui/ButtonThrow";
  b.setVisible(false);
  return &b;
}

// Only the owner of a police avatar may tell a robber it was caught.
bool ownsPoliceAvatar(client::ClientContext& ctx, int actor) {
  for (auto* o : avatarsOf(ctx.world(), E_Team::POLICE))
    if (auto* v = o->getComponent<client::NetView>(); v && v->ownerActor() == actor) return true;
  return false;
}

}  // namespace

// Sides 0 to 3 push up, right, down and left by 3 units; another value gives a zero offset, so the
// robber stays at the place it is added to.
Vec3 lockpickOffset(int escapeArea) {
  switch (escapeArea) {
    case 0:
      return {0, kLockpickOffset, 0};
    case 1:
      return {kLockpickOffset, 0, 0};
    case 2:
      return {0, -kLockpickOffset, 0};
    case 3:
      return {-kLockpickOffset, 0, 0};
    default:
      return {};
  }
}

void RobberNet::describe(nlohmann::json& out) const {
  out["isCarryMoneyBag"] = isCarryMoneyBag;
  out["isCaught"] = isCaught;
  out["inPrison"] = inPrison;
  out["caughtCount"] = caughtCount;
  // The carry reward goes out under different key names from its fields: holdFor as holdDuration,
  // left as holdCountdown, given as doneHoldRank.
  out["holdDuration"] = carryReward.holdFor;
  out["holdCountdown"] = carryReward.left;
  out["doneHoldRank"] = carryReward.given;
}

// The helpers below build on this one: without a NetView there is no context, without a context no
// match, and isMine() is false. Callers test for null instead of assuming a networked avatar.
client::NetView* RobberNet::view() const { return gameObject().getComponent<client::NetView>(); }
client::ClientContext* RobberNet::ctx() const {
  auto* v = view();
  return v ? &v->context() : nullptr;
}
PlayerControllerNet* RobberNet::player() const { return gameObject().getComponent<PlayerControllerNet>(); }
PlayerCollisionNet* RobberNet::collision() const { return gameObject().getComponent<PlayerCollisionNet>(); }
MatchPort* RobberNet::match() const {
  auto* c = ctx();
  return c ? matchPort(*c) : nullptr;
}
bool RobberNet::isMine() const {
  auto* v = view();
  return v && v->isMine();
}

void RobberNet::awake() {
  auto* v = view();
  // Without a NetView nothing is registered and neither btnThrow nor moneybagDisplay is set, which
  // is why later code locks or tests them before use.
  if (!v) return;
  v->registerRpc(calls::kCaughtRobber, this, &RobberNet::CaughtRobber);
  v->registerRpc(calls::kChangeTextColor, this, &RobberNet::ChangeTextColor);
  v->registerRpc(calls::kSetInPrison, this, &RobberNet::SetInPrison);
  v->registerRpc(calls::kResetInPrison, this, &RobberNet::ResetInPrison);
  v->registerRpc(calls::kSetAsUncaught, this, &RobberNet::SetAsUncaught);
  v->registerRpc(calls::kRobberReleased, this, &RobberNet::RobberReleased);
  v->registerRpc(calls::kShowButtonThrow, this, &RobberNet::ShowButtonThrow);
  v->registerRpc(calls::kHideButtonThrow, this, &RobberNet::HideButtonThrow);
  v->registerRpc(calls::kShowMoneyBag, this, &RobberNet::ShowMoneyBag);
  v->registerRpc(calls::kHideMoneyBag, this, &RobberNet::HideMoneyBag);

  auto& world = v->context().world();
  if (auto* b = ensureThrowButton(world.ui())) btnThrow = b->weak();
  // The carried bag is the first child of the avatar's sprite (see avatar_templates.h).
  if (auto* sprite = gameObject().child(0); sprite && sprite->child(0)) {
    auto* display = sprite->child(0);
    display->setActive(false);
    moneybagDisplay = display->handle();
  } else {
    v->context().log().warn("robber: avatar '{}' has no money bag display", gameObject().name());
  }
}

void RobberNet::start() {
  if (isMine()) {
    // Only the owner's copy listens. The buttons belong to this client's screen, so handlers added
    // by copies of other robbers would react to the local player's presses.
    if (auto b = btnThrow.lock())
      b->onClick.add(
          [this] {
            // ShowButtonThrow enables the throwable and HideButtonThrow disables it, so a press
            // while no bag is carried does nothing.
            if (auto* t = gameObject().getComponent<ThrowableNet>(); t && t->enabled()) t->ThrowMoneyBag();
          },
          handle());
    if (auto* p = player())
      if (auto item = p->controls().buttonItem.lock()) item->onClick.add([this] { UseLockpick(); }, handle());
  }
  // isCarryMoneyBag may already be set by now. Running the matching step once brings the button,
  // the throwable and the carry reward into line with it.
  if (isCarryMoneyBag)
    ShowButtonThrow();
  else
    HideButtonThrow();
}

// --- catch and jail -------------------------------------------------------------------------------------------

void RobberNet::CaughtRobber() {
  auto* c = ctx();
  if (!c) return;
  const int sender = view()->rpcSender();
  // The police check applies to a nonzero sender; a sender of 0 goes straight on.
  if (sender != 0 && !ownsPoliceAvatar(*c, sender)) {
    c->log().warn("robber: CaughtRobber from actor {}, who has no police avatar, ignored", sender);
    return;
  }
  if (!isMine()) {
    // A copy takes just the flag. The jailing itself runs on the owner's client, which passes its
    // results on through further remote calls.
    isCaught = true;
    return;
  }
  // Two officers touching at once each send a catch: the first one jails the robber, the rest change nothing.
  if (isCaught) return;
  isCaught = true;
  auto* p = player();
  caughtCount += 1;
  if (p) p->ForceStopMove();
  if (c->world().prefs().getInt(ui::prefs::kVibrate) == 1) c->os().vibrate(400);

  // From here until SentToJail the robber is out of play: movement is stopped, the body box is off
  // and collisions are ignored. SentToJail undoes all of these, so a step added here needs its
  // counterpart there.
  setBodyBoxEnabled(false);
  if (auto* col = collision()) {
    col->IgnorePlayerCollision(true);
    col->IgnoreRobberCollision(true);
  }
  // The panel closes after 1.8 s, shortly before the 2 s timer below moves the robber to the jail.
  showPanel(kRobberBustedPanel, "HideRobberBusted");
  invoke("SentToJail", kSendToJailDelay, [this] { SentToJail(); });
  if (isCarryMoneyBag) {
    dropCarriedBag();
    if (auto* gm = match()) gm->carrierCaught();
  }

  // This does more than colour the name: on each client that accepts it, ChangeTextColor also sets
  // isCaught and the caught body box, and copies count the catch there.
  view()->rpc(calls::kChangeTextColor, net::RpcTarget::All, true);
  c->audio().PlaySound(ui::Sounds::kCaught);

  // A held lockpick stays: it is the way out of the jail. Any other item goes, and so do the disguises.
  if (auto* slot = gameObject().getComponent<ItemSlot>()) slot->onCaught();
  if (auto* d = gameObject().getComponent<AvatarDisguise>()) d->onCaught();
}

// The drop steps: the clock stops and waits for a pickup, the carrier shows no bag.
void RobberNet::dropCarriedBag() {
  if (auto* gm = match()) gm->carryStopped();
  // HideButtonThrow, run by this call, is what clears isCarryMoneyBag and, on the owner, ends the
  // carry reward and hides the displayed bag.
  view()->rpc(calls::kHideButtonThrow, net::RpcTarget::All);
}

bool RobberNet::fromOwner(const char* call) const {
  auto* c = ctx();
  // With no context there is no sender to check, so the call is let through.
  if (!c) return true;
  CallSender from(*c, view(), call);
  return from.allowedIf(from.isOwner(), "does not own this robber");
}

void RobberNet::SetInPrison() {
  if (!fromOwner("SetInPrison")) return;
  inPrison = true;
  // The jail size is taken only by a robber marked caught. Copies normally have that mark from the
  // ChangeTextColor call that the owner sends at the catch, before this one.
  if (isCaught) setBodyBox(kJailBox);
}

void RobberNet::ChangeTextColor(bool changeRed) {
  if (!fromOwner("ChangeTextColor")) return;
  if (auto* p = player())
    if (auto* label = p->nameLabel())
      if (auto* text = label->getComponent<WorldText>()) text->color = changeRed ? kCaughtName : engine::Color::white();
  // The owner counted the catch itself; the copies count each red name here, so every client knows who was
  // never caught. (An officer's client has already marked its copy caught, so isCaught cannot tell.)
  if (changeRed && !nameRed_ && !isMine()) caughtCount += 1;
  // Must follow the count above, which compares with the previous colour. On a copy, the calls
  // red, red, white, red add two catches, not three.
  nameRed_ = changeRed;
  isCaught = changeRed;
  // This replaces whatever size the box had, the jail size included, so code that wants kJailBox
  // has to set it after this call, as resumeFrom does.
  setBodyBox(changeRed ? kCaughtBox : kFreeBox);
}

// Second half of a catch, reached from the 2 s timer or straight from resumeFrom. It therefore
// sets isCaught itself and does not count on CaughtRobber having run on this client.
void RobberNet::SentToJail() {
  auto* c = ctx();
  auto* p = player();
  auto* gm = match();
  if (!c || !isMine()) return;
  if (p) p->SpawnSmoke();
  isCaught = true;
  view()->rpc(calls::kSetInPrison, net::RpcTarget::AllViaServer);

  auto& rnd = c->world().random();
  // The random offset spreads prisoners out: a jail point of (20, 5) puts the robber between 20
  // and 23 in x and between 5 and 8 in y. Without a match the point is the origin.
  Vec3 jail = gm ? gm->jailPoint() : Vec3{};
  jail.x += rnd.range(0.f, kJailScatter);
  jail.y += rnd.range(0.f, kJailScatter);
  jail.z = 0;
  gameObject().setPosition(jail);

  if (p) p->ForceStartMove();
  if (auto* col = collision()) {
    col->IgnorePlayerCollision(false);
    col->IgnoreRobberCollision(false);
  }
  setBodyBoxEnabled(true);
  // Set directly because the SetInPrison call goes by way of the server and takes effect on this
  // client later.
  setBodyBox(kJailBox);

  // Covers a bag still marked as carried after the delay, and a resume that came here without
  // passing through CaughtRobber's own drop.
  if (isCarryMoneyBag) dropCarriedBag();
  if (gm) gm->robberJailed();
  // Shown, but usable only once an officer comes within reach (see PlayerCollisionNet's grab).
  if (auto grab = p ? p->controls().buttonGrab.lock() : nullptr) {
    grab->setVisible(true);
    grab->setInteractable(false);
    grab->setAlpha(0.5f);
  }
}

void RobberNet::resumeFrom(bool caught, bool jailed, int timesCaught, bool carrying) {
  if (!isMine()) {
    ChangeTextColor(caught);
    if (caught && jailed) SetInPrison();
    isCarryMoneyBag = carrying;
    // Written last because ChangeTextColor(true) may add a catch of its own. With timesCaught at 2
    // the copy ends at 2, whatever was added on the way.
    caughtCount = timesCaught;
    return;
  }
  caughtCount = timesCaught;
  if (!caught) {
    // A carry already under way is left alone, since ShowButtonThrow would start the carry reward
    // over.
    if (carrying && !isCarryMoneyBag) ShowButtonThrow();
    return;
  }
  ChangeTextColor(true);
  if (!jailed) return SentToJail();  // the jailing was this client's to do and never came
  // A robber that was already jailed keeps its position; only the flag, the box and the grab
  // button are restored.
  inPrison = true;
  setBodyBox(kJailBox);
  if (auto* p = player())
    if (auto grab = p->controls().buttonGrab.lock()) {
      grab->setVisible(true);
      grab->setInteractable(false);
      grab->setAlpha(0.5f);
    }
}

// --- release --------------------------------------------------------------------------------------------------

void RobberNet::RobberReleased(const std::string& /*robberName*/, const std::string& /*byRobber*/, Vec3 location) {
  auto* v = view();
  const int sender = v->rpcSender();
  if (sender != 0 && sender != v->ownerActor()) {
    if (auto* c = ctx()) c->log().warn("robber: RobberReleased from actor {}, not the owner, ignored", sender);
    return;
  }
  // Each client that accepts the call clears the flags and moves its copy. Past the isMine() test
  // the owner alone sends the follow-up calls, so they go out once and not once per client.
  isCaught = false;
  inPrison = false;
  gameObject().setPosition(location);
  setBodyBox(kFreeBox);
  if (!isMine()) return;
  v->rpc(calls::kResetInPrison, net::RpcTarget::All);
  if (auto* col = collision())
    if (auto* cv = col->gameObject().getComponent<client::NetView>())
      cv->rpc(calls::kInvulnerableEffect, net::RpcTarget::All, 3.0f);
  v->rpc(calls::kChangeTextColor, net::RpcTarget::AllBuffered, false);
  isCaught = false;
  // A rescue that ends while the lock is being picked ends the picking too; it froze the robber.
  if (auto* p = player(); p && kit_.lockpickUsed) {
    // With isCaught now false, neither branch of updateLockpick runs any more, so nothing there
    // would undo the stop from UseLockpick. Movement has to be given back here, and the kit
    // cleared for the next catch.
    kit_.lockpickUsed = kit_.hasLockpick = false;
    kit_.lockpickTimer = 0;
    p->ForceStartMove();
  }
  if (auto* p = player()) setVisible(p->controls().buttonGrab, false);
}

void RobberNet::PicklockReleased(const std::string& /*robberName*/, int jailArea, Vec3 location) {
  isCaught = false;
  auto* c = ctx();
  if (!isMine() || !c) return;
  auto* v = view();
  v->rpc(calls::kInvulnerableEffect, net::RpcTarget::All, 3.0f);
  v->rpc(calls::kChangeTextColor, net::RpcTarget::All, false);
  v->rpc(calls::kResetInPrison, net::RpcTarget::All);
  // A rescue still counting on this robber is over: the robber is out.
  if (auto* col = collision(); col && col->escaping()) v->rpc(calls::kExitEscapeMode, net::RpcTarget::All);
  // The location passed in is where the robber stood while picking, so the jump is relative to it:
  // from (10, 4) on side 1 it lands at (13, 4).
  gameObject().setPosition(location + lockpickOffset(jailArea));
  if (auto* gm = match()) gm->robberPickedLock(c->nickname());
  setBodyBox(kFreeBox);
  if (auto* p = player()) setVisible(p->controls().buttonGrab, false);
}

void RobberNet::UseLockpick() {
  auto* p = player();
  auto* c = ctx();
  // Refuses a second press while a lock is being picked, which would otherwise restart the timer,
  // and a press by a robber that is not caught.
  if (!isMine() || !p || !c || !kit_.hasLockpick || kit_.lockpickUsed || !isCaught) return;
  auto item = p->controls().buttonItem.lock();
  if (!item || !item->interactable()) return;  // usable only inside a lockpick zone
  kit_.lockpickUsed = true;
  c->audio().PlaySound(ui::Sounds::kLockpick);
  p->ForceStopMove();
  // Used when there is no catalog or it has no "Lockpick" entry.
  float duration = 5;
  if (const auto* items = p->itemCatalog())
    if (const auto* e = items->itemsDetails.find("Lockpick")) duration = e->effectDuration;
  // The timer counts down while lockpickDur keeps the full length, so the bar can show the share
  // left: 2 s of 5 s is 0.4.
  kit_.lockpickTimer = kit_.lockpickDur = duration;
  item->setVisible(false);  // the item slot is empty again
  if (auto* slot = gameObject().getComponent<ItemSlot>()) slot->emptySlot();
}

void RobberNet::TakeLockpick() {
  // updateLockpick counts down only while hasLockpick is set, so clearing it during picking would
  // leave the robber stopped with the lock never opening.
  if (!kit_.lockpickUsed) kit_.hasLockpick = false;
}

void RobberNet::GiveLockpick() {
  kit_.hasLockpick = true;
  if (!isMine()) return;
  if (auto* p = player())
    if (auto item = p->controls().buttonItem.lock()) {
      item->setVisible(true);
      item->setInteractable(false);  // a lockpick zone enables it
    }
}

void RobberNet::startGrabCooldown() {
  // The flag and the timer are set together because grabReady() looks at both; updateGrab sets the
  // flag again once the time is up. A setGrabCooldown during a running cooldown affects only the
  // next one.
  kit_.canGrabPolice = false;
  kit_.grabTimer = kit_.grabCooldown;
}

// --- carry ----------------------------------------------------------------------------------------------------

// The carrier's own client, or the bag's owner at a pickup, says who carries.
void RobberNet::ShowButtonThrow() {
  if (auto* c = ctx()) {
    CallSender from(*c, view(), "ShowButtonThrow");
    if (!from.allowedIf(from.isOwner() || from.isMaster() || from.ownsObjectMadeFrom(kMoneyBagResource),
                        "neither carries nor owns a bag"))
      return;
  }
  isCarryMoneyBag = true;
  // Copies need just the flag. The button, the match clock, the throwable and the reward are the
  // owner's, and ShowMoneyBag is accepted only from the owner, so it is sent from here.
  if (!isMine()) return;
  if (auto b = btnThrow.lock()) b->setVisible(true);
  view()->rpc(calls::kShowMoneyBag, net::RpcTarget::AllViaServer);
  if (auto* gm = match()) gm->carryStarted();
  if (auto* t = gameObject().getComponent<ThrowableNet>()) t->setEnabled(true);
  rules::startCarry(carryReward);
}

// Reverses ShowButtonThrow except for the match clock. Stopping that is left to dropCarriedBag,
// because this also runs from start() when there was no carry to stop.
void RobberNet::HideButtonThrow() {
  isCarryMoneyBag = false;
  if (!isMine()) return;
  if (auto b = btnThrow.lock()) b->setVisible(false);
  view()->rpc(calls::kHideMoneyBag, net::RpcTarget::AllViaServer);
  if (auto* t = gameObject().getComponent<ThrowableNet>()) t->setEnabled(false);
  rules::endCarry(carryReward);
}

void RobberNet::ShowMoneyBag() {
  if (!fromOwner("ShowMoneyBag")) return;
  // The handle is empty when awake() found no bag under the sprite.
  if (auto* d = moneybagDisplay.get()) d->setActive(true);
}

void RobberNet::HideMoneyBag() {
  if (!fromOwner("HideMoneyBag")) return;
  if (auto* d = moneybagDisplay.get()) d->setActive(false);
}

// --- every frame (owner) --------------------------------------------------------------------------------------

void RobberNet::update() {
  if (!isMine()) return;
  auto* c = ctx();
  if (!c) return;
  const float dt = c->world().clock().deltaTime();
  updateCarry(dt);
  updateLockpick(dt);
  updateGrab(dt);
}

void RobberNet::updateCarry(float dt) {
  auto* gm = match();
  // Goes on only when advanceCarry reports true. With no match the game counts as not ended.
  if (!rules::advanceCarry(carryReward, dt, isCarryMoneyBag, gm && gm->gameEnded())) return;
  view()->rpc(calls::kPromoteRank, net::RpcTarget::All);
  view()->rpc(calls::kAchievementMoreKeshForMe, net::RpcTarget::AllBuffered);
}

void RobberNet::updateLockpick(float dt) {
  auto* p = player();
  auto* gm = match();
  auto* c = ctx();
  if (!p || !c) return;
  const bool ended = gm && gm->gameEnded();
  auto& k = kit_;
  if (k.hasLockpick && k.lockpickUsed && isCaught && !ended) {
    // Tested before the subtraction, so the lock opens one frame after the timer crosses zero:
    // 0.01 s left and a 0.02 s frame give -0.01, and the next frame releases the robber.
    if (k.lockpickTimer <= 0) {
      k.lockpickTimer = 0;
      // Both flags fall before the release, so the countdown cannot run again for the same
      // lockpick.
      k.hasLockpick = k.lockpickUsed = false;
      p->ForceStartMove();
      if (auto* col = collision()) col->HideReleaseBar();
      PicklockReleased(c->nickname(), k.escapeArea, gameObject().position());
      view()->rpc(calls::kSetAsUncaught, net::RpcTarget::All);
    } else {
      k.lockpickTimer -= dt;
      if (auto* col = collision()) col->CalculateReleaseBar(k.lockpickDur > 0 ? k.lockpickTimer / k.lockpickDur : 0);
    }
  } else if (k.lockpickUsed && isCaught && ended) {
    // The end of the match breaks off the picking without a release: the bar goes and movement
    // returns, but the robber stays caught.
    if (auto* col = collision()) col->HideReleaseBar();
    p->ForceStartMove();
  }
}

void RobberNet::updateGrab(float dt) {
  auto* p = player();
  if (!p) return;
  auto grab = p->controls().buttonGrab.lock();
  // The label only displays the cooldown. If the button or its text is missing, the timer still
  // runs and the grab still becomes ready.
  engine::UiNode* label = grab ? grab->findChild("CooldownText") : nullptr;
  if (kit_.grabTimer <= 0) {
    kit_.grabTimer = 0;
    kit_.canGrabPolice = true;
    if (label) label->text.clear();
  } else {
    kit_.grabTimer -= dt;
    // Whole seconds left, counting 3, 2, 1: the frame that crosses zero still reads 1, the next one clears.
    if (label) label->text = std::to_string(rules::grabCountdownLabel(kit_.grabTimer));
  }
}

// --- helpers --------------------------------------------------------------------------------------------------

void RobberNet::setBodyBox(const float size[2]) {
  // The array holds width, then height. An avatar without a box collider is left as it is.
  if (auto* box = gameObject().getComponent<engine::BoxCollider>()) box->setSize({size[0], size[1]});
}

void RobberNet::setBodyBoxEnabled(bool enabled) {
  if (auto* box = gameObject().getComponent<engine::BoxCollider>()) box->setEnabled(enabled);
}

void RobberNet::showPanel(const char* path, const char* timerName) {
  auto* c = ctx();
  if (!c) return;
  auto* node = c->world().ui().find(path);
  if (!node) return;
  node->setVisible(true);
  // The timer keeps only a weak pointer, so a panel destroyed before the 1.8 s are over is neither
  // kept alive nor touched.
  std::weak_ptr<engine::UiNode> weak = node->weak();
  invoke(timerName, kPanelSeconds, [weak] {
    if (auto n = weak.lock()) n->setVisible(false);
  });
}

// lockpickTimer is written as seconds left; lockpickDur, the full length, is not part of the
// output.
void JailKit::describe(nlohmann::json& out) const {
  out["canGrabPolice"] = canGrabPolice;
  out["grabCooldown"] = grabCooldown;
  out["grabTimer"] = grabTimer;
  out["escapeArea"] = escapeArea;
  out["hasLockpick"] = hasLockpick;
  out["lockpickUsed"] = lockpickUsed;
  out["lockpickTimer"] = lockpickTimer;
}

}  // namespace kop::avatar
