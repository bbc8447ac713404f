#pragma once
// GameManager: the match controller of a map scene (one per scene, the context's single instance). For now it
// holds what the avatar reads and does what the avatar asks of it: taking a side (creating the player's avatar
// at the waiting point), refreshing the slots, leaving the room, restarting the map. The in-room lobby and the
// match rules grow on top of it.
#include <string>
#include <vector>

#include "avatar/avatar_types.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "match/map_points.h"
#include "platform/network.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client

namespace kop::match {

// The fixed scene view id through which remote calls reach the match controller.
inline constexpr int kGameManagerViewId = 1;

struct GameManagerDef {
  bool debugMode = false;  // lets a host alone in the room press start
  bool UIMode = false;     // the avatar ignores movement input while set
  float timeoutDuration = 60;
  int robberSlot = 3;  // places per side when the room size is outside 2..10
  int policeSlot = 2;
};

class GameManager : public engine::Component, public net::NetworkListener {
 public:
  GameManager(client::ClientContext& ctx, GameManagerDef def = {});
  ~GameManager() override;

  std::string_view typeName() const override { return "GameManager"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Taking a side: checks for a free place, writes "Role" and "DoneSelectRole", stores "CurrentTeam" and
  // creates the avatar at the waiting point.
  void SpawnRobber();
  void SpawnPolice();
  // Slot refresh, at once or after `delay` seconds. The slots themselves are the lobby's; this counts requests.
  void UpdateAvatarSlot(float delay);
  // Closes the option menus of every lobby slot.
  void CloseAvatarSlotMenus();
  // Leaves the room (the leave button and every forced leave); the main menu loads once the service confirms.
  void LeaveRoom();

  // Sent through this controller's scene view.
  void notifyPlayerEnter(const std::string& nickname);
  void requestRestartFromMaster();

  // Remote calls.
  void NotifyPlayerEnter(const std::string& nickname);
  void RestartGame();

  // NetworkListener.
  void onLeftRoom() override;

  // Fields the avatar reads and writes.
  bool debugMode;
  bool UIMode;
  bool gameStart = false;
  bool checkingUpdate = false;
  engine::ObjectHandle localPlayerGO;
  float timeoutDuration;
  float timeoutTimer = 0;
  bool timeoutEnable = false;
  int robberSlot, policeSlot;
  MapPoints mapPoints;  // waitingSpawnPoint, robberSpawnpoints, policeSpawnpoints
  engine::ObjectHandle robberHologram, policeHologram;

  // What was asked of the controller, for the lobby to come and for tests.
  int slotRefreshRequests = 0;
  float lastSlotRefreshDelay = 0;
  int slotMenuCloses = 0;
  std::vector<std::string> playerEnterNotices;

 private:
  void spawn(avatar::E_Team team);
  client::NetView* sceneView() const;
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// Creates the match controller object of the loaded map scene and the in-match controls
// (content/ui/match_hud.json under "CanvasRoot/SafeAreaUI").
void setUpMatchScene(client::ClientContext& ctx);

}  // namespace kop::match
