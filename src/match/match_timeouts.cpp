/*
 * Makes a host leave the room after waiting alone, or keeping the window unfocused, for too long.
 * focusChanged only arms or disarms the idle countdown; update runs both countdowns and, when one
 * expires, stores the reason as a preference and calls leaveRoom if it is set. Outside a room
 * neither countdown moves.
 */
#include "match/match_timeouts.h"
#include "ui/text_keys.h"

#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/match_scene.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {

void MatchTimeouts::focusChanged(bool hasFocus) {
  if (hasFocus) {
    unfocused_ = false;
    return;
  }
  // A repeated loss of focus must not refill a countdown that is already running.
  if (unfocused_) return;
  unfocused_ = true;
  unfocusTimer_ = kUnfocusSeconds;
}

void MatchTimeouts::update(float dt) {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  if (!net.inRoom()) return;
  auto& text = ctx.text();
  const auto* room = net.currentRoom();
  auto leaveLabel = [&](const std::string& label) {
    for (auto* b : scene_.leaveButtons()) b->text = label;
  };
  if (room && room->isVisible) {
    if (!loneHost_) {
      // Refilled at each update while the host is not alone, so a new wait starts from the full
      // time.
      loneHostTimer_ = loneHostSeconds_;
      leaveLabel(text.text(ui::TextKeys::kINGAMELEAVE));
    } else {
      loneHostTimer_ -= dt;
      if (loneHostTimer_ > 0) {
        // Cutting off the fraction and adding 1 keeps the label from showing 0: 9.4 s left reads
        // 10, and 0.3 s reads 1.
        leaveLabel(text.text(ui::TextKeys::kINGAMELEAVE) + "(" + std::to_string(static_cast<int>(loneHostTimer_) + 1) +
                   ")");
      } else {
        loneHost_ = false;
        leaveLabel(text.text(ui::TextKeys::kINGAMELEAVE));
        if (net.isMasterClient() && leaveRoom) {
          // The main menu tells the host why it is back there.
          ctx.world().prefs().setString(ui::prefs::kHostLeaveRoom, ui::prefs::kYes);
          leaveRoom();
        }
        // Returning here keeps the idle check below from leaving the room a second time in the
        // same update.
        return;
      }
    }
  }
  // For a client that is not the master the idle countdown pauses but stays armed.
  if (unfocused_ && net.isMasterClient()) {
    unfocusTimer_ -= dt;
    if (unfocusTimer_ <= 0) {
      unfocused_ = false;
      if (leaveRoom) leaveRoom();
      ctx.world().prefs().setString(ui::prefs::kIdleTooLong, ui::prefs::kYes);
    }
  }
}

void MatchTimeouts::describe(nlohmann::json& out) const {
  out["timeoutDuration"] = loneHostSeconds_;
  out["timeoutTimer"] = loneHostTimer_;
  out["timeoutEnable"] = loneHost_;
}

}  // namespace kop::match
