// Starting the match from the in-room lobby: the automatic start of public rooms, the host's start and
// cancel, the start countdown, the host alone, the host reminder; plus the room code and the ping label.
#include <spdlog/spdlog.h>
#include <cmath>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace kop::match {
namespace {

void setVisible(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}
void setInteractable(engine::UiNode* n, bool on) {
  if (n) n->setInteractable(on);
}

// The in-match settings button sits beside the lobby, not in it.
constexpr const char* kSettingsButtonPath = "CanvasRoot/SafeAreaUI/ButtonOpenSettings";
// The character-change screen, when the scene has one.
constexpr const char* kCharacterChangePath = "CanvasRoot/SafeAreaUI/P_CharacterChange";

}  // namespace

// "<color=#2FF100>52</color> ms": green up to 110 ms, yellow to 200 ms, red above.
std::string pingLabel(int ms) {
  const char* colour = ms <= 110 ? "<color=#2FF100>" : ms <= 200 ? "<color=#FDE012>" : "<color=#FF2828>";
  return colour + std::to_string(ms) + "</color> ms";
}

void GameManager::update() { updateLobby(world().clock().deltaTime()); }

void GameManager::updateLobby(float dt) {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  const bool master = net.isMasterClient();

  // Side counts, every frequentDur seconds until the local avatar exists.
  if (!hostStart && !gameStart && checkingUpdate) {
    frequentTimer -= dt;
    if (frequentTimer <= 0) {
      frequentTimer = frequentDur;
      UpdateManualRoleCount();
    }
  }

  // Automatic start.
  if (autoStartEnable && !hostStart) {
    if (autoStartTimer > 0) {
      autoStartTimer -= dt;
      if (auto* l = lobbyNode("HostText"))
        l->text = ctx_.text().text("INGAMEAUTOSTART") + " " +
                  std::to_string(static_cast<int>(std::max(0.f, autoStartTimer)) + 1);
    } else {
      autoStartTimer = 0;
      const auto& w = ctx_.world();
      if (master && !sideAvatars(w, "Robber").empty() && !sideAvatars(w, "Police").empty())
        if (auto* v = sceneView()) v->rpc("HostStartOrCancel", net::RpcTarget::AllViaServer);
      autoStartEnable = false;
    }
  }

  // Start countdown.
  if (hostStart && !gameStart && startTimer != 0) {
    if (startTimer > 0) {
      startTimer -= dt;
      if (auto* l = lobbyNode("CountdownPanel/CountdownText"))
        l->text = startTimer > 2 ? "3" : startTimer > 1 ? "2" : "1";
      setInteractable(ctx_.world().ui().find(kSettingsButtonPath), false);
    } else {
      startTimer = 0;
      gameStart = true;
      GameStart();
      if (auto* l = lobbyNode("CountdownPanel/CountdownText")) l->text = ctx_.text().text("START") + "!";
      invoke("HideCountdown", 1.0, [this] { setVisible(lobbyNode("CountdownPanel"), false); });
      setVisible(lobbyNode("LobbyButtonGroup"), false);
      setVisible(lobbyNode("RoomInfoPanel"), false);
      setVisible(lobbyNode("MoneyBagTimerText"), true);
      setVisible(lobbyNode("SidePickPanel"), false);
      setVisible(ctx_.world().ui().find(kCharacterChangePath), false);
      onMatchStart();
      setInteractable(ctx_.world().ui().find(kSettingsButtonPath), true);
      invoke("MatchMusic", 1.0, [this] { ctx_.audio().PlayMusic2("PS_BGM_MainTheme", true); });
    }
  }

  // Host alone.
  if (master)
    if (const auto* room = net.currentRoom(); room && room->playerCount == 1)
      setInteractable(lobbyNode("LobbyButtonGroup/ButtonStart"), debugMode);

  if (auto* l = lobbyNode("NetworkText")) l->text = pingLabel(net.pingMs());
  updateFeeds(dt);
}

// The lobby's character button; the screen belongs to the character selection.
void GameManager::OpenCharacterChange() {
  if (gameStart) return;
  if (auto* screen = ctx_.world().ui().find(kCharacterChangePath))
    screen->setVisible(true);
  else
    ctx_.log().info("this scene has no character-change screen");
}

