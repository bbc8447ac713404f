/*
 * Takes the lobby from entering the scene to a running match. On each frame update moves three
 * clocks: the side-count refresh, the automatic start and the start countdown. They share
 * hostStart_, which startOrCancel flips: while it is set the first two rest and the countdown
 * runs, until startNow starts the phase, places the avatars and tells the listeners. Slot
 * refreshes come in through slotsRefreshed, which arms or disarms the automatic start and begins
 * the host's reminder.
 */
#include "match/lobby_start.h"
#include "avatar/avatar_calls.h"
#include "match/match_calls.h"
#include "ui/sound_names.h"
#include "ui/text_keys.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/component.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/lobby_slots.h"
#include "match/map_points.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "match/room_info.h"
#include "net/notifications.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

// The in-match settings button sits beside the lobby, not in it.
constexpr const char* kSettingsButtonPath = "CanvasRoot/SafeAreaUI/ButtonOpenSettings";
constexpr const char* kCharacterChangePath = "CanvasRoot/SafeAreaUI/P_CharacterChange";

}  // namespace

// Keeps references to everything but the timings, which are its own copy. The timer callbacks
// capture this object, so it has to stay alive while one of them is pending.
MatchStart::MatchStart(const MatchScene& scene, MatchPhase& phase, LobbySlots& slots, RoomInfo& room,
                       const MapPoints& points, StartTimings timings)
    : scene_(scene), phase_(phase), slots_(slots), room_(room), points_(points), timings_(timings) {}

void MatchStart::enter() {
  // Not new: a main theme still fading is paused rather than stopped, and a lobby song already playing is
  // left as it is.
  scene_.timers().invoke("LobbyMusic", 2.0, [this] { scene_.ctx().audio().PlayMusic2(ui::Sounds::kLobbySong, false); });
  // The timer starts at a full period, so the first side-count refresh comes one period after
  // entering, not on the first frame.
  checkingUpdate_ = true;
  frequentTimer_ = timings_.frequentDur;
}

void MatchStart::update(float dt) {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();

  // Side counts, every frequentDur seconds until the local avatar exists.
  if (!hostStart_ && !phase_.started() && checkingUpdate_) {
    // The timer goes back to a full period and drops the overshoot: with a period of 1 and frames
    // of 0.3 s, the refresh comes on the fourth frame, after 1.2 s.
    frequentTimer_ -= dt;
    if (frequentTimer_ <= 0) {
      frequentTimer_ = timings_.frequentDur;
      slots_.updateSideCounts();
    }
  }

  // Automatic start.
  if (autoStartEnable_ && !hostStart_) {
    // The label counts in whole seconds that have begun: 9.4 s left shows 10 and 0.4 s shows 1.
    // The frame that takes the timer below zero still shows 1, and the start is tried on the next
    // frame.
    if (autoStartTimer_ > 0) {
      autoStartTimer_ -= dt;
      if (auto* l = scene_.lobbyNode("HostText"))
        l->text = ctx.text().text(ui::TextKeys::kINGAMEAUTOSTART) + " " +
                  std::to_string(static_cast<int>(std::max(0.f, autoStartTimer_)) + 1);
    } else {
      autoStartTimer_ = 0;
      const auto& w = ctx.world();
      // Only the master client asks, otherwise the room would get one request from each client.
      // Both sides need at least one avatar in the scene.
      if (net.isMasterClient() && !sideAvatars(w, E_Team::ROBBER).empty() && !sideAvatars(w, E_Team::POLICE).empty())
        if (auto* v = scene_.view()) v->rpc(calls::kHostStartOrCancel, net::RpcTarget::AllViaServer);
      // Cleared on every client, whether or not a request went out, so that one arming gives one
      // attempt. Only setAutoStart arms it again.
      autoStartEnable_ = false;
    }
  }

  runCountdown(dt);

  // Host alone.
  if (net.isMasterClient())
    if (const auto* room = net.currentRoom(); room && room->playerCount == 1)
      setInteractable(scene_.lobbyNode("LobbyButtonGroup/ButtonStart"), timings_.debugMode);
}

// Does nothing unless a start is under way and startTimer_ is not 0, the value startNow leaves
// behind. From 3 s the text is "3" above 2 s, "2" above 1 s and "1" below that. With 0.01 s left,
// a frame of 0.02 s takes the timer below zero, and the next frame calls startNow.
void MatchStart::runCountdown(float dt) {
  if (!hostStart_ || phase_.started() || startTimer_ == 0) return;
  if (startTimer_ > 0) {
    startTimer_ -= dt;
    if (auto* l = scene_.lobbyNode("CountdownPanel/CountdownText"))
      l->text = startTimer_ > 2 ? "3" : startTimer_ > 1 ? "2" : "1";
    setInteractable(scene_.node(kSettingsButtonPath), false);
    return;
  }
  startNow();
}

