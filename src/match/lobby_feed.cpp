/*
 * Turns match events into localised feed lines and ages them frame by frame. Each notification
 * builds its text and hands it to add, which stores a line and, if the screen has the container, a
 * label for it; update then advances the lines and drops the finished ones together with their
 * labels. A line holds its label weakly, so it still runs its course when the label is missing or
 * gone.
 */
#include "match/lobby_feed.h"
#include "ui/text_keys.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "engine/ui_node.h"
#include "match/match_scene.h"
#include "ui/localisation.h"

namespace kop::match {

// For a 3 s line the opacity is 0.5 at 0.15 s, 1 from 0.3 s, 0.5 again at 3.15 s and 0 from 3.3 s.
// The clamp holds it at 0 until the line is dropped at 3.6 s.
bool FeedLine::advance(float dt) {
  age += dt;
  if (age < kFade)
    alpha = age / kFade;
  else if (age < duration)
    alpha = 1;
  else
    alpha = std::clamp(1 - (age - duration) / kFade, 0.f, 1.f);
  if (auto n = node.lock()) n->setAlpha(alpha);
  return age < duration + kRemoveAfterFadeOut;
}

void MatchFeeds::add(bool gameplay, const std::string& text) {
  auto line = std::make_shared<FeedLine>();
  line->thisText = text;
  line->duration = gameplay ? kGameplayLineDuration : kConnectionLineDuration;
  if (auto* container = scene_.lobbyNode(gameplay ? "GameplayFeed" : "ConnectionFeed")) {
    // The serial runs on across both feeds and is not reset, so a new label does not share its
    // name with one still on show.
    auto& n = container->addChild("Line" + std::to_string(++serial_), engine::UiKind::Label);
    n.text = text;
    n.setAlpha(0);
    line->node = n.weak();
  }
  (gameplay ? gameplay_ : connection_).push_back(std::move(line));
}

void MatchFeeds::update(float dt) {
  for (auto* list : {&connection_, &gameplay_}) {
    for (auto it = list->begin(); it != list->end();) {
      if ((*it)->advance(dt)) {
        ++it;
        continue;
      }
      // The lock keeps the node alive while its parent lets go of it; a label already detached
      // needs no removal.
      if (auto n = (*it)->node.lock(); n && n->parent()) n->parent()->removeChild(*n);
      it = list->erase(it);
    }
  }
}

void MatchFeeds::describe(nlohmann::json& out) const {
  auto feed = [](const std::vector<std::shared_ptr<FeedLine>>& list) {
    auto a = nlohmann::json::array();
    for (const auto& l : list) a.push_back(l->thisText);
    return a;
  };
  out["ConnectionInfoList"] = feed(connection_);
  out["GameplayFeedList"] = feed(gameplay_);
}

void MatchFeeds::playerEntered(const std::string& name) {
  add(false, name + " " + scene_.ctx().text().text(ui::TextKeys::kNOTIFYHASENTERGAME));
}

void MatchFeeds::playerLeft(const std::string& name) {
  add(false, name + " " + scene_.ctx().text().text(ui::TextKeys::kNOTIFYHASLEFT));
}

void MatchFeeds::newHost(const std::string& name) {
  add(false, name + " " + scene_.ctx().text().text(ui::TextKeys::kNOTIFYASSIGNHOST));
}

void MatchFeeds::robberCaught(const std::string& policeName, const std::string& robberName) {
  add(true, "<color=#008EFF>" + policeName + "</color> " + scene_.ctx().text().text(ui::TextKeys::kNOTIFYCAUGHTROBBER) +
                " <color=#FF1C1C>" + robberName + "</color>");
}

void MatchFeeds::robberReleased(const std::string& caughtRobberName, const std::string& robberName) {
  add(true, "<color=#FF1C1C>" + caughtRobberName + "</color> " +
                scene_.ctx().text().text(ui::TextKeys::kNOTIFYRELEASEDBY) + " <color=#FF1C1C>" + robberName +
                "</color>");
}

void MatchFeeds::escapedByLockpick(const std::string& caughtRobberName) {
  add(true,
      "<color=#FF1C1C>" + caughtRobberName + "</color> " + scene_.ctx().text().text(ui::TextKeys::kNOTIFYESCAPED));
}

void MatchFeeds::moneybagTaken(const std::string& robberName) {
  auto& text = scene_.ctx().text();
  add(true, "<color=#FF1C1C>" + robberName + "</color> " + text.text(ui::TextKeys::kNOTIFYHASPICKUP) +
                " <color=green>" + text.text(ui::TextKeys::kMONEYBAG) + "</color>!");
}

}  // namespace kop::match
