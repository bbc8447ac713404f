#pragma once
// What every part of the match controller shares: the client, the controller's own component (its named
// timers die with it) and its scene view, and the lobby screen's nodes.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kop::client {
class ClientContext;
class NetView;
}  // namespace kop::client
namespace kop::engine {
class Component;
class UiNode;
}  // namespace kop::engine

namespace kop::match {

inline constexpr const char* kMatchLobbyPath = "CanvasRoot/SafeAreaUI/P_Lobby";
// Animation clips of the lobby screen, by the names the screen's art carries.
inline constexpr std::string_view kRoleSelectionAnimation = "RoleSelectionUI";  // the side pick panel comes in
inline constexpr std::string_view kNotifiedAnimation = "Notified";              // the start button asks for a press

class MatchScene {
 public:
  MatchScene(client::ClientContext& ctx, engine::Component& owner) : ctx_(ctx), owner_(owner) {}

  client::ClientContext& ctx() const { return ctx_; }
  // Timed work of the parts runs on the controller, so that leaving the scene cancels it.
  engine::Component& timers() const { return owner_; }
  // The controller's scene view (`kGameManagerViewId`); nullptr before it is added.
  client::NetView* view() const;
  bool isMaster() const;
  // A node under the lobby screen by relative path, or anywhere by full path; nullptr when absent.
  engine::UiNode* lobbyNode(const std::string& relative) const;
  engine::UiNode* node(const std::string& path) const;
  // The leave buttons (in-match settings and lobby) whose label the lone-host time-out writes.
  std::vector<engine::UiNode*> leaveButtons() const;

  // The screen's own animations (the side pick panel's entrance, the start button's attention cue): the UI
  // tree draws no tweens, so each trigger is counted by clip name for the front end and the snapshot.
  void playAnimation(std::string_view clip) const;
  int animationPlays(std::string_view clip) const;
  void describeAnimations(nlohmann::json& out) const;
  // Shows the side pick panel with its entrance animation.
  void showSidePick() const;

 private:
  client::ClientContext& ctx_;
  engine::Component& owner_;
  // Parts hold the scene by const reference; triggering an animation changes no state they share.
  mutable std::map<std::string, int, std::less<>> animationPlays_;
};

void setVisible(engine::UiNode* n, bool on);
void setInteractable(engine::UiNode* n, bool on);

}  // namespace kop::match
