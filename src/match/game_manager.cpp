#include "match/game_manager.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "client/scene_director.h"
#include "engine/world.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

int countRole(const net::Network& net, std::string_view side) {
  int n = 0;
  for (const auto& p : net.players()) {
    auto it = p.properties.find("Role");
    if (it == p.properties.end()) continue;
    if (const auto* s = std::get_if<std::string>(&it->second); s && *s == side) ++n;
  }
  return n;
}

nlohmann::json vec(Vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

GameManager::GameManager(client::ClientContext& ctx, GameManagerDef def)
    : debugMode(def.debugMode),
      UIMode(def.UIMode),
      timeoutDuration(def.timeoutDuration),
      robberSlot(def.robberSlot),
      policeSlot(def.policeSlot),
      ctx_(ctx) {}

GameManager::~GameManager() {
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void GameManager::awake() {
  registered_ = ctx_.controllers().registerInstance(this, "GameManager", [this] {
    nlohmann::json j;
    describe(j);
    return j;
  });
  if (!registered_) {
    ctx_.log().warn("a second GameManager in scene '{}' removes itself", ctx_.sceneName());
    gameObject().destroyComponent(*this);
    return;
  }
  mapPoints = findMapPoints(ctx_.world());
  if (!mapPoints.hasWaitingPoint) ctx_.log().warn("map has no WaitingPoint; avatars appear at the origin");

  auto& view = ctx_.addSceneView(gameObject(), kGameManagerViewId);
  view.registerRpc("NotifyPlayerEnter", this, &GameManager::NotifyPlayerEnter);
  view.registerRpc("RestartGame", this, &GameManager::RestartGame);
  ctx_.net().addListener(this);

  auto& ops = ctx_.world().ops();
  ops.addSimple("GameManager.SpawnRobber", [this] { SpawnRobber(); }, handle());
  ops.addSimple("GameManager.SpawnPolice", [this] { SpawnPolice(); }, handle());
  ops.addSimple("GameManager.LeaveRoom", [this] { LeaveRoom(); }, handle());
}

void GameManager::start() {
  if (const auto* room = ctx_.net().currentRoom())
    if (auto places = placesForRoomSize(room->maxPlayers)) {
      robberSlot = places->robber;
      policeSlot = places->police;
    }
  checkingUpdate = true;
}

void GameManager::onDestroy() {
  if (registered_) ctx_.net().removeListener(this);
}

client::NetView* GameManager::sceneView() const { return gameObject().getComponent<client::NetView>(); }

// --- taking a side --------------------------------------------------------------------------------------------

void GameManager::SpawnRobber() { spawn(avatar::E_Team::ROBBER); }
void GameManager::SpawnPolice() { spawn(avatar::E_Team::POLICE); }

void GameManager::spawn(avatar::E_Team team) {
  auto& net = ctx_.net();
  auto& world = ctx_.world();
  const bool police = team == avatar::E_Team::POLICE;
  const std::string side(avatar::teamName(team));
  if (!net.inRoom()) {
    ctx_.log().warn("cannot take the {} side outside a room", side);
    return;
  }
  if (countRole(net, side) >= (police ? policeSlot : robberSlot)) {
    ctx_.log().info("the {} side is full", side);
    return;
  }

  net.setLocalPlayerProperties({{"Role", side}, {"DoneSelectRole", std::string(ui::prefs::kYes)}});
  world.prefs().setString(ui::prefs::kCurrentTeam, side);

  const std::string resource =
      ctx_.resources().characterName(police ? avatar::kPoliceResource : avatar::kRobberResource);
  const Vec3 at = mapPoints.waitingSpawnPoint + Vec3{world.random().range(0.f, 3.f), world.random().range(0.f, 3.f), 0};
  engine::ObjectHandle avatarHandle = ctx_.instantiate(resource, at);
  auto* obj = avatarHandle.get();
  if (!obj) {
    ctx_.log().error("could not create the {} avatar", side);
    return;
  }
  localPlayerGO = avatarHandle;
  if (auto* player = obj->getComponent<avatar::PlayerControllerNet>()) player->playerTeam = team;
  if (auto* collision = obj->getComponent<avatar::PlayerCollisionNet>()) collision->IgnorePlayerCollision(true);
  UpdateAvatarSlot(1.0f);
}

// --- slots ----------------------------------------------------------------------------------------------------

void GameManager::UpdateAvatarSlot(float delay) {
  ++slotRefreshRequests;
  lastSlotRefreshDelay = delay;
}

void GameManager::CloseAvatarSlotMenus() { ++slotMenuCloses; }

// --- leaving and restarting -----------------------------------------------------------------------------------

void GameManager::LeaveRoom() {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  net.leaveRoom();
}

void GameManager::onLeftRoom() {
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

void GameManager::NotifyPlayerEnter(const std::string& nickname) { playerEnterNotices.push_back(nickname); }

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
  out["slotRefreshRequests"] = slotRefreshRequests;
  out["slotMenuCloses"] = slotMenuCloses;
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
