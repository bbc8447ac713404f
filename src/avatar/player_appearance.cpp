// PlayerControllerNet: characters, placement, the lobby handlers, end-of-match panels, holograms and effects.
#include <spdlog/spdlog.h>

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
  if (sender == 0 || (view_ && sender == view_->ownerActor())) return true;
  ctx_.log().warn("avatar: {} from actor {}, who does not own this avatar, ignored", call, sender);
  return false;
}

// --- characters -----------------------------------------------------------------------------------------------

const economy::SO_AnimatorVariant* PlayerControllerNet::teamVariants() const {
  return playerTeam == E_Team::POLICE ? policeVariantSO : robberVariantSO;
}

const economy::SO_AnimatorVariant* PlayerControllerNet::specialTeamVariants() const {
  return playerTeam == E_Team::POLICE ? specialPoliceVariantSO : specialRobberVariantSO;
}

const economy::animatorInfo* PlayerControllerNet::characterLook() const {
  const auto* regular = teamVariants();
  const size_t regularSize = regular ? regular->animatorLists.size() : 0;
  if (isSpecialUser && playerVariant >= 0 && static_cast<size_t>(playerVariant) >= regularSize) {
    const auto* special = specialTeamVariants();
    return special ? special->animatorLists.at(0) : nullptr;
  }
  return regular ? regular->animatorLists.at(playerVariant) : nullptr;
}

void PlayerControllerNet::switchCharacter(const economy::animatorInfo* entry) {
  auto* anim = playerAnim_.get();
  if (!entry || !anim) return;
  anim->SwitchAnimController(entry->runTimeAnimController);
  anim->originalAnimatorController = entry->runTimeAnimController;
}

void PlayerControllerNet::ChangePlayerDesign(int variantIndex) {
  if (!sentByOwner("ChangePlayerDesign")) return;
  isSpecialUser = false;
  const auto* list = teamVariants();
  // The index comes from another client: outside this side's list only the slots are refreshed.
  if (const auto* entry = list ? list->animatorLists.at(variantIndex) : nullptr) {
    switchCharacter(entry);
    playerVariant = variantIndex;
  }
  if (auto* gm = match()) gm->refreshSlots(0);
}

void PlayerControllerNet::ChangePlayerSpecialDesign(int /*variantIndex*/) {
  if (!sentByOwner("ChangePlayerSpecialDesign")) return;
  isSpecialUser = true;
  const auto* regular = teamVariants();
  const auto* special = specialTeamVariants();
  if (special) switchCharacter(special->animatorLists.at(0));
  playerVariant = regular ? static_cast<int>(regular->animatorLists.size()) : 0;
  if (auto* gm = match()) gm->refreshSlots(0);
}

// --- placement ------------------------------------------------------------------------------------------------

void PlayerControllerNet::SetPlayerPosition(Vec3 newPos) {
  if (!isMine() || !sentByMaster("SetPlayerPosition")) return;
  gameObject().setPosition(newPos);
  if (auto* c = collision_.get()) c->IgnorePlayerCollision(false);
  if (auto* r = robber_.get()) r->isCaught = false;
  dashTimer = 0;
  if (auto dash = controls_.buttonDash.lock()) {
    dash->fillAmount = 0;
    dash->setInteractable(true);
  }
  if (auto* s = statistic_.get()) s->InitializeStatistic();
}

// --- lobby handlers -------------------------------------------------------------------------------------------

void PlayerControllerNet::leaveRoom() {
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
  if (room && room->playerCount != room->maxPlayers) {
    // This avatar goes too; it lives on until the end of the frame.
    ctx_.destroyPlayerObjects(net.localActor());
    if (petGO.get())
      if (auto toggle = controls_.togglePet.lock()) toggle->setIsOn(false);
    if (gm) {
      gm->takeSide(changeTo == kPoliceText ? E_Team::POLICE : E_Team::ROBBER);
    }
  }
  if (gm) gm->closeSlotMenus();
}

void PlayerControllerNet::HostKickPlayer() {
  if (!isMine() || !sentByMaster("HostKickPlayer")) return;
  leaveRoom();
  ctx_.world().prefs().setString(ui::prefs::kIsBanned, ui::prefs::kYes);
}

void PlayerControllerNet::RemoveAdditionalPlayer() {
  if (!isMine() || !sentByMaster("RemoveAdditionalPlayer")) return;
  leaveRoom();
}

void PlayerControllerNet::AskToRestart() {
  if (!isMine()) return;
  auto& net = ctx_.net();
  net.setLocalPlayerProperties({{"Role", std::string()}, {"DoneSelectRole", std::string()}});
  if (!net.isMasterClient())
    if (auto* gm = match()) gm->requestRestartFromMaster();
}

// --- end-of-match panels --------------------------------------------------------------------------------------

void PlayerControllerNet::DisplayWinScreen(const std::string& team) {
  if (!isMine()) return;
  const char* panel = team == kRobberText ? kRobberWinPanel : team == kPoliceText ? kPoliceWinPanel : "";
  startTask(ScreenPanelTask(panel, "PS_UI_YouWon"));
}

void PlayerControllerNet::DisplayLoseScreen(const std::string& team) {
  if (!isMine()) return;
  const char* panel = team == kRobberText ? kRobberLosePanel : team == kPoliceText ? kPoliceLosePanel : "";
  startTask(ScreenPanelTask(panel, "PS_UI_YouLose"));
}

engine::Task PlayerControllerNet::ScreenPanelTask(std::string panel, std::string sound) {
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

void PlayerControllerNet::ShowHologram(const std::string& team) {
  if (!isMine()) return;
  auto* gm = match();
  if (!gm) return;
  if (auto* h = gm->hologram(team == kRobberText ? E_Team::ROBBER : E_Team::POLICE)) h->setActive(true);
  playSound("PS_UI_HologramOpen");
}

void PlayerControllerNet::HideHologram(const std::string& team) {
  if (!isMine()) return;
  auto* gm = match();
  if (!gm) return;
  auto* h = gm->hologram(team == kRobberText ? E_Team::ROBBER : E_Team::POLICE);
  if (h && h->activeSelf()) h->setActive(false);
}

void PlayerControllerNet::ShowInteractButton() {
  if (!isMine() || isFalling) return;
  setVisible(controls_.buttonInteract, true);
}

void PlayerControllerNet::HideInteractButton() {
  if (!isMine()) return;
  setVisible(controls_.buttonInteract, false);
}

// The blackboard chat screen registers this operation when it exists in the scene.
void PlayerControllerNet::OpenBlackboardChat() {
  if (!isMine()) return;
  auto& ops = ctx_.world().ops();
  if (!ops.has("BlackboardChat.Open")) return;
  if (auto st = ops.invoke("BlackboardChat.Open"); !st) ctx_.log().warn("blackboard chat: {}", st.message);
}

// The actions bound to the grab button by the jail rules run from the button itself; this starts the cooldown.
void PlayerControllerNet::GrabExecute() {
  if (!isMine()) return;
  if (auto* c = collision_.get()) c->RunGrabActions();
  canGrabPolice = false;
  grabTimer = grabCooldown;
  if (auto grab = controls_.buttonGrab.lock()) grab->setInteractable(false);
  if (auto* c = collision_.get()) c->listenerAdded = false;
}

// --- effects --------------------------------------------------------------------------------------------------

void PlayerControllerNet::SpawnSmoke() {
  const std::string name = ctx_.resources().particlesName("PuffSmoke");
  if (name.empty() || !ctx_.net().inRoom()) return;
  ctx_.instantiate(name, gameObject().position() + Vec3{0, 1, 0});
}

}  // namespace kop::avatar
