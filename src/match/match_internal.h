#pragma once
// Helpers shared by the match-side sources of GameManager (match_*.cpp).
#include <string>
#include <vector>

namespace kop::client {
class ClientContext;
}
namespace kop::engine {
class UiNode;
}

namespace kop::match {

inline constexpr const char* kMatchLobbyPath = "CanvasRoot/SafeAreaUI/P_Lobby";
inline constexpr float kVictoryDelay = 1.0f;
inline constexpr float kEndScreenDelay = 2.0f;
// Longer than the officer's own count after a catch (1 s), so that on a link without lag that one ends it.
inline constexpr float kMasterRecountDelay = 1.5f;
inline constexpr const char* kRobberWinColour = "<color=#FF1C1C>";
inline constexpr const char* kPoliceWinColour = "<color=#008EFF>";

// A node under the lobby screen by relative path; nullptr when absent.
engine::UiNode* matchNode(client::ClientContext& ctx, const std::string& relative);
// The leave buttons (in-match settings and lobby) whose label the lone-host time-out writes.
std::vector<engine::UiNode*> leaveButtons(client::ClientContext& ctx);
// "mm:ss" of the money-bag clock; empty when both are 0 (the caller writes the robber-win text).
std::string matchClockLabel(float holdTimer);

}  // namespace kop::match