// Each client gets here through its own countdown, but placeAvatars acts on the master client
// alone. onMatchStart comes last, so its listeners find the phase started and the match screen
// showing.
void MatchStart::startNow() {
  auto& ctx = scene_.ctx();
  startTimer_ = 0;
  phase_.start();
  placeAvatars();
  if (auto* l = scene_.lobbyNode("CountdownPanel/CountdownText")) l->text = ctx.text().text(ui::TextKeys::kSTART) + "!";
  scene_.timers().invoke("HideCountdown", 1.0, [this] { setVisible(scene_.lobbyNode("CountdownPanel"), false); });
  showMatchScreen();
  onMatchStart();
}

void MatchStart::resumePlaying() {
  if (phase_.started()) return;
  // Sets the state a finished countdown would leave. With hostStart_ true and startTimer_ at 0,
  // the side counts, the automatic start, the countdown and the reminder all stay quiet.
  hostStart_ = true;
  startTimer_ = 0;
  checkingUpdate_ = false;
  autoStartEnable_ = false;
  phase_.start();
  setVisible(scene_.lobbyNode("CountdownPanel"), false);
  // enter queues the lobby song for 2 s later, and showMatchScreen queues the main theme for 1 s.
  // Without this cancel the lobby song could take over from the theme.
  scene_.timers().cancelInvoke("LobbyMusic");
  showMatchScreen();
  slots_.lock(true);
}

void MatchStart::showMatchScreen() {
  setVisible(scene_.lobbyNode("LobbyButtonGroup"), false);
  setVisible(scene_.lobbyNode("RoomInfoPanel"), false);
  setVisible(scene_.lobbyNode("MoneyBagTimerText"), true);
  setVisible(scene_.lobbyNode("SidePickPanel"), false);
  setVisible(scene_.node(kCharacterChangePath), false);
  setInteractable(scene_.node(kSettingsButtonPath), true);
  scene_.timers().invoke("MatchMusic", 1.0, [this] { scene_.ctx().audio().PlayMusic2(ui::Sounds::kMainTheme, true); });
}

// --- automatic start ------------------------------------------------------------------------------------------

void MatchStart::slotsRefreshed(bool placeFree) {
  // A free place or a start under way disarms the automatic start. The master client sends this to
  // everyone, so all the timers stop together.
  if (placeFree || hostStart_) {
    if (!room_.isPrivate() && scene_.isMaster())
      if (auto* v = scene_.view()) v->rpc(calls::kSetAutoTimerOFF, net::RpcTarget::All);
    room_.showCurrentHost();
  } else {
    // Sent only while not yet armed: each switch-on sets the timer back to its full length, so
    // repeating it on every refresh would keep pushing the start away.
    if (!room_.isPrivate() && !autoStartEnable_ && scene_.isMaster())
      if (auto* v = scene_.view()) v->rpc(calls::kSetAutoTimerON, net::RpcTarget::All);
    // Every place is filled: the host is reminded to press start until a start runs or a place empties.
    remindHost();
  }
}

void MatchStart::setAutoStart(bool on) {
  autoStartEnable_ = on;
  if (!on) return;
  autoStartTimer_ = timings_.autoStartDuration;
  // Remembered for the slot buttons while the automatic start counts; the next slot refresh empties it.
  scene_.ctx().world().prefs().setString(ui::prefs::kDisableButton, ui::prefs::kTrueLower);
}

// --- host start and cancel ------------------------------------------------------------------------------------

void MatchStart::requestStart() {
  auto& ctx = scene_.ctx();
  // One player without "Yes" is enough to stop the request. A player who has just joined has no
  // such property, reads as empty text and so counts as still choosing.
  for (const auto& p : ctx.net().players())
    if (playerString(p, "DoneSelectRole") != "Yes") {
      net::notifications(ctx).PopupNotification(ctx.text().text(ui::TextKeys::kSTILLSELECT));
      return;
    }
  if (auto* v = scene_.view()) v->rpc(calls::kHostStartOrCancelRPC, net::RpcTarget::All);
}

