// GameManager, match side: hooking the match rules into the scene, players leaving and the host changing,
// the per-frame order of the match steps, the lone-host and idle-host time-outs.
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/avatar_types.h"
#include "avatar/item_lockpick.h"
#include "avatar/match_controls.h"
#include "avatar/money_bag.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/tiled_map.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/end_screen.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "match/match_internal.h"
#include "match/match_payout.h"
#include "net/client_services.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

// Listens to the room for the match rules; lives as long as the controller.
class MatchListener final : public net::NetworkListener {
 public:
  MatchListener(client::ClientContext& ctx, GameManager& gm) : ctx_(ctx), gm_(gm) { ctx_.net().addListener(this); }
  ~MatchListener() override { ctx_.net().removeListener(this); }
  void onPlayerLeft(const net::PlayerView& /*player*/) override {
    gm_.invoke("CheckWinCondition" + std::to_string(++serial_), 1.0, [g = &gm_] { g->CheckWinCondition(); });
  }
  void onMasterClientSwitched(const net::PlayerView& /*newMaster*/) override { gm_.takeOverMatchEnd(); }

  // How long the master's copy has seen every robber caught without the match ending.
  float allCaughtSeconds = 0;

 private:
  client::ClientContext& ctx_;
  GameManager& gm_;
  int serial_ = 0;
};

engine::UiNode* ensurePanel(engine::UiTree& ui, const char* path, const char* name, engine::UiKind kind) {
  if (auto* n = ui.find(path)) return n;
  auto* safe = ui.find(avatar::kSafeAreaPath);
  if (!safe) return nullptr;
  auto& n = safe->addChild(name, kind);
  n.setVisible(false);
  return &n;
}

}  // namespace

engine::UiNode* matchNode(client::ClientContext& ctx, const std::string& relative) {
  return ctx.world().ui().find(std::string(kMatchLobbyPath) + "/" + relative);
}

std::vector<engine::UiNode*> leaveButtons(client::ClientContext& ctx) {
  std::vector<engine::UiNode*> out;
  if (auto* n = ctx.world().ui().find("CanvasRoot/SafeAreaUI/IngameSettings/ButtonLeave")) out.push_back(n);
  if (auto* n = matchNode(ctx, "LobbyButtonGroup/ButtonLeave")) out.push_back(n);
  return out;
}

void GameManager::onEnable() {
  if (matchHooks_ || ctx_.controllers().get<GameManager>() != this) return;
  auto* view = sceneView();
  if (!view) return;
  matchHooks_ = std::make_shared<MatchListener>(ctx_, *this);

  view->registerRpc("SpawnMoneybag", this, &GameManager::SpawnMoneybag);
  view->registerRpc("StopMoneybagCount", this, &GameManager::StopMoneybagCount);
  view->registerRpc("StartMoneybagCount", this, &GameManager::StartMoneybagCount);
  view->registerRpc("ResetMoneybagTaken", this, &GameManager::ResetMoneybagTaken);
  view->registerRpc("CheckCaughtCount", this, &GameManager::CheckCaughtCount);
  view->registerRpc("RedirectToLobby", this, &GameManager::RedirectToLobby);
  view->registerRpc("ConfirmMatchEnd", this, &GameManager::ConfirmMatchEnd);

  avatar::registerMoneyBagTemplate(ctx_);
  avatar::setUpLockpickZones(ctx_);
  moneyBagSpawnpoints.clear();
  if (auto* data = ctx_.world().findComponent<engine::MapData>(true))
    for (const auto& o : data->map.objects)
      if (o.type == "MoneyBagSpawn") moneyBagSpawnpoints.push_back({o.position.x, o.position.y, 0});
  holdTimer = holdMoneybagDuration;

  auto& ui = ctx_.world().ui();
  ensurePanel(ui, avatar::kRobberBustedPanel, "RobberBusted", engine::UiKind::Image);
  ensurePanel(ui, avatar::kPoliceGotchaPanel, "PoliceGotcha", engine::UiKind::Image);
  if (auto* lobby = ui.find(kMatchLobbyPath)) {
    for (const char* name : {"DropPickupText", "PenaltyText"})
      if (!lobby->findChild(name)) lobby->addChild(name, engine::UiKind::Label);
  }
  gameObject().addComponent<EndScreen2>(ctx_);
  gameObject().addComponent<ProfilePayout>(ctx_);

  carriesMoneybag = [](const engine::GameObject& o) {
    const auto* r = o.getComponent<avatar::RobberNet>();
    return r && r->isCarryMoneyBag;
  };
  onMatchStart.add(
      [this] {
        publishBoost();
        SpawnMoneybag();
      },
      handle());
  onMasterSlotRefresh.add([this] { SpawnMoneybag(); }, handle());
  onMoneybagTaken.add(
      [this](const std::string&) {
        moneyBagTaken = true;
        if (!ctx_.net().isMasterClient()) return;
        for (auto* bag : ctx_.world().findComponents<avatar::MoneyBag>())
          if (auto* v = bag->gameObject().getComponent<client::NetView>())
            v->rpc("DestroyMoneyBag", net::RpcTarget::AllBuffered);
      },
      handle());
  ctx_.world().ops().add(
      "GameManager.OnApplicationFocus",
      [this](const std::vector<std::string>& args) {
        OnApplicationFocus(!args.empty() && (args[0] == "true" || args[0] == "1"));
        return engine::Status{};
      },
      handle());
}

