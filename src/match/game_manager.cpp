/*
 * Runs one map scene's match by holding the lobby and match parts, handing them shared scene and
 * phase objects, and passing events between them. Awake claims the single-instance place, finds
 * the map points, registers remote calls and operations, wires the parts and then enters the
 * lobby. From then on update drives the lobby side while in a room, and lateUpdate drives the
 * match rules once they are hooked in. Leaving and losing the connection both settle the points
 * first and finish in backToMenu, which loads the menu scene.
 */
#include "match/game_manager.h"
#include "match/match_calls.h"
#include "match/match_operations.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "client/scene_director.h"
#include "engine/world.h"
#include "match/button_status.h"
#include "match/end_screen.h"
#include "match/match_port_adapter.h"
#include "net/connection_manager.h"

namespace kop::match {
namespace {

// The braces build a JSON array, so a point at 1, 2, 0 becomes [1, 2, 0] without key names.
nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }

// Starting from an explicit array makes an empty list come out as [] and not as null.
nlohmann::json points(const std::vector<Vec3>& list) {
  auto a = nlohmann::json::array();
  for (const auto& p : list) a.push_back(vec(p));
  return a;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order here, so a part must
// be declared after those it is given: end_ needs points_, clock_ and sides_ to exist already.
// mapPoints_ is still empty at this stage; awake fills it.
GameManager::GameManager(client::ClientContext& ctx, GameManagerDef def)
    : ctx_(ctx),
      uiMode_(def.UIMode),
      scene_(ctx, *this),
      feeds_(scene_),
      room_(scene_),
      slots_(scene_, phase_, def.robberSlot, def.policeSlot),
      talking_(ctx.voice(), slots_),
      sides_(scene_, phase_, slots_, mapPoints_),
      start_(scene_, phase_, slots_, room_, mapPoints_, def.start),
      clock_(scene_, phase_, slots_),
      points_(scene_, phase_, sides_),
      end_(scene_, phase_, points_, clock_, sides_),
      timeouts_(scene_, def.timeoutDuration),
      resume_(scene_, phase_, start_, clock_, end_, sides_) {}

// The flag is false for a rejected duplicate, which therefore leaves the registration of the first
// controller alone.
GameManager::~GameManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void GameManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "GameManager");
  if (!registered_) {
    ctx_.log().warn("a second GameManager in scene '{}' removes itself", ctx_.sceneName());
    // Return straight after this: the duplicate must not add a port adapter, a scene view or a
    // network listener of its own.
    gameObject().destroyComponent(*this);
    return;
  }
  gameObject().addComponent<MatchPortAdapter>(ctx_, *this);
  mapPoints_ = findMapPoints(ctx_.world());
  if (!mapPoints_.hasWaitingPoint) ctx_.log().warn("map has no WaitingPoint; avatars appear at the origin");

  auto& view = ctx_.addSceneView(gameObject(), kGameManagerViewId);
  view.registerRpc(calls::kNotifyPlayerEnter, this, &GameManager::NotifyPlayerEnter);
  view.registerRpc(calls::kRestartGame, this, &GameManager::RestartGame);
  ctx_.net().addListener(this);

  auto& ops = ctx_.world().ops();
  ops.addSimple(
      ops::kGameManagerSpawnRobber, [this] { SpawnRobber(); }, handle());
  ops.addSimple(
      ops::kGameManagerSpawnPolice, [this] { SpawnPolice(); }, handle());
  ops.addSimple(
      ops::kGameManagerLeaveRoom, [this] { LeaveRoom(); }, handle());
  // Outside a room the slot counts from the constructor stay, by default 3 robbers and 2 police.
  if (const auto* room = ctx_.net().currentRoom()) slots_.fitRoomSize(room->maxPlayers);
  // The callbacks have to be in place before enterLobby, so that a slot refresh from then on
  // reaches start_.
  wireParts();
  setUpLobbyScreen();
  registerLobbyCalls();
  registerLobbyOperations();
  enterLobby();
}

// slots_ is built before sides_ and start_, which both take it, so calls in the other direction go
// through callbacks set here.
void GameManager::wireParts() {
  slots_.requestSwap = [this](E_Team side) { sides_.swapTo(side); };
  slots_.onRefreshed.add([this](bool placeFree) { start_.slotsRefreshed(placeFree); }, handle());
  timeouts_.leaveRoom = [this] { LeaveRoom(); };
}

void GameManager::onDestroy() {
  if (registered_) ctx_.net().removeListener(this);
}

void GameManager::update() {
  if (!ctx_.net().inRoom()) return;
  const float dt = world().clock().deltaTime();
  start_.update(dt);
  room_.showPing();
  feeds_.update(dt);
}

void GameManager::lateUpdate() {
  // The gate here is the hooked-in flag, not being in a room as in update. clock_ advances before
  // end_, which was handed that clock.
  if (!rulesHooked_) return;
  const float dt = ctx_.world().clock().deltaTime();
  clock_.update(dt);
  end_.update(dt);
  timeouts_.update(dt);
}

// --- leaving and restarting -----------------------------------------------------------------------------------

