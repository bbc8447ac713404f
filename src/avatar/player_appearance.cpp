// PlayerControllerNet: characters, placement, the lobby handlers, end-of-match panels, holograms and effects.
#include <spdlog/spdlog.h>

#include "avatar/avatar_operations.h"
#include "avatar/match_port.h"
#include "avatar/player_animator_net.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/player_statistic_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "economy/catalogs/catalogs.h"
#include "engine/world.h"
#include "ui/audio_manager.h"
#include "ui/preference_keys.h"

namespace kop::avatar {

// --- who may send what ---------------------------------------------------------------------------------------

// A handler run by a local call sees sender 0.
bool PlayerControllerNet::sentByMaster(const char* call) const {
  const int sender = view_ ? view_->rpcSender() : 0;
  if (sender == 0 || sender == ctx_.net().masterActor()) return true;
  ctx_.log().warn("avatar: {} from actor {}, who is not the master client, ignored", call, sender);
  return false;
}

bool PlayerControllerNet::sentByOwner(const char* call) const {
  const int sender = view_ ? view_->rpcSender() : 0;
  // Without a view the sender is 0 and the first test already passes, so ownerActor is read only
  // from an existing view.
  if (sender == 0 || (view_ && sender == view_->ownerActor())) return true;
  ctx_.log().warn("avatar: {} from actor {}, who does not own this avatar, ignored", call, sender);
  return false;
}

// --- characters -----------------------------------------------------------------------------------------------

const economy::SO_AnimatorVariant* PlayerControllerNet::teamVariants() const {
  // Any team other than POLICE gets the robbers' list; specialTeamVariants makes the same choice.
  return team_ == E_Team::POLICE ? parts_.policeVariantSO : parts_.robberVariantSO;
}

const economy::SO_AnimatorVariant* PlayerControllerNet::specialTeamVariants() const {
  return team_ == E_Team::POLICE ? parts_.specialPoliceVariantSO : parts_.specialRobberVariantSO;
}

// One index covers both lists: numbers below the regular list's size pick a regular look, and for
// a special user anything from that size up means the first special look. With 4 regular entries,
// variant 2 is regular entry 2 and variant 4 is special entry 0.
const economy::animatorInfo* PlayerControllerNet::characterLook() const {
  const auto* regular = teamVariants();
  const size_t regularSize = regular ? regular->animatorLists.size() : 0;
  // The sign is tested before the cast, since -1 as a size_t would be huge and pass for a special
  // look.
  if (isSpecialUser_ && playerVariant_ >= 0 && static_cast<size_t>(playerVariant_) >= regularSize) {
    const auto* special = specialTeamVariants();
    return special ? special->animatorLists.at(0) : nullptr;
  }
  return regular ? regular->animatorLists.at(playerVariant_) : nullptr;
}

// SwitchAnimController alone would be a disguise. Writing the original name as well makes this the
// character's own look, so a later revert returns here and not to the previous character. Without
// an entry or an animator part nothing changes.
void PlayerControllerNet::switchCharacter(const economy::animatorInfo* entry) {
  auto* anim = playerAnim_.get();
  if (!entry || !anim) return;
  anim->SwitchAnimController(entry->runTimeAnimController);
  anim->originalAnimatorController = entry->runTimeAnimController;
}

void PlayerControllerNet::ChangePlayerDesign(int variantIndex) {
  if (!sentByOwner("ChangePlayerDesign")) return;
  isSpecialUser_ = false;
  const auto* list = teamVariants();
  // The index comes from another client: outside this side's list only the slots are refreshed.
  if (const auto* entry = list ? list->animatorLists.at(variantIndex) : nullptr) {
    switchCharacter(entry);
    playerVariant_ = variantIndex;
  }
  if (auto* gm = match()) gm->refreshSlots(0);
}

// The index sent is not used: the special look is entry 0 of the team's special list.
void PlayerControllerNet::ChangePlayerSpecialDesign(int /*variantIndex*/) {
  if (!sentByOwner("ChangePlayerSpecialDesign")) return;
  isSpecialUser_ = true;
  const auto* regular = teamVariants();
  const auto* special = specialTeamVariants();
  if (special) switchCharacter(special->animatorLists.at(0));
  // Stores the first index past the regular list, which characterLook reads as the special look
  // for a special user: 4 when there are 4 regular entries.
  playerVariant_ = regular ? static_cast<int>(regular->animatorLists.size()) : 0;
  if (auto* gm = match()) gm->refreshSlots(0);
}

// --- placement ------------------------------------------------------------------------------------------------

void PlayerControllerNet::SetPlayerPosition(Vec3 newPos) {
  // Ownership is tested first, so copies on other clients return quietly instead of logging a
  // warning about the sender.
  if (!isMine() || !sentByMaster("SetPlayerPosition")) return;
  gameObject().setPosition(newPos);
  // Placement also resets the avatar's state: player collisions are no longer ignored, a caught
  // robber is free, the dash is ready again and the statistics start afresh. Parts the avatar
  // lacks are skipped.
  if (auto* c = collision_.get()) c->IgnorePlayerCollision(false);
  if (auto* r = robber_.get()) r->isCaught = false;
  motion_.dashTimer = 0;
  if (auto dash = controls_.buttonDash.lock()) {
    dash->fillAmount = 0;
    dash->setInteractable(true);
  }
  if (auto* s = statistic_.get()) s->InitializeStatistic();
}

// --- lobby handlers -------------------------------------------------------------------------------------------

void PlayerControllerNet::leaveRoom() {
  // The match handles leaving when there is one; otherwise the network is told directly.
  if (auto* gm = match())
    gm->leaveRoom();
  else
    ctx_.net().leaveRoom();
}

void PlayerControllerNet::ChangeSideRole(const std::string& changeTo) {
  if (!isMine() || !sentByOwner("ChangeSideRole")) return;
  auto& net = ctx_.net();
  auto* gm = match();
  const auto* room = net.currentRoom();
  // Changing sides needs a free place. With 3 of 4 players the avatar is destroyed and the new
  // side taken; with 4 of 4 nothing is destroyed and only the slot menus close.
  if (room && room->playerCount != room->maxPlayers) {
    // This avatar goes too; it lives on until the end of the frame.
    ctx_.destroyPlayerObjects(net.localActor());
    // Anything but the police's own name is the robbers' side, as the lobby has always sent it.
    if (gm) gm->takeSide(parseTeam(changeTo).value_or(E_Team::ROBBER));
  }
  if (gm) gm->closeSlotMenus();
}

void PlayerControllerNet::HostKickPlayer() {
  if (!isMine() || !sentByMaster("HostKickPlayer")) return;
  leaveRoom();
  // This stored mark is what sets a kick apart from RemoveAdditionalPlayer, which only leaves the
  // room.
  ctx_.world().prefs().setString(ui::prefs::kIsBanned, ui::prefs::kYes);
}

void PlayerControllerNet::RemoveAdditionalPlayer() {
  if (!isMine() || !sentByMaster("RemoveAdditionalPlayer")) return;
  leaveRoom();
}

void PlayerControllerNet::AskToRestart() {
  if (!isMine()) return;
  auto& net = ctx_.net();
  // Both role properties are overwritten with empty strings on every client that runs this for its
  // own avatar. The master client stops there, while the others also ask it for the restart.
  net.setLocalPlayerProperties({{"Role", std::string()}, {"DoneSelectRole", std::string()}});
  if (!net.isMasterClient())
    if (auto* gm = match()) gm->requestRestartFromMaster();
}

// --- end-of-match panels --------------------------------------------------------------------------------------

void PlayerControllerNet::DisplayWinScreen(E_Team team) {
  if (!isMine()) return;
  // The team picks which side's panel is shown, while the sound depends only on winning or losing.
  startTask(ScreenPanelTask(team == E_Team::POLICE ? kPoliceWinPanel : kRobberWinPanel, ui::Sounds::kYouWon));
}

void PlayerControllerNet::DisplayLoseScreen(E_Team team) {
  if (!isMine()) return;
  startTask(ScreenPanelTask(team == E_Team::POLICE ? kPoliceLosePanel : kRobberLosePanel, ui::Sounds::kYouLose));
}

// The panel name is taken by value because the coroutine goes on after its caller has returned,
// when a reference to the caller's string could dangle.
engine::Task PlayerControllerNet::ScreenPanelTask(std::string panel, ui::SoundName sound) {
  // Held weakly across the wait, so the task does not keep the node alive if the screen goes away
  // meanwhile. It stays empty when no panel was found; the sound and the wait still follow.
  std::weak_ptr<engine::UiNode> shown;
  if (!panel.empty()) {
    if (auto* node = ctx_.world().ui().find(std::string(kSafeAreaPath) + "/" + panel)) {
      node->setVisible(true);
      shown = node->weak();
    } else {
      ctx_.log().warn("avatar: panel {} not found", panel);
    }
  }
  playSound(sound);
  co_await engine::wait(kScreenPanelSeconds);
  setVisible(shown, false);
}

// --- holograms, interact button, grab -------------------------------------------------------------------------

void PlayerControllerNet::ShowHologram(E_Team team) {
  if (!isMine()) return;
  auto* gm = match();
  if (!gm) return;
  if (auto* h = gm->hologram(team)) h->setActive(true);
  playSound(ui::Sounds::kHologramOpen);
}

void PlayerControllerNet::HideHologram(E_Team team) {
  if (!isMine()) return;
  auto* gm = match();
  if (!gm) return;
  auto* h = gm->hologram(team);
  if (h && h->activeSelf()) h->setActive(false);
}

void PlayerControllerNet::ShowInteractButton() {
  // A falling avatar does not get the button. HideInteractButton has no such test, so a button
  // already showing can still be hidden during a fall.
  if (!isMine() || motion_.isFalling) return;
  setVisible(controls_.buttonInteract, true);
}

void PlayerControllerNet::HideInteractButton() {
  if (!isMine()) return;
  setVisible(controls_.buttonInteract, false);
}

// The blackboard chat screen registers this operation when it exists in the scene.
void PlayerControllerNet::OpenBlackboardChat() {
  if (!isMine()) return;
  auto& operations = ctx_.world().ops();
  // A scene without the chat screen is a normal case and returns silently; only an operation that
  // exists and fails is logged.
  if (!operations.has(ops::kBlackboardChatOpen)) return;
  if (auto st = operations.invoke(ops::kBlackboardChatOpen); !st) ctx_.log().warn("blackboard chat: {}", st.message);
}

// The actions bound to the grab button by the jail rules run from the button itself; this starts the cooldown.
void PlayerControllerNet::GrabExecute() {
  if (!isMine()) return;
  // The bound actions run before the cooldown starts and the button locks, and grabUsed comes
  // last, once both are done. The cooldown applies only to an avatar with a robber part, but the
  // button locks for either side.
  if (auto* c = collision_.get()) c->RunGrabActions();
  if (auto* r = robber_.get()) r->startGrabCooldown();
  if (auto grab = controls_.buttonGrab.lock()) grab->setInteractable(false);
  if (auto* c = collision_.get()) c->grabUsed();
}

// --- effects --------------------------------------------------------------------------------------------------

void PlayerControllerNet::SpawnSmoke() {
  const std::string name = ctx_.resources().particlesName("PuffSmoke");
  // No effect is spawned when the resources give no name for it or the client is outside a room.
  // Otherwise it appears one unit above the avatar's position.
  if (name.empty() || !ctx_.net().inRoom()) return;
  ctx_.instantiate(name, gameObject().position() + Vec3{0, 1, 0});
}

}  // namespace kop::avatar
