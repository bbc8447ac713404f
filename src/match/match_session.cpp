// Hooking the match rules into the scene once the controller is up, and the host leaving the room's voice
// channel as the last player in the scene.
#include <spdlog/spdlog.h>

#include "avatar/avatar_types.h"
#include "avatar/call_senders.h"
#include "avatar/item_lockpick.h"
#include "avatar/match_controls.h"
#include "avatar/money_bag.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/end_screen.h"
#include "match/game_manager.h"
#include "match/match_calls.h"
#include "match/match_operations.h"
#include "match/match_payout.h"
#include "net/client_services.h"

namespace kop::match {
namespace {

engine::UiNode* ensurePanel(engine::UiTree& ui, const char* path, const char* name, engine::UiKind kind) {
  // An existing panel is returned with its visibility untouched; only a new one starts hidden. The
  // new node goes directly under the safe area as `name`, so `path` has to point to that same
  // place for the next lookup to find it. Without a safe area the result is nullptr.
  if (auto* n = ui.find(path)) return n;
  auto* safe = ui.find(avatar::kSafeAreaPath);
  if (!safe) return nullptr;
  auto& n = safe->addChild(name, kind);
  n.setVisible(false);
  return &n;
}

}  // namespace

void GameManager::onEnable() {
  // Hooks in at most once, and only for the instance the context has registered. While there is no
  // scene view nothing happens, and a later enable tries again.
  if (rulesHooked_ || ctx_.controllers().get<GameManager>() != this) return;
  if (scene_.view()) hookInMatchRules();
}

// Requires the scene view to exist, since it is used unchecked below; onEnable tests for it first.
void GameManager::hookInMatchRules() {
  rulesHooked_ = true;
  auto* view = scene_.view();
  // Receiving end of the calls that MatchPortAdapter and MatchResume send, among others. Both ends
  // take the names from the shared call constants, so a renamed call stays matched.
  view->registerRpc(calls::kSpawnMoneybag, this, &GameManager::SpawnMoneybag);
  view->registerRpc(calls::kStopMoneybagCount, this, &GameManager::StopMoneybagCount);
  view->registerRpc(calls::kStartMoneybagCount, this, &GameManager::StartMoneybagCount);
  view->registerRpc(calls::kResetMoneybagTaken, this, &GameManager::ResetMoneybagTaken);
  view->registerRpc(calls::kCheckCaughtCount, this, &GameManager::CheckCaughtCount);
  view->registerRpc(calls::kRedirectToLobby, this, &GameManager::RedirectToLobby);
  view->registerRpc(calls::kConfirmMatchEnd, this, &GameManager::ConfirmMatchEnd);
  view->registerRpc(calls::kRequestMatchState, this, &GameManager::RequestMatchState);
  view->registerRpc(calls::kResumeMatch, this, &GameManager::ResumeMatch);

  avatar::registerMoneyBagTemplate(ctx_);
  avatar::setUpLockpickZones(ctx_);
  clock_.hookIn();

  auto& ui = ctx_.world().ui();
  ensurePanel(ui, avatar::kRobberBustedPanel, "RobberBusted", engine::UiKind::Image);
  ensurePanel(ui, avatar::kPoliceGotchaPanel, "PoliceGotcha", engine::UiKind::Image);
  if (auto* lobby = ui.find(kMatchLobbyPath)) {
    // Added only when absent, so labels that the lobby already has are kept.
    for (const char* name : {"DropPickupText", "PenaltyText"})
      if (!lobby->findChild(name)) lobby->addChild(name, engine::UiKind::Label);
  }
  gameObject().addComponent<EndScreen2>(ctx_);
  gameObject().addComponent<ProfilePayout>(ctx_);

  // An avatar without a RobberNet, or an idle robber, counts as not carrying.
  slots_.carriesMoneybag = [](const engine::GameObject& o) {
    const auto* r = o.getComponent<avatar::RobberNet>();
    return r && r->isCarryMoneyBag;
  };
  start_.onMatchStart.add(
      [this] {
        // Published at the start so that the other clients have it by the time MatchPoints::settle
        // doubles points.
        points_.publishBoost();
        clock_.spawnBag();
      },
      handle());
  slots_.onMasterRefreshInMatch.add([this] { clock_.spawnBag(); }, handle());
  // The clock only reports that it ran out; the consequence for the match is left to end_.
  clock_.onRanOut.add([this] { end_.clockRanOut(); }, handle());
  ctx_.onApplicationFocus.add([this](bool focused) { OnApplicationFocus(focused); }, handle());
  // Scripts stand in for the window's focus changes with this operation.
  ctx_.world().ops().add(
      ops::kGameManagerOnApplicationFocus,
      [this](const std::vector<std::string>& args) {
        // Only the first argument counts: `true` or `1` means focused, while no argument or any
        // other text, `True` included, means the focus was lost.
        OnApplicationFocus(!args.empty() && (args[0] == "true" || args[0] == "1"));
        return engine::Status{};
      },
      handle());
}

// The host leaving as the last player in the scene also leaves the room's voice channel.
bool GameManager::fromMasterOrRobber(const char* call) const {
  // Judges the sender of the remote call being handled: a police player passes only as the master.
  avatar::CallSender from(ctx_, scene_.view(), call);
  return from.allowedIf(from.isMaster() || from.ownsAvatarOf(E_Team::ROBBER), "is neither the master nor a robber");
}

void GameManager::leaveVoiceIfLast() {
  if (!ctx_.net().isMasterClient()) return;
  const auto avatars =
      sideAvatars(ctx_.world(), E_Team::ROBBER).size() + sideAvatars(ctx_.world(), E_Team::POLICE).size();
  auto& voice = net::voiceChat(ctx_);
  // One avatar left in both sides together means that the host is the last. This has to run while
  // that avatar is still in the scene, because a count of 0 leaves the channel alone.
  if (avatars == 1 && voice.isLoggedIn()) {
    ctx_.log().info("leaving voice channel {}", room_.code());
    voice.leaveChannel();
  }
}

}  // namespace kop::match