// --- automatic start ------------------------------------------------------------------------------------------

void GameManager::SetAutoTimerON() {
  if (!sentByMasterClient(ctx_, sceneView(), "SetAutoTimerON")) return;
  autoStartEnable = true;
  autoStartTimer = autoStartDuration;
}

void GameManager::SetAutoTimerOFF() {
  if (sentByMasterClient(ctx_, sceneView(), "SetAutoTimerOFF")) autoStartEnable = false;
}

// --- host start and cancel ------------------------------------------------------------------------------------

void GameManager::HostStartOrCancel() {
  auto& net = ctx_.net();
  if (!net.isMasterClient() || !sentByMasterClient(ctx_, sceneView(), "HostStartOrCancel")) return;
  for (const auto& p : net.players())
    if (playerString(p, "DoneSelectRole") != "Yes") {
      net::notifications(ctx_).PopupNotification(ctx_.text().text("STILLSELECT"));
      return;
    }
  if (auto* v = sceneView()) v->rpc("HostStartOrCancelRPC", net::RpcTarget::All);
}

void GameManager::HostStartOrCancelRPC() {
  if (!sentByMasterClient(ctx_, sceneView(), "HostStartOrCancelRPC")) return;
  auto& net = ctx_.net();
  auto& audio = ctx_.audio();
  auto* startLabel = lobbyNode("LobbyButtonGroup/ButtonStart");
  if (!hostStart) {
    hostStart = true;
    if (startLabel) startLabel->text = ctx_.text().text("CANCEL");
    setVisible(lobbyNode("CountdownPanel"), true);
    startTimer = startCountdown;
    setInteractable(lobbyNode("LobbyButtonGroup/ButtonLeave"), false);
    net.setRoomOpen(false);
    audio.PlaySound("PS_UI_StartGame");
    invoke("StopLobbyMusic", 0.3, [this] { ctx_.audio().StopMusic(); });
    UpdateAvatarSlot(0);
    for (auto* list : {&robberAvatars, &policeAvatars})
      for (auto& s : *list) {
        s->disableButton = true;
        s->CloseOptions();
      }
  } else {
    hostStart = false;
    if (startLabel) startLabel->text = ctx_.text().text("START");
    setVisible(lobbyNode("CountdownPanel"), false);
    setInteractable(lobbyNode("LobbyButtonGroup/ButtonLeave"), true);
    net.setRoomOpen(true);
    cancelInvoke("StopLobbyMusic");
    audio.StopSound("PS_UI_StartGame");
    audio.PlayMusic2("PS_BGM_LobbySong", true);
    UpdateAvatarSlot(0);
    for (auto* list : {&robberAvatars, &policeAvatars})
      for (auto& s : *list) s->disableButton = false;
  }
}

// --- host reminder --------------------------------------------------------------------------------------------

void GameManager::DelaySoundStart() {
  if (!ctx_.net().isMasterClient() || onStartWarning || hostStart) return;
  reminderStep();
}

void GameManager::reminderStep() {
  if (hostStart || gameStart || !allPlacesFilled()) return;
  ++startButtonNotified;  // the start button's "Notified" animation
  ctx_.audio().PlaySound("Placeholder_NotifyHostStart");
  onStartWarning = true;
  invoke("HostReminder", 3.0, [this] {
    onStartWarning = false;
    if (!hostStart) reminderStep();
  });
}

// --- room code ------------------------------------------------------------------------------------------------

void GameManager::ToggleRoomCode() {
  auto* label = lobbyNode("RoomInfoPanel/RoomCodeText");
  auto* copy = lobbyNode("RoomInfoPanel/ButtonCopyCode");
  if (hideRoomCode) {
    if (label) label->text = roomCode;
    setVisible(copy, true);
    hideRoomCode = false;
  } else {
    if (label) label->text = "-----";
    setVisible(copy, false);
    hideRoomCode = true;
  }
}

void GameManager::CopyRoomCode() {
  ctx_.os().setText(roomCode);
  if (ctx_.net().isMasterClient()) ctx_.audio().PlaySound("PS_UI_Button_Click");
  net::notifications(ctx_).PopupNotification(ctx_.text().text("CODECOPIED"));
}

}  // namespace kop::match