void GameManager::LeaveRoom() {
  auto& net = ctx_.net();
  // With the room already gone (a lost connection) the button still takes the player home.
  if (!net.inRoom()) return backToMenu();
  // Settling comes before leaveRoom, while the room still exists. The menu is not loaded here but
  // in onLeftRoom, once the leaving is confirmed.
  end_.settleBeforeLeaving();
  leaveVoiceIfLast();
  net.leaveRoom();
}

// Leaving removes the connection keeper; the menu scene brings a fresh one, which connects again.
void GameManager::onLeftRoom() { backToMenu(); }

// The connection keeper has shown the cause's notice by now (it listens from the menu on, before this
// controller); the notice box outlives the scene. Points earned so far are still paid, as on leaving.
void GameManager::onDisconnected(net::DisconnectCause cause) {
  ctx_.log().warn("connection lost in room ({}); back to the main menu", net::disconnectCauseName(cause));
  // The avatar has to be remembered before backToMenu starts loading the menu scene, which
  // replaces this one.
  resume_.rememberOwnAvatar();
  end_.settleBeforeLeaving();
  backToMenu();
}

void GameManager::backToMenu() {
  net::removeConnectionManager(ctx_);
  auto& net = ctx_.net();
  // A lost connection also ends up here, so there may be nothing left to disconnect.
  if (net.isConnected()) net.disconnect();
  ctx_.loadScene(client::kMenuScene);
}

void GameManager::notifyPlayerEnter(const std::string& nickname) {
  // Sends the call that NotifyPlayerEnter receives on every client, the sender included; without a
  // scene view nothing is sent.
  if (auto* v = scene_.view()) v->rpc(calls::kNotifyPlayerEnter, net::RpcTarget::AllViaServer, nickname);
}

void GameManager::requestRestartFromMaster() {
  if (auto* v = scene_.view()) v->rpc(calls::kRestartGame, net::RpcTarget::MasterClient);
}

// The master reloads the map for the whole room. Another client reloads by itself 1 s later unless the
// master's reload arrives first (which destroys this controller and its pending call).
void GameManager::RestartGame() {
  auto& net = ctx_.net();
  // The name is read now and captured by value, so the delayed reload brings back the map that was
  // loaded when the call arrived.
  const std::string scene = ctx_.sceneName();
  if (net.isMasterClient()) {
    net.destroyAllObjects();
    net.loadScene(scene);
  } else {
    invoke("RestartGame", 1.0, [this, scene] { ctx_.loadScene(scene); });
  }
}

// --- snapshot -------------------------------------------------------------------------------------------------

void GameManager::describe(nlohmann::json& out) const {
  // The parts write into the same flat object, so their keys must differ or a later part
  // overwrites an earlier one.
  out["UIMode"] = uiMode_;
  out["hasLocalPlayer"] = sides_.localPlayer().alive();
  out["returnedToRoom"] = sides_.returned();
  resume_.describe(out);
  out["serverTime"] = ctx_.net().inRoom() ? ctx_.net().serverTime() : 0.0;
  out["waitingSpawnPoint"] = vec(mapPoints_.waitingSpawnPoint);
  out["robberSpawnpoints"] = mapPoints_.robberSpawnpoints.size();
  out["policeSpawnpoints"] = mapPoints_.policeSpawnpoints.size();
  out["robberSpawnPositions"] = points(mapPoints_.robberSpawnpoints);
  out["policeSpawnPositions"] = points(mapPoints_.policeSpawnpoints);
  phase_.describe(out);
  timeouts_.describe(out);
  slots_.describe(out);
  room_.describe(out);
  start_.describe(out);
  feeds_.describe(out);
  clock_.describe(out);
  end_.describe(out);
  points_.describe(out);
  scene_.describeAnimations(out);
  // The key is absent until the end screen component exists on this object, so readers must allow
  // for that.
  if (const auto* screen = gameObject().getComponent<EndScreen2>()) {
    nlohmann::json s;
    screen->describe(s);
    out["endScreen"] = s;
  }
}

// --- scene set-up ---------------------------------------------------------------------------------------------

void setUpMatchScene(client::ClientContext& ctx) {
  auto& world = ctx.world();
  auto& ui = world.ui();
  // The canvas normally comes with the scene's screens; a bare scene gets an empty one.
  if (!ui.find(avatar::kSafeAreaPath)) {
    engine::UiNode* root = ui.find(avatar::kCanvasRootPath);
    if (!root) root = &ui.addRoot(avatar::kCanvasRootPath);
    root->addChild("SafeAreaUI", engine::UiKind::Panel);
  }
  const std::string layout = (world.contentDir() / "ui" / "match_hud.json").string();
  // A layout that fails to load is logged and the match controller is still created.
  if (auto st = ui.loadLayoutFile(layout, avatar::kSafeAreaPath); !st)
    ctx.log().error("in-match controls: {}", st.message);
  auto& obj = world.create("GameManager");
  // No definition is passed, so the defaults apply, such as the 60 s time-out duration.
  obj.addComponent<GameManager>(ctx);
}

}  // namespace kop::match
