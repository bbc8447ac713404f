#pragma once
// What every part of the match controller shares: the client, the controller's own component (its named
// timers die with it) and its scene view, and the lobby screen's nodes.
#include <string>
#include <vector>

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

 private:
  client::ClientContext& ctx_;
  engine::Component& owner_;
};

void setVisible(engine::UiNode* n, bool on);
void setInteractable(engine::UiNode* n, bool on);

}  // namespace kop::match
