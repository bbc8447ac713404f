/*
 * Gives the parts of the match controller their shared lookups and counts the animations they
 * trigger. Views and nodes are searched for at each call and not kept, so a node that is added or
 * removed later is handled, and callers must expect nullptr.
 */
#include "match/match_scene.h"

#include "client/context.h"
#include "client/net_view.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"

#include <nlohmann/json.hpp>

namespace kop::match {

client::NetView* MatchScene::view() const { return owner_.gameObject().getComponent<client::NetView>(); }

bool MatchScene::isMaster() const { return ctx_.net().isMasterClient(); }

engine::UiNode* MatchScene::lobbyNode(const std::string& relative) const {
  return node(std::string(kMatchLobbyPath) + "/" + relative);
}

engine::UiNode* MatchScene::node(const std::string& path) const { return ctx_.world().ui().find(path); }

std::vector<engine::UiNode*> MatchScene::leaveButtons() const {
  std::vector<engine::UiNode*> out;
  // A missing button is left out, so the list may be empty but holds no null.
  if (auto* n = node("CanvasRoot/SafeAreaUI/IngameSettings/ButtonLeave")) out.push_back(n);
  if (auto* n = lobbyNode("LobbyButtonGroup/ButtonLeave")) out.push_back(n);
  return out;
}

void MatchScene::playAnimation(std::string_view clip) const {
  auto it = animationPlays_.find(clip);
  // The map compares string views directly, so a std::string is built only on a clip's first play.
  if (it == animationPlays_.end()) it = animationPlays_.emplace(std::string(clip), 0).first;
  ++it->second;
}

int MatchScene::animationPlays(std::string_view clip) const {
  auto it = animationPlays_.find(clip);
  return it == animationPlays_.end() ? 0 : it->second;
}

void MatchScene::describeAnimations(nlohmann::json& out) const {
  // Starting from an explicit object gives {} instead of null when nothing has played.
  nlohmann::json plays = nlohmann::json::object();
  for (const auto& [clip, n] : animationPlays_) plays[clip] = n;
  out["uiAnimations"] = plays;
}

void MatchScene::showSidePick() const {
  auto* panel = lobbyNode("SidePickPanel");
  // Without the panel no animation is counted either.
  if (!panel) return;
  panel->setVisible(true);
  playAnimation(kRoleSelectionAnimation);
}

// Accepts null, so the result of a node lookup can be passed in unchecked.
void setVisible(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}

void setInteractable(engine::UiNode* n, bool on) {
  if (n) n->setInteractable(on);
}

}  // namespace kop::match
