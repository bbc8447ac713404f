#pragma once
// GameManager: the match controller of a map scene (one per scene, the context's single instance). For now it
// holds what the avatar reads and does what the avatar asks of it: taking a side (creating the player's avatar
// at the waiting point), refreshing the slots, leaving the room, restarting the map. The in-room lobby and the
// match rules grow on top of it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avatar/avatar_types.h"
#include "core/vec.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/signal.h"
#include "match/map_points.h"
#include "match/match_records.h"
#include "platform/network.h"

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::engine {
class UiNode;
class GameObject;
}  // namespace kop::engine

namespace kop::match {

class ButtonAvatar;
class ButtonStatus;
struct FeedLine;

// The fixed scene view id through which remote calls reach the match controller.
inline constexpr int kGameManagerViewId = 1;

struct GameManagerDef {
  bool debugMode = false;  // lets a host alone in the room press start
  bool UIMode = false;     // the avatar ignores movement input while set
  float timeoutDuration = 60;
  int robberSlot = 3;  // places per side when the room size is outside 2..10
  int policeSlot = 2;
  // In-room lobby (lobby_*.cpp).
  float startCountdown = 3;      // length of the start countdown
  float frequentDur = 1;         // period of the side-count refresh
  float autoStartDuration = 10;  // automatic start of a public room once every place is filled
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

  // --- in-room lobby (lobby_*.cpp) ---
  void UpdateManualRoleCount();
  void RandomRoleAssigned();
  void HostStartOrCancel();  // the start button; acts on the master client only
  void GameStart();          // places the avatars on their side's spawn points (master client)
  void ToggleRoomCode();
  void CopyRoomCode();
  void DelaySoundStart();      // starts the host reminder
  void OpenCharacterChange();  // the lobby's character button
  void AssignNewHost(ButtonAvatar& slot);
  void KickPlayerFromGame(ButtonAvatar& slot);
  void RequestSwapRole(const std::string& side);
  // Slot of a side ("Robber" / "Police") by place; nullptr outside the lists.
  ButtonAvatar* slotAt(const std::string& side, int index) const;
  // The host line, the network label and the other lobby labels, by name under the lobby screen.
  engine::UiNode* lobbyNode(const std::string& relative) const;
  engine::Signal<> onMatchStart;  // the start countdown ended (every client), after the placement
  // Taking a side: the emote wheel and the character selection screen learn the side and the new avatar;
  // 1 s later the selection screen rebuilds its list for that side.
  engine::Signal<avatar::E_Team, engine::ObjectHandle> onSideTaken;
  engine::Signal<avatar::E_Team> onCharacterListRebuild;
  engine::Signal<const std::string&> onMoneybagTaken;  // the feed line of a pickup was written
  // Hooks for the money-bag rules: whether a robber avatar carries the bag (its slot's mark), and the
  // respawn check the master client's slot refresh runs during a match.
  std::function<bool(const engine::GameObject&)> carriesMoneybag;
  engine::Signal<> onMasterSlotRefresh;

  // --- match rules (match_*.cpp): money-bag clock, the three ends, end screen, restart, time-outs ---
  void onEnable() override;    // hooks the match rules in, once, after awake
  void lateUpdate() override;  // the money-bag clock, the end-screen countdown and the time-outs
  void SpawnMoneybag();
  void StopMoneybagCount();
  void StartMoneybagCount();
  void ResetMoneybagTaken();
  void CheckCaughtCount();
  void CheckWinCondition();
  void RobberWin();
  void PoliceWin();
  void RedirectToLobby();
  // The master client's verdict (winner, and whether by walkover); copies that differ adopt it.
  void ConfirmMatchEnd(bool policeWon, bool byWalkover);
  void OnApplicationFocus(bool hasFocus);
  // Recomputes every avatar's points from its statistics and the final winner and picks the MVP. The final
  // settling (when the end screen shows; idempotent) also pays the local player, once.
  void SettleMatch(bool final = true);
  float holdMoneybagDuration = 90;
  float holdTimer = 90;
  bool startMoneybag = false, finishHolding = false, moneyBagTaken = false, firstTimePickup = false;
  float dropDuration = 5;
  float dropTimer = 0;
  bool addPenalty = false;
  float penaltyAmount = 15;
  bool countdownHoldDone = false;
  std::vector<Vec3> moneyBagSpawnpoints;
  bool gameEnded = false, policeIsWinning = false;
  int caughtCount = 0;
  bool enableRedirect = false, onRedirecting = false;
  float redirectCountdown = 10;
  float redirectTimer = 0;
  bool countdownSoundDone = false;
  float unfocusTimeout = 60;
  float unfocusTimer = 0;
  bool unfocusKickEnabled = false;
  std::vector<RobberAchievementDetails> tempRobsListOrder, robMVPListOrder;
  std::vector<PoliceAchievementDetails> tempPolsListOrder, polMVPListOrder;
  engine::ObjectHandle mvpGO;                     // the MVP of the winning side; empty when there is none
  bool matchSettled = false;                      // points final; later end-of-match achievement calls are ignored
  bool walkover = false;                          // the match ended by walkover: no points
  int paidAmount = 0;                             // what the local player was paid (0 when nothing)
  bool victoryRun = false;                        // the victory step has run on this client
  int confirmedWinner = -1;                       // the master client's verdict: 1 police, 0 robbers, -1 none yet
  bool redirectReceived = false;                  // the master client's RedirectToLobby has arrived
  void takeOverMatchEnd();                        // a new master client finishes what the one that left had to send
  void describeMatch(nlohmann::json& out) const;  // the match rules' fields in snapshots
  void beforeLeavingRoom();           // pays a finished match not yet paid; the last host leaves the voice channel
  void publishBoost();                // this player's coin boost, in its player properties, for every copy's points
  std::shared_ptr<void> matchHooks_;  // the match rules' listener and state (match_session.cpp)
  void updateMoneybagClock(float dt);
  void masterCatchUp(float dt);
  void updateRedirect(float dt);
  void updateTimeouts(float dt);
  void runVictory(bool police);
  void endMatch(bool police);