// A toggle: the same call starts and cancels. Every client flips its own hostStart_, so each has
// to run this exactly once per request, or they would disagree about whether a start is under way.
void MatchStart::startOrCancel() {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  auto& audio = ctx.audio();
  auto& timers = scene_.timers();
  auto* startLabel = scene_.lobbyNode("LobbyButtonGroup/ButtonStart");
  hostStart_ = !hostStart_;
  if (startLabel) startLabel->text = ctx.text().text(hostStart_ ? ui::TextKeys::kCANCEL : ui::TextKeys::kSTART);
  setVisible(scene_.lobbyNode("CountdownPanel"), hostStart_);
  setInteractable(scene_.lobbyNode("LobbyButtonGroup/ButtonLeave"), !hostStart_);
  // The room is closed during the countdown, so that nobody joins a match about to start, and
  // opens again on a cancel.
  net.setRoomOpen(!hostStart_);
  if (hostStart_) {
    // Each start counts from the full length. A cancel leaves the rest of the time in place, which
    // does no harm, as runCountdown ignores it while hostStart_ is false.
    startTimer_ = timings_.startCountdown;
    audio.PlaySound(ui::Sounds::kStartGame);
    timers.invoke("StopLobbyMusic", 0.3, [this] { scene_.ctx().audio().StopMusic(); });
  } else {
    // If the cancel comes within 0.3 s of the start, the pending stop would otherwise silence the
    // lobby song started again just below.
    timers.cancelInvoke("StopLobbyMusic");
    audio.StopSound(ui::Sounds::kStartGame);
    audio.PlayMusic2(ui::Sounds::kLobbySong, false);
  }
  slots_.refresh(0);
  slots_.lock(hostStart_);
}

// --- placement ------------------------------------------------------------------------------------------------

void MatchStart::placeAvatars() {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  // The starting point is random, so two clients placing avatars would send positions that
  // disagree; one client decides for all.
  if (!net.isMasterClient()) return;
  net.setRoomOpen(false);
  auto& world = ctx.world();
  auto place = [&](E_Team side, const std::vector<Vec3>& points) {
    auto avatars = sideAvatars(world, side);
    // Also guards the draw and the rotation below, which need at least one point. Only this side
    // is skipped; the other is still placed.
    if (points.empty()) {
      ctx.log().error("the map has no {} spawn points", avatar::teamName(side));
      return;
    }
    const size_t start = static_cast<size_t>(world.random().range(0, static_cast<int>(points.size())));
    // Gives one position per avatar, so where[i] stays in range even with more avatars than
    // points.
    auto where = spawnRotation(points, avatars.size(), start);
    for (size_t i = 0; i < avatars.size(); ++i)
      if (auto* v = avatars[i]->getComponent<client::NetView>())
        v->rpc(avatar::calls::kSetPlayerPosition, net::RpcTarget::AllViaServer, where[i]);
  };
  place(E_Team::ROBBER, points_.robberSpawnpoints);
  place(E_Team::POLICE, points_.policeSpawnpoints);
}

// --- host reminder --------------------------------------------------------------------------------------------

void MatchStart::remindHost() {
  // onStartWarning_ means that a reminder is already waiting on its timer. Without this check each
  // slot refresh would begin another chain, and the sounds would pile up.
  if (!scene_.isMaster() || onStartWarning_ || hostStart_) return;
  reminderStep();
}

// Plays one reminder and queues the next for 3 s later. The chain ends by itself as soon as a
// start runs, the match has begun or a place empties.
void MatchStart::reminderStep() {
  if (hostStart_ || phase_.started() || !slots_.allPlacesFilled()) return;
  scene_.playAnimation(kNotifiedAnimation);
  scene_.ctx().audio().PlaySound(ui::Sounds::kNotifyHostStart);
  onStartWarning_ = true;
  scene_.timers().invoke("HostReminder", 3.0, [this] {
    // Cleared before the conditions are tested again, so that a chain that ends here can be begun
    // anew by a later remindHost.
    onStartWarning_ = false;
    if (!hostStart_) reminderStep();
  });
}

void MatchStart::describe(nlohmann::json& out) const {
  out["debugMode"] = timings_.debugMode;
  out["checkingUpdate"] = checkingUpdate_;
  out["hostStart"] = hostStart_;
  out["startTimer"] = startTimer_;
  out["autoStartEnable"] = autoStartEnable_;
  out["autoStartTimer"] = autoStartTimer_;
  out["onStartWarning"] = onStartWarning_;
}

}  // namespace kop::match
