#pragma once
// GameManager: the match controller of a map scene (one per scene, the context's single instance). It
// composes the in-room lobby (slots, side pick, room lines, start) and the match rules (money-bag clock,
// match end and points, time-outs, feeds), carries their remote calls and operations under its own name
// and scene view, and reports them together in snapshots.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "avatar/avatar_types.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/signal.h"
#include "match/lobby_feed.h"
#include "match/lobby_slots.h"
#include "match/lobby_start.h"
#include "match/map_points.h"
#include "match/match_end.h"
#include "match/match_phase.h"
#include "match/match_points.h"
#include "match/match_resume.h"
#include "match/match_scene.h"
#include "match/match_timeouts.h"
#include "match/moneybag_clock.h"
#include "match/room_info.h"
#include "match/side_pick.h"
#include "match/slot_talking.h"
#include "platform/network.h"

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::test {
struct MatchRigging;  // tests put a match into a given moment
}

namespace kop::match {

class ButtonStatus;

// The fixed scene view id through which remote calls reach the match controller.
inline constexpr int kGameManagerViewId = 1;

struct GameManagerDef {
  bool UIMode = false;  // the avatar ignores movement input while set
  float timeoutDuration = 60;
  int robberSlot = 3;  // places per side when the room size is outside 2..10
  int policeSlot = 2;
  StartTimings start;
};

class GameManager : public engine::Component, public net::NetworkListener {
  friend struct test::MatchRigging;

 public:
  GameManager(client::ClientContext& ctx, GameManagerDef def = {});
  ~GameManager() override;

  std::string_view typeName() const override { return "GameManager"; }
  void describe(nlohmann::json& out) const override;

  void awake() override;
  void onEnable() override;  // hooks the match rules in, once, after awake
  void onDestroy() override;
  void update() override;      // the lobby
  void lateUpdate() override;  // the match rules, then the time-outs

  // --- operations ---
  void SpawnRobber() { sides_.take(E_Team::ROBBER); }
  void SpawnPolice() { sides_.take(E_Team::POLICE); }
  void RandomRoleAssigned() { sides_.takeRandom(); }
  void HostStartOrCancel();  // the start button; acts on the master client only
  void LeaveRoom();          // the leave button and every forced leave; the menu loads once the service confirms
  void ToggleRoomCode() { room_.toggleCode(); }
  void CopyRoomCode() { room_.copyCode(); }
  void DelaySoundStart() { start_.remindHost(); }
  void OpenCharacterChange() { sides_.openCharacterChange(); }
  void UpdateManualRoleCount() { slots_.updateSideCounts(); }
  void UpdateAvatarSlot(float delay) { slots_.refresh(delay); }
  void CloseAvatarSlotMenus() { slots_.closeAllMenus(); }
  void OnApplicationFocus(bool hasFocus) { timeouts_.focusChanged(hasFocus); }

  // --- remote calls ---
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
  void SpawnMoneybag() {
    if (fromMasterOrRobber("SpawnMoneybag")) clock_.spawnBag();
  }
  void StopMoneybagCount() {
    if (fromMasterOrRobber("StopMoneybagCount")) clock_.stopCount();
  }
  void StartMoneybagCount() {
    if (fromMasterOrRobber("StartMoneybagCount")) clock_.startCount();
  }
  void ResetMoneybagTaken() {
    if (fromMasterOrRobber("ResetMoneybagTaken")) clock_.resetTaken();
  }
  void CheckCaughtCount() { end_.checkCaughtCount(); }
  void RedirectToLobby() { end_.redirectToLobby(); }
  void ConfirmMatchEnd(bool policeWon, bool byWalkover) { end_.confirm(policeWon, byWalkover); }
  void RequestMatchState() { resume_.answer(); }
  void ResumeMatch(const std::string& state) { resume_.resume(state); }

  // --- what the avatar reads and asks ---
  bool uiMode() const { return uiMode_; }
  bool matchStarted() const { return phase_.started(); }
  bool matchEnded() const { return phase_.ended(); }
  bool policeWinning() const { return phase_.policeWinning(); }
  bool matchSettled() const { return points_.settled(); }
  bool moneyBagTaken() const { return clock_.taken(); }
  const engine::ObjectHandle& localPlayer() const { return sides_.localPlayer(); }
  const MapPoints& mapPoints() const { return mapPoints_; }
  void stopSideCountRefresh() { start_.stopSideCountRefresh(); }
  // Back from a lost connection: the avatar is ours again, and the master client tells how the match stands.
  void adoptReturningAvatar() {
    if (!sides_.adoptReturningAvatar()) return;
    resume_.placeOwnAvatar();
    resume_.request();
  }
  void restartLoneHostClock() { timeouts_.restartLoneHostClock(); }
  void setLoneHost(bool alone) { timeouts_.setLoneHost(alone); }
  void notifyPlayerEnter(const std::string& nickname);  // sent through this controller's scene view
  void requestRestartFromMaster();

  // Slot of a side by place; nullptr outside the lists.
  ButtonAvatar* slotAt(E_Team side, int index) const { return slots_.slotAt(side, index); }
  // A node under the lobby screen by relative path.
  engine::UiNode* lobbyNode(const std::string& relative) const { return scene_.lobbyNode(relative); }
  // Taking a side: the emote wheel and the character selection screen learn the side and the new avatar;
  // 1 s later the selection screen rebuilds its list for that side.
  engine::Signal<E_Team, engine::ObjectHandle>& onSideTaken() { return sides_.onSideTaken; }
  engine::Signal<E_Team>& onCharacterListRebuild() { return sides_.onCharacterListRebuild; }
  // The start countdown ended (every client), after the placement: the map's spawners switch on.
  engine::Signal<>& onMatchStart() { return start_.onMatchStart; }

  // NetworkListener.
  void onLeftRoom() override;
  void onDisconnected(net::DisconnectCause cause) override;
  void onPlayerEntered(const net::PlayerView& player) override;
  void onPlayerLeft(const net::PlayerView& player) override;
  void onMasterClientSwitched(const net::PlayerView& newMaster) override;

 private:
  void backToMenu();
  bool fromMasterOrRobber(
      const char* call) const;  // the bag clock moves for a carrier, a prisoner or the master  // the keeper goes with
                                // the room; the menu brings a fresh one that reconnects
  void setUpLobbyScreen();
  void registerLobbyCalls();
  void registerLobbyOperations();
  void addActionButtons();
  void wireParts();
  void enterLobby();
  void hookInMatchRules();
  void leaveVoiceIfLast();
  client::ClientContext& ctx_;
  const bool uiMode_;
  MapPoints mapPoints_;
  MatchScene scene_;
  MatchPhase phase_;
  MatchFeeds feeds_;
  RoomInfo room_;
  LobbySlots slots_;
  SlotTalking talking_;  // after the slots: it reaches them until it stops listening
  SidePick sides_;
  MatchStart start_;
  MoneyBagClock clock_;
  MatchPoints points_;
  MatchEnd end_;
  MatchTimeouts timeouts_;
  MatchResume resume_;
  std::vector<std::unique_ptr<ButtonStatus>> buttonStatuses_;  // press state of the in-match action buttons
  bool registered_ = false;
  bool rulesHooked_ = false;
};

// Creates the match controller object of the loaded map scene and the in-match controls
// (content/ui/match_hud.json under "CanvasRoot/SafeAreaUI").
void setUpMatchScene(client::ClientContext& ctx);

}  // namespace kop::match
