// PlayerCollisionNet: the catch, the rescue and its countdown, the invulnerability after a release, the grab
// binding of a jailed robber, and the collision switches.
#include "avatar/player_collision_net.h"
#include "avatar/avatar_calls.h"
#include "avatar/avatar_disguise.h"
#include "avatar/avatar_side.h"
#include "avatar/call_senders.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/match_port.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/robber_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/collider.h"
#include "engine/sprite_renderer.h"
#include "engine/task.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

namespace kop::avatar {
namespace {

// Turns trigger contacts between avatars into catches, rescues and grabs, and runs the rescue
// countdown and the invulnerability shield. Contacts enter through onTriggerEnter, which counts
// colliders per other object under the packed handle; the first contact leads to tryCatch for an
// officer, or to tryRescue and then grabTouch for a robber. Those check factsOf and the match
// phase against the rules before remote calls carry the result to other clients. EnterEscapeMode
// arms the countdown, update runs it down, and on the prisoner's own client completeRescue sends
// the release. onTriggerExit undoes a rescue or a grab binding once the last collider has parted.
std::uint64_t key(engine::ObjectHandle h) { return (std::uint64_t{h.index} << 32) | h.generation; }

client::NetView* viewOf(const engine::GameObject& o) { return o.getComponent<client::NetView>(); }

}  // namespace

// Gathers facts from whichever components the avatar has; a missing one leaves the defaults of
// AvatarFacts in place. An avatar without a side is treated as a robber, so callers that must tell
// the two cases apart, as onTriggerEnter does, ask sideOf first.
rules::AvatarFacts factsOf(const engine::GameObject& o) {
  rules::AvatarFacts f;
  f.side = sideOf(o).value_or(E_Team::ROBBER);
  if (const auto* p = o.getComponent<PlayerControllerNet>()) f.falling = p->seenFalling();
  if (const auto* r = o.getComponent<RobberNet>()) {
    f.caught = r->isCaught;
    f.inPrison = r->inPrison;
    f.pickingLock = r->pickingLock();
  }
  if (const auto* c = o.getComponent<PlayerCollisionNet>()) f.invulnerable = c->invulnerable();
  return f;
}

void PlayerCollisionNet::describe(nlohmann::json& out) const {
  out["onEscapeState"] = onEscapeState;
  out["escapePosition"] = {escapePosition.x, escapePosition.y, escapePosition.z};
  out["releaseCooldown"] = releaseCooldown;
  out["releaseTimer"] = releaseTimer;
  // isInvulnerable is the release shield alone, while the touch rules see invulnerable(), which is
  // also true for caughtImmune. Compare both keys when a catch was refused.
  out["isInvulnerable"] = isInvulnerable;
  out["caughtImmune"] = caughtImmune_;
  out["doneNotifyEnd"] = doneNotifyEnd;
  out["saverName"] = saverName;
  out["weAreSaving"] = weAreSaving;
  out["policeOnSight"] = policeOnSight;
  out["listenerAdded"] = listenerAdded;
}

// These four calls arrive on the avatar they concern: the escape calls on the prisoner's view, not
// the rescuer's. Without a NetView nothing is registered.
void PlayerCollisionNet::awake() {
  if (auto* v = viewOf(gameObject())) {
    v->registerRpc(calls::kEnterEscapeMode, this, &PlayerCollisionNet::EnterEscapeMode);
    v->registerRpc(calls::kExitEscapeMode, this, &PlayerCollisionNet::ExitEscapeMode);
    v->registerRpc(calls::kInvulnerableEffect, this, &PlayerCollisionNet::InvulnerableEffect);
    v->registerRpc(calls::kHideReleaseBar, this, &PlayerCollisionNet::HideReleaseBar);
  }
}

bool PlayerCollisionNet::isMine() const {
  auto* view = viewOf(gameObject());
  return view && view->isMine();
}

PlayerControllerNet* PlayerCollisionNet::player() const { return gameObject().getComponent<PlayerControllerNet>(); }

MatchPort* PlayerCollisionNet::match() const { return matchPort(ctx_); }

rules::MatchPhase PlayerCollisionNet::phase() const {
  auto* gm = match();
  // With no match at hand the rules get a default MatchPhase instead of a null to deal with.
  return gm ? rules::MatchPhase{gm->gameStarted(), gm->gameEnded()} : rules::MatchPhase{};
}

void PlayerCollisionNet::IgnorePlayerCollision(bool ignore) {
  // InvulnerableTask also runs on copies of other players' avatars, and the switch covers the
  // whole layer pair. Without this test, somebody else's shield would turn off this client's own
  // contacts.
  if (!isMine()) return;
  ctx_.world().physics().setIgnoreLayerCollision(layerOf(E_Team::ROBBER), layerOf(E_Team::POLICE), ignore);
}

void PlayerCollisionNet::IgnoreRobberCollision(bool ignore) {
  if (!isMine()) return;
  ctx_.world().physics().setIgnoreLayerCollision(layerOf(E_Team::ROBBER), layerOf(E_Team::ROBBER), ignore);
}

// --- touches --------------------------------------------------------------------------------------------------

void PlayerCollisionNet::onTriggerEnter(engine::Collider& otherCollider) {
  auto& other = otherCollider.gameObject();
  if (&other == &gameObject()) return;
  const bool avatar = sideOf(other).has_value();
  if (!avatar) return;
  // The old count decides: the first collider reads 0, stores 1 and goes on; a second reads 1,
  // stores 2 and stops here. Two exits then bring 2 to 1 and 1 to 0, and the last one counts as
  // parting. The key holds the handle's generation as well as its index, so a reused index starts
  // a new count.
  if (touching_[key(other.handle())]++ > 0) return;  // already touching through another collider
  if (isOnSide(gameObject(), E_Team::POLICE)) tryCatch(other);
  if (isOnSide(gameObject(), E_Team::ROBBER)) {
    // tryRescue goes first because it may set weAreSaving, which grabTouch passes to mayGrab in
    // the same contact.
    tryRescue(other);
    grabTouch(other);
  }
}

void PlayerCollisionNet::onTriggerStay(engine::Collider& otherCollider) {
  auto& other = otherCollider.gameObject();
  // The grab is looked at again during the contact because its cooldown can end, or its binding be
  // dropped, while the two still touch. Catches and rescues are tried on entry alone, and the
  // touch count is left as it is.
  if (&other != &gameObject() && isOnSide(gameObject(), E_Team::ROBBER)) grabTouch(other);
}

void PlayerCollisionNet::onTriggerExit(engine::Collider& otherCollider) {
  auto& other = otherCollider.gameObject();
  auto it = touching_.find(key(other.handle()));
  // Objects without a side were not counted on entry, so their exits end here.
  if (it == touching_.end()) return;
  if (--it->second > 0) return;
  touching_.erase(it);
  if (!isOnSide(gameObject(), E_Team::ROBBER)) return;

  // The rescuer stepped away from the prisoner: the rescue is cancelled.
  if (isOnSide(other, E_Team::ROBBER) && overlappedPrisoner.get() == &other) {
    // The remote call goes out from the rescuer's own client, and just while it has a rescue
    // running. Clearing overlappedPrisoner below happens on other clients too, since tryRescue
    // sets it there as well.
    if (isMine() && weAreSaving) {
      weAreSaving = false;
      if (auto* pv = viewOf(other)) pv->rpc(calls::kExitEscapeMode, net::RpcTarget::All);
    }
    overlappedPrisoner = {};
  }
  // One officer leaving drops the bindings of the others too. An officer still in contact is bound
  // again by the next onTriggerStay, if the rules still allow the grab.
  if (isOnSide(other, E_Team::POLICE)) grabLeave();
}

// --- catch (police side) --------------------------------------------------------------------------------------

void PlayerCollisionNet::tryCatch(engine::GameObject& other) {
  auto* officer = player();
  auto* robber = other.getComponent<RobberNet>();
  auto* robberView = viewOf(other);
  // The officer's client alone decides a catch, so two clients that see the same contact do not
  // both report it. isMine() is true only with a view, which is why the officer's view is used
  // below without a null test.
  if (!isMine() || !officer || !robber || !robberView) return;
  if (!rules::mayCatch(factsOf(gameObject()), factsOf(other), phase())) return;

  robberView->rpcTo(calls::kCaughtRobber, robberView->ownerActor());
  // Marks this client's copy at once, without waiting for the robber's owner to answer. From here
  // factsOf reports the robber as caught to any further touch.
  robber->isCaught = true;
  robber->setBodyBoxEnabled(false);
  officer->PauseMovement(kCatchPause);
  if (auto* d = gameObject().getComponent<AvatarDisguise>()) d->onCatchAsOfficer();

  auto* view = viewOf(gameObject());
  auto* gm = match();
  if (gm) {
    gm->robberCaught(ctx_.nickname(), robberView->ownerNickname());
    gm->checkCaughtCountAfter(kCheckCaughtDelay);
  }
  // The promotion goes to the officer's view but depends on the robber's rank: catching a robber
  // of rank 0 promotes nobody, rank 1 or more does.
  if (auto* rank = other.getComponent<PlayerRankNet>(); rank && rank->rankLevel > 0)
    view->rpc(calls::kPromoteRank, net::RpcTarget::All);
  if (auto* panel = ctx_.world().ui().find(kPoliceGotchaPanel)) {
    panel->setVisible(true);
    // The hide runs kPanelSeconds later, when the panel may be gone. The weak pointer then locks
    // to null and nothing happens, where a raw pointer would dangle.
    std::weak_ptr<engine::UiNode> weak = panel->weak();
    invoke("HidePoliceGotcha", kPanelSeconds, [weak] {
      if (auto n = weak.lock()) n->setVisible(false);
    });
  }
  view->rpc(calls::kAchievementCaughtRobber, net::RpcTarget::All, 1);
}

// --- rescue ---------------------------------------------------------------------------------------------------

void PlayerCollisionNet::tryRescue(engine::GameObject& other) {
  // A robber holds one prisoner at a time. The test is for a living object, so a handle to a
  // prisoner whose avatar has been destroyed does not block the next rescue.
  if (overlappedPrisoner.alive() || !gameObject().getComponent<RobberNet>() || !other.getComponent<RobberNet>()) return;
  if (!rules::mayStartRescue(factsOf(gameObject()), factsOf(other), phase())) return;
  // Set before the ownership test, so copies of the rescuer on other clients remember the prisoner
  // too; the calls below come from the owner alone.
  overlappedPrisoner = other.handle();
  if (!isMine()) return;
  weAreSaving = true;
  auto* own = viewOf(gameObject());
  // The call travels on the prisoner's view, so EnterEscapeMode runs on the prisoner's avatar. The
  // position sent is the rescuer's, and it comes back in kRobberReleased when the rescue
  // completes.
  if (auto* pv = viewOf(other))
    pv->rpc(calls::kEnterEscapeMode, net::RpcTarget::AllViaServer, gameObject().position(), ctx_.nickname(),
            own ? own->viewId() : 0);
}

void PlayerCollisionNet::EnterEscapeMode(Vec3 pos, const std::string& saviourName, int saviourID) {
  // A rescue is started by the rescuer's own client, about its own robber avatar.
  if (const int sender = viewOf(gameObject()) ? viewOf(gameObject())->rpcSender() : 0; sender != 0) {
    // The view id is an argument the sender chose, so it has to lead to a robber avatar which that
    // same sender owns. A sender of 0 skips this block.
    auto* sv = ctx_.view(saviourID);
    if (!sv || sv->isSceneView() || sv->ownerActor() != sender || !isOnSide(sv->gameObject(), E_Team::ROBBER)) {
      ctx_.log().warn("rescue: EnterEscapeMode from actor {} for avatar {} it does not own, ignored", sender,
                      saviourID);
      return;
    }
  }
  // A second rescuer arriving during a countdown changes nothing: the timer is not restarted and
  // the first rescuer keeps the credit.
  if (onEscapeState) return;
  // Only the prisoner's own client knows it is picking its lock; it calls the rescue off for everyone.
  if (auto* r = gameObject().getComponent<RobberNet>(); r && isMine() && r->pickingLock()) {
    // Other clients may already have started their countdown from the same call, so the refusal
    // goes to everyone instead of just returning here.
    if (auto* v = viewOf(gameObject())) v->rpc(calls::kExitEscapeMode, net::RpcTarget::All);
    return;
  }
  onEscapeState = true;
  // Counts down from the full cooldown. ExitEscapeMode leaves the timer and the rescuer's name and
  // handle alone, so a new rescue relies on their being set again here.
  releaseTimer = releaseCooldown;
  ShowReleaseBar();
  escapePosition = pos;
  saverName = saviourName;
  auto* saviour = ctx_.view(saviourID);
  ourSaviourGO = saviour && !saviour->isSceneView() ? saviour->gameObject().handle() : engine::ObjectHandle{};
}

void PlayerCollisionNet::ExitEscapeMode() {
  // The prisoner's client ends its rescue, or the rescuer's when it walks away.
  if (CallSender from(ctx_, viewOf(gameObject()), "ExitEscapeMode");
      !from.allowedIf(from.isOwner() || from.ownsAvatarOf(E_Team::ROBBER), "neither owns it nor is a robber"))
    return;
  onEscapeState = false;
  HideReleaseBar();
}

void PlayerCollisionNet::completeRescue() {
  auto* view = viewOf(gameObject());
  if (!view) return;
  const std::string own = ctx_.nickname();
  // Uses saverName and escapePosition as EnterEscapeMode stored them, so it has to come before
  // saverName is cleared below.
  view->rpc(calls::kRobberReleased, net::RpcTarget::AllViaServer, own, saverName, escapePosition);
  view->rpc(calls::kSetAsUncaught, net::RpcTarget::All);
  if (auto* gm = match()) gm->robberRescued(own, saverName);
  // The rescuer's avatar may have gone during the countdown. The prisoner is still released and
  // the match still told the name; the promotion and the released count are skipped.
  if (auto* saviour = ourSaviourGO.get()) {
    if (auto* sv = viewOf(*saviour)) {
      sv->rpc(calls::kPromoteRank, net::RpcTarget::All);
      sv->rpc(calls::kAddReleasedCount, net::RpcTarget::AllViaServer, 1);
    }
    if (auto* sc = saviour->getComponent<PlayerCollisionNet>()) {
      sc->overlappedPrisoner = {};
      sc->weAreSaving = false;
    }
    ourSaviourGO = {};
    saverName.clear();
  }
  // Clears onEscapeState and hides the bar on the receiving clients. The timer rests at 0 by now,
  // so a set onEscapeState on a caught robber would let update complete the rescue again.
  view->rpc(calls::kExitEscapeMode, net::RpcTarget::All);
}

void PlayerCollisionNet::update() {
  const float dt = ctx_.world().clock().deltaTime();
  auto* robber = gameObject().getComponent<RobberNet>();
  // Clients count down their own copies so that each can move the bar, but the owner's alone
  // completes the rescue. A robber that stops being caught halfway stops counting.
  if (onEscapeState && robber && robber->isCaught) {
    if (releaseTimer > 0) {
      releaseTimer -= dt;
      // The bar shows the share of time left: with a cooldown of 3 s, after 0.75 s it is 2.25 / 3
      // = 0.75. A last step below zero is shown as 0, and a cooldown of 0 avoids the division.
      CalculateReleaseBar(releaseCooldown > 0 ? std::max(0.f, releaseTimer / releaseCooldown) : 0.f);
    }
    if (releaseTimer <= 0) {
      releaseTimer = 0;
      if (isMine() && rules::rescueCompletes(releaseTimer, phase()))
        completeRescue();  // nothing is rescued once the match has ended
    }
  }
  auto* gm = match();
  if (gm && gm->gameEnded() && isMine() && !doneNotifyEnd) {
    // Set before sending and not reset in this class, so the end of the match hides the bar with
    // one call instead of one per frame.
    doneNotifyEnd = true;
    if (auto* v = viewOf(gameObject())) v->rpc(calls::kHideReleaseBar, net::RpcTarget::All);
  }
}

// --- release bar ----------------------------------------------------------------------------------------------

void PlayerCollisionNet::ShowReleaseBar() {
  if (auto* bar = releaseBarCanvas.get()) bar->setActive(true);
}

void PlayerCollisionNet::HideReleaseBar() {
  if (auto* bar = releaseBarCanvas.get()) bar->setActive(false);
}

void PlayerCollisionNet::CalculateReleaseBar(float amount) {
  auto* bar = releaseBarCanvas.get();
  if (!bar) return;
  // Setting progress also shows the bar, so a caller need not call ShowReleaseBar first. The fill
  // has to be the canvas's first child.
  bar->setActive(true);
  if (auto* fill = bar->child(0))
    if (auto* b = fill->getComponent<WorldBar>()) b->fillAmount = amount;
}

// --- invulnerability ------------------------------------------------------------------------------------------

void PlayerCollisionNet::InvulnerableEffect(float duration) {
  // Only the avatar's own client grants it (after its release).
  if (auto* v = viewOf(gameObject()); v && v->rpcSender() != 0 && v->rpcSender() != v->ownerActor()) {
    ctx_.log().warn("avatar: InvulnerableEffect from actor {}, who does not own this avatar, ignored", v->rpcSender());
    return;
  }
  startTask(InvulnerableTask(rules::invulnerabilitySeconds(duration)));
}

engine::Task PlayerCollisionNet::InvulnerableTask(float duration) {
  // Numbers the effects so that the newest one decides the end. If run 1 lasts 3 s and run 2
  // starts after 2 s, run 1 wakes, finds the counter at 2 and leaves the shield up; run 2 takes it
  // down later.
  const int run = ++invulnerableRuns_;
  auto* spriteObj = gameObject().child(0);
  auto* sprite = spriteObj ? spriteObj->getComponent<engine::SpriteRenderer>() : nullptr;
  isInvulnerable = true;
  if (sprite) sprite->setAlpha(0.5f);
  IgnorePlayerCollision(true);
  co_await engine::wait(duration);
  if (run != invulnerableRuns_) co_return;  // a later effect holds the state now
  isInvulnerable = false;
  if (caughtImmune_) co_return;  // caught immunity still holds: its own end restores the rest
  IgnorePlayerCollision(false);
  if (auto* s = spriteObj ? spriteObj->getComponent<engine::SpriteRenderer>() : nullptr) s->setAlpha(1.f);
}

void PlayerCollisionNet::setCaughtImmune(bool immune) {
  caughtImmune_ = immune;
  // The release shield, while it runs, keeps the contacts off itself.
  if (immune || !isInvulnerable) IgnorePlayerCollision(immune);
}

// --- grab (a jailed robber trips an officer) ------------------------------------------------------------------

void PlayerCollisionNet::grabTouch(engine::GameObject& other) {
  auto* self = player();
  auto* robber = gameObject().getComponent<RobberNet>();
  if (!isMine() || !self || !robber || !other.getComponent<PlayerControllerNet>()) return;
  if (!rules::mayGrab(factsOf(gameObject()), factsOf(other), phase(), weAreSaving)) return;
  auto button = self->controls().buttonGrab.lock();
  if (!button) return;
  if (robber->grabReady()) {
    if (!listenerAdded) {
      // The press runs GrabExecute (through the button's press state, or this listener where the button has
      // none), which trips every officer bound since the last officer left.
      if (grabTargets_.empty()) button->onClick.add([this] { pressGrab(); }, handle());
      // The button gets one listener however many officers are bound. After officer A is bound and
      // grabUsed() clears listenerAdded, a touch by B makes the list A, B without a second
      // listener.
      grabTargets_.push_back(other.handle());
      listenerAdded = true;
    }
    button->setInteractable(true);
    button->setAlpha(1.f);
    policeOnSight = true;
  } else {
    // During the cooldown the button is greyed out, but listener and targets stay bound, so the
    // ready branch has just to enable it again.
    button->setInteractable(false);
    button->setAlpha(0.5f);
    policeOnSight = false;
  }
}

void PlayerCollisionNet::grabLeave() {
  auto* robber = gameObject().getComponent<RobberNet>();
  auto* self = player();
  if (!isMine() || !robber || !robber->inPrison || !self) return;
  if (auto button = self->controls().buttonGrab.lock()) {
    // Matches the handle given to onClick.add in grabTouch, so listeners of other owners stay on
    // the button.
    button->onClick.removeOwner(handle());
    button->setInteractable(false);
    button->setAlpha(0.5f);
  }
  // Has to go together with the listener: grabTouch takes an empty list as the sign that the
  // button has no listener yet.
  grabTargets_.clear();
  listenerAdded = false;
  policeOnSight = false;
}

void PlayerCollisionNet::pressGrab() {
  auto* self = player();
  if (!self) return;
  auto button = self->controls().buttonGrab.lock();
  if (button && button->interactable()) self->GrabExecute();  // an earlier listener may have run it already
}

void PlayerCollisionNet::RunGrabActions() {
  if (!isMine()) return;
  for (auto target : grabTargets_)
    if (auto* o = target.get())
      if (auto* v = viewOf(*o)) v->rpc(calls::kPlayerFall, net::RpcTarget::All, kGrabFallSeconds);
}

}  // namespace kop::avatar