  // Sent through this controller's scene view.
  void notifyPlayerEnter(const std::string& nickname);
  void requestRestartFromMaster();

  // Remote calls.
  void NotifyPlayerEnter(const std::string& nickname);
  void RestartGame();
  void NotifyPlayerLeft(const std::string& playerName);
  void NotifyNewHost(const std::string& playerName);
  void NotifyCaughtRobber(const std::string& policeName, const std::string& robberName);
  void NotifyReleaseRobber(const std::string& caughtRobberName, const std::string& robberName);
  void NotifyEscapeByLockpick(const std::string& caughtRobberName);
  void NotifyMoneybagTaken(const std::string& robberName);
  void SetAutoTimerON();
  void SetAutoTimerOFF();
  void HostStartOrCancelRPC();
  void AvatarPopupQuickchat(const std::string& team, int index, const std::string& text);
  void CloseQuickchat(const std::string& team, int index);

  // NetworkListener.
  void onLeftRoom() override;
  void onPlayerEntered(const net::PlayerView& player) override;
  void onPlayerLeft(const net::PlayerView& player) override;
  void onMasterClientSwitched(const net::PlayerView& newMaster) override;
  void update() override;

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

  // In-room lobby.
  std::string roomCode;
  bool hideRoomCode = false;
  bool isPrivateRoom = false;
  bool hostStart = false;
  float startCountdown;
  float startTimer = 0;
  std::vector<std::unique_ptr<ButtonAvatar>> robberAvatars, policeAvatars;
  float autoStartDuration;
  float autoStartTimer = 0;
  bool autoStartEnable = false;
  bool onStartWarning = false;
  float frequentDur;
  float frequentTimer = 0;
  int startButtonNotified = 0;  // times the start button's "Notified" animation was triggered
  std::vector<std::unique_ptr<ButtonStatus>> buttonStatuses;  // press state of the in-match action buttons
  // Feed lines on screen, oldest first.
  std::vector<std::shared_ptr<FeedLine>> ConnectionInfoList, GameplayFeedList;

  // What was asked of the controller, for the lobby to come and for tests.
  int slotRefreshRequests = 0;
  float lastSlotRefreshDelay = 0;
  int slotMenuCloses = 0;
  std::vector<std::string> playerEnterNotices;

 private:
  void spawn(avatar::E_Team team);
  void setUpLobby();
  void startLobby();
  void updateLobby(float dt);
  void refreshSlotsNow();
  void applyCharacterChoice(engine::GameObject& avatarObj, bool police);
  void addFeedLine(bool gameplay, const std::string& text);
  void updateFeeds(float dt);
  void setHostLine(const std::string& masterName);
  bool allPlacesFilled() const;
  void reminderStep();
  int refreshSerial_ = 0;
  int feedSerial_ = 0;
  client::NetView* sceneView() const;
  client::ClientContext& ctx_;
  bool registered_ = false;
};

// The network label: the ping in ms coloured green (up to 110), yellow (to 200) or red.
std::string pingLabel(int ms);

// Creates the match controller object of the loaded map scene and the in-match controls
// (content/ui/match_hud.json under "CanvasRoot/SafeAreaUI").
void setUpMatchScene(client::ClientContext& ctx);

}  // namespace kop::match
