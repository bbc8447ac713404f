// The two match feeds: who enters, leaves or becomes host, and captures, releases, escapes and money-bag
// pickups, each line written by a remote call to the match controller.
#include "match/lobby_feed.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "client/context.h"
#include "engine/ui_node.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "ui/localisation.h"

namespace kop::match {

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

void GameManager::addFeedLine(bool gameplay, const std::string& text) {
  auto line = std::make_shared<FeedLine>();
  line->thisText = text;
  line->duration = gameplay ? kGameplayLineDuration : kConnectionLineDuration;
  if (auto* container = lobbyNode(gameplay ? "GameplayFeed" : "ConnectionFeed")) {
    auto& n = container->addChild("Line" + std::to_string(++feedSerial_), engine::UiKind::Label);
    n.text = text;
    n.setAlpha(0);
    line->node = n.weak();
  }
  (gameplay ? GameplayFeedList : ConnectionInfoList).push_back(std::move(line));
}

void GameManager::updateFeeds(float dt) {
  for (auto* list : {&ConnectionInfoList, &GameplayFeedList}) {
    for (auto it = list->begin(); it != list->end();) {
      if ((*it)->advance(dt)) {
        ++it;
        continue;
      }
      if (auto n = (*it)->node.lock(); n && n->parent()) n->parent()->removeChild(*n);
      it = list->erase(it);
    }
  }
}

// Who enters, leaves or takes over is the master client's to say.
void GameManager::NotifyPlayerEnter(const std::string& playerName) {
  if (!sentByMasterClient(ctx_, sceneView(), "NotifyPlayerEnter")) return;
  playerEnterNotices.push_back(playerName);
  addFeedLine(false, playerName + " " + ctx_.text().text("NOTIFYHASENTERGAME"));
}

void GameManager::NotifyPlayerLeft(const std::string& playerName) {
  if (!sentByMasterClient(ctx_, sceneView(), "NotifyPlayerLeft")) return;
  addFeedLine(false, playerName + " " + ctx_.text().text("NOTIFYHASLEFT"));
  UpdateAvatarSlot(1);
  UpdateManualRoleCount();
}

void GameManager::NotifyNewHost(const std::string& playerName) {
  if (!sentByMasterClient(ctx_, sceneView(), "NotifyNewHost")) return;
  addFeedLine(false, playerName + " " + ctx_.text().text("NOTIFYASSIGNHOST"));
  setHostLine(playerName);
  UpdateAvatarSlot(2);
}

void GameManager::NotifyCaughtRobber(const std::string& policeName, const std::string& robberName) {
  addFeedLine(true, "<color=#008EFF>" + policeName + "</color> " + ctx_.text().text("NOTIFYCAUGHTROBBER") +
                        " <color=#FF1C1C>" + robberName + "</color>");
  UpdateAvatarSlot(1);
}

void GameManager::NotifyReleaseRobber(const std::string& caughtRobberName, const std::string& robberName) {
  addFeedLine(true, "<color=#FF1C1C>" + caughtRobberName + "</color> " + ctx_.text().text("NOTIFYRELEASEDBY") +
                        " <color=#FF1C1C>" + robberName + "</color>");
  UpdateAvatarSlot(1);
}

void GameManager::NotifyEscapeByLockpick(const std::string& caughtRobberName) {
  addFeedLine(true, "<color=#FF1C1C>" + caughtRobberName + "</color> " + ctx_.text().text("NOTIFYESCAPED"));
  UpdateAvatarSlot(1);
}

// The line only; the money-bag steps hook in through onMoneybagTaken.
void GameManager::NotifyMoneybagTaken(const std::string& robberName) {
  addFeedLine(true, "<color=#FF1C1C>" + robberName + "</color> " + ctx_.text().text("NOTIFYHASPICKUP") +
                        " <color=green>" + ctx_.text().text("MONEYBAG") + "</color>!");
  onMoneybagTaken(robberName);
  UpdateAvatarSlot(1);
}

}  // namespace kop::match
