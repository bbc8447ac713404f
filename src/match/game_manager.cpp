#include "match/game_manager.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "client/scene_director.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/button_status.h"
#include "match/lobby_feed.h"
#include "match/match_port_adapter.h"
#include "net/connection_manager.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

GameManager::GameManager(client::ClientContext& ctx, GameManagerDef def)
    : debugMode(def.debugMode),
      UIMode(def.UIMode),
      timeoutDuration(def.timeoutDuration),
      robberSlot(def.robberSlot),
      policeSlot(def.policeSlot),
      startCountdown(def.startCountdown),
      autoStartDuration(def.autoStartDuration),
      frequentDur(def.frequentDur),
      ctx_(ctx) {}

GameManager::~GameManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void GameManager::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "GameManager");
  if (!registered_) {
    ctx_.log().warn("a second GameManager in scene '{}' removes itself", ctx_.sceneName());
    gameObject().destroyComponent(*this);
    return;
  }
  gameObject().addComponent<MatchPortAdapter>(ctx_, *this);
  mapPoints = findMapPoints(ctx_.world());
  if (!mapPoints.hasWaitingPoint) ctx_.log().warn("map has no WaitingPoint; avatars appear at the origin");

  auto& view = ctx_.addSceneView(gameObject(), kGameManagerViewId);
  view.registerRpc("NotifyPlayerEnter", this, &GameManager::NotifyPlayerEnter);
  view.registerRpc("RestartGame", this, &GameManager::RestartGame);
  ctx_.net().addListener(this);

  auto& ops = ctx_.world().ops();
  ops.addSimple(
      "GameManager.SpawnRobber", [this] { SpawnRobber(); }, handle());
  ops.addSimple(
      "GameManager.SpawnPolice", [this] { SpawnPolice(); }, handle());
  ops.addSimple(
      "GameManager.LeaveRoom", [this] { LeaveRoom(); }, handle());
  if (const auto* room = ctx_.net().currentRoom())
    if (auto places = placesForRoomSize(room->maxPlayers)) {
      robberSlot = places->robber;
      policeSlot = places->police;
    }
  setUpLobby();
  startLobby();
}

// Everything of entering the scene runs in awake, before any script or test can take a side in it.
void GameManager::start() {}

void GameManager::onDestroy() {
  if (registered_) ctx_.net().removeListener(this);
}

client::NetView* GameManager::sceneView() const { return gameObject().getComponent<client::NetView>(); }

// --- leaving and restarting -----------------------------------------------------------------------------------

void GameManager::LeaveRoom() {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  beforeLeavingRoom();
  net.leaveRoom();
}

// Leaving removes the connection keeper; the menu scene brings a fresh one, which connects again.
void GameManager::onLeftRoom() {
  net::removeConnectionManager(ctx_);
  auto& net = ctx_.net();
  if (net.isConnected()) net.disconnect();
  ctx_.loadScene(client::kMenuScene);
}

void GameManager::notifyPlayerEnter(const std::string& nickname) {
  if (auto* v = sceneView()) v->rpc("NotifyPlayerEnter", net::RpcTarget::AllViaServer, nickname);
}

void GameManager::requestRestartFromMaster() {
  if (auto* v = sceneView()) v->rpc("RestartGame", net::RpcTarget::MasterClient);
}

// The master reloads the map for the whole room. Another client reloads by itself 1 s later unless the
// master's reload arrives first (which destroys this controller and its pending call).
void GameManager::RestartGame() {
  auto& net = ctx_.net();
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
  out["debugMode"] = debugMode;
  out["UIMode"] = UIMode;
  out["gameStart"] = gameStart;
  out["checkingUpdate"] = checkingUpdate;
  out["hasLocalPlayer"] = localPlayerGO.alive();
  out["timeoutDuration"] = timeoutDuration;
  out["timeoutTimer"] = timeoutTimer;
  out["timeoutEnable"] = timeoutEnable;
  out["robberSlot"] = robberSlot;
  out["policeSlot"] = policeSlot;
  out["waitingSpawnPoint"] = vec(mapPoints.waitingSpawnPoint);
  out["robberSpawnpoints"] = mapPoints.robberSpawnpoints.size();
  out["policeSpawnpoints"] = mapPoints.policeSpawnpoints.size();
  auto points = [](const std::vector<Vec3>& list) {
    auto a = nlohmann::json::array();
    for (const auto& p : list) a.push_back(vec(p));
    return a;
  };
  out["robberSpawnPositions"] = points(mapPoints.robberSpawnpoints);
  out["policeSpawnPositions"] = points(mapPoints.policeSpawnpoints);
  out["slotRefreshRequests"] = slotRefreshRequests;
  out["slotMenuCloses"] = slotMenuCloses;
  out["roomCode"] = roomCode;
  out["hideRoomCode"] = hideRoomCode;
  out["isPrivateRoom"] = isPrivateRoom;
  out["hostStart"] = hostStart;
  out["startTimer"] = startTimer;
  out["autoStartEnable"] = autoStartEnable;
  out["autoStartTimer"] = autoStartTimer;
  out["onStartWarning"] = onStartWarning;
  auto slots = [](const std::vector<std::unique_ptr<ButtonAvatar>>& list) {
    auto a = nlohmann::json::array();
    for (const auto& s : list) a.push_back({{"name", s->nameText()}, {"filled", s->playerGO.alive()}});
    return a;
  };
  out["robberAvatars"] = slots(robberAvatars);
  out["policeAvatars"] = slots(policeAvatars);
  auto feed = [](const std::vector<std::shared_ptr<FeedLine>>& list) {
    auto a = nlohmann::json::array();
    for (const auto& l : list) a.push_back(l->thisText);
    return a;
  };
  out["ConnectionInfoList"] = feed(ConnectionInfoList);
  out["GameplayFeedList"] = feed(GameplayFeedList);
  describeMatch(out);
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
  if (auto st = ui.loadLayoutFile(layout, avatar::kSafeAreaPath); !st)
    ctx.log().error("in-match controls: {}", st.message);
  auto& obj = world.create("GameManager");
  obj.addComponent<GameManager>(ctx);
}

}  // namespace kop::match