// Leaving between the victory and the end screen still pays the local player; the host leaving as the last
// player in the scene also leaves the room's voice channel.
void GameManager::beforeLeavingRoom() {
  if (victoryRun && !walkover && !matchSettled) SettleMatch(true);
  if (!ctx_.net().isMasterClient()) return;
  int avatars = 0;
  for (std::string_view side : {avatar::kRobberText, avatar::kPoliceText})
    avatars += static_cast<int>(sideAvatars(ctx_.world(), side).size());
  auto& voice = net::voiceChat(ctx_);
  if (avatars == 1 && voice.isLoggedIn()) {
    ctx_.log().info("leaving voice channel {}", roomCode);
    voice.leaveChannel();
  }
}

void GameManager::describeMatch(nlohmann::json& out) const {
  out["holdTimer"] = holdTimer;
  out["startMoneybag"] = startMoneybag;
  out["moneyBagTaken"] = moneyBagTaken;
  out["firstTimePickup"] = firstTimePickup;
  out["dropTimer"] = dropTimer;
  out["addPenalty"] = addPenalty;
  out["gameEnded"] = gameEnded;
  out["policeIsWinning"] = policeIsWinning;
  out["caughtCount"] = caughtCount;
  out["walkover"] = walkover;
  out["victoryRun"] = victoryRun;
  out["matchSettled"] = matchSettled;
  out["enableRedirect"] = enableRedirect;
  out["onRedirecting"] = onRedirecting;
  out["redirectTimer"] = redirectTimer;
  out["paidAmount"] = paidAmount;
  const auto* mvp = mvpGO.get();
  const auto* mvpView = mvp ? mvp->getComponent<client::NetView>() : nullptr;
  out["mvp"] = mvpView ? mvpView->ownerNickname() : std::string();
  if (const auto* screen = gameObject().getComponent<EndScreen2>()) {
    nlohmann::json s;
    screen->describe(s);
    out["endScreen"] = s;
  }
}

void GameManager::lateUpdate() {
  if (!matchHooks_) return;
  const float dt = ctx_.world().clock().deltaTime();
  updateMoneybagClock(dt);
  masterCatchUp(dt);
  updateRedirect(dt);
  updateTimeouts(dt);
}

// The count after a catch runs when the officer's call arrives, which on a lagging link can be before the
// robber's own client has told this copy of the catch. The others then end without the master, who alone
// sends the end screen and the reload. So the master counts again once its copy has seen every robber
// caught for a while without the match ending.
void GameManager::masterCatchUp(float dt) {
  auto* hooks = static_cast<MatchListener*>(matchHooks_.get());
  if (!hooks) return;
  bool allCaught = false;
  if (gameStart && !gameEnded && ctx_.net().isMasterClient()) {
    const auto robbers = sideAvatars(ctx_.world(), avatar::kRobberText);
    allCaught = !robbers.empty();
    for (auto* o : robbers)
      if (auto* r = o->getComponent<avatar::RobberNet>(); !r || !r->isCaught) allCaught = false;
  }
  hooks->allCaughtSeconds = allCaught ? hooks->allCaughtSeconds + dt : 0;
  if (hooks->allCaughtSeconds >= kMasterRecountDelay) {
    hooks->allCaughtSeconds = 0;
    CheckCaughtCount();
  }
}

// --- time-outs ------------------------------------------------------------------------------------------------

void GameManager::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus) {
    if (unfocusKickEnabled) return;
    unfocusKickEnabled = true;
    unfocusTimer = unfocusTimeout;
  } else {
    unfocusKickEnabled = false;
  }
}

void GameManager::updateTimeouts(float dt) {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  auto& text = ctx_.text();
  const auto* room = net.currentRoom();
  const bool publicRoom = room && room->isVisible;
  auto leaveLabel = [&](const std::string& label) {
    for (auto* b : leaveButtons(ctx_)) b->text = label;
  };
  if (publicRoom) {
    if (timeoutEnable) {
      timeoutTimer -= dt;
      if (timeoutTimer > 0) {
        leaveLabel(text.text("INGAMELEAVE") + "(" + std::to_string(static_cast<int>(timeoutTimer) + 1) + ")");
      } else {
        timeoutEnable = false;
        leaveLabel(text.text("INGAMELEAVE"));
        if (net.isMasterClient()) LeaveRoom();
        return;
      }
    } else {
      timeoutTimer = timeoutDuration;
      leaveLabel(text.text("INGAMELEAVE"));
    }
  }
  if (unfocusKickEnabled && net.isMasterClient()) {
    unfocusTimer -= dt;
    if (unfocusTimer <= 0) {
      unfocusKickEnabled = false;
      LeaveRoom();
      ctx_.world().prefs().setString(ui::prefs::kIdleTooLong, ui::prefs::kYes);
    }
  }
}

}  // namespace kop::match
