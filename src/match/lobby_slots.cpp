// Slot refresh and side counts of the in-room lobby.
#include <spdlog/spdlog.h>

#include "avatar/player_controller_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/character_catalog.h"
#include "engine/color.h"
#include "engine/game_object.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "ui/localisation.h"

namespace kop::match {
namespace {

engine::Color rgba(const std::uint8_t (&c)[4]) { return engine::Color::rgba8(c[0], c[1], c[2], c[3]); }

}  // namespace

void GameManager::UpdateAvatarSlot(float delay) {
  ++slotRefreshRequests;
  lastSlotRefreshDelay = delay;
  if (delay <= 0) {
    refreshSlotsNow();
    return;
  }
  invoke("UpdateAvatarSlot" + std::to_string(++refreshSerial_), delay, [this] { refreshSlotsNow(); });
}

bool GameManager::allPlacesFilled() const {
  const auto& w = ctx_.world();
  return static_cast<int>(sideAvatars(w, "Robber").size()) >= robberSlot &&
         static_cast<int>(sideAvatars(w, "Police").size()) >= policeSlot;
}

void GameManager::refreshSlotsNow() {
  auto& net = ctx_.net();
  if (!net.inRoom()) return;
  for (auto* list : {&robberAvatars, &policeAvatars})
    for (auto& s : *list) s->Reset(localPlayerGO);

  auto& world = ctx_.world();
  auto fill = [&](std::vector<std::unique_ptr<ButtonAvatar>>& slots, int places, const char* side, bool robbers) {
    auto avatars = sideAvatars(world, side);
    if (avatars.empty()) return avatars.size();
    if (static_cast<int>(avatars.size()) > places) {
      // Too many on this side: nobody is shown, and the master sends the first surplus avatar away.
      if (net.isMasterClient() && places >= 0)
        if (auto* v = avatars[static_cast<size_t>(places)]->getComponent<client::NetView>()) {
          ctx_.log().info("{} side is over its {} places; sending one away", side, places);
          v->rpc("RemoveAdditionalPlayer", net::RpcTarget::All);
        }
      return avatars.size();
    }
    for (size_t i = 0; i < avatars.size() && i < slots.size(); ++i) {
      auto& slot = *slots[i];
      auto* obj = avatars[i];
      auto* player = obj->getComponent<avatar::PlayerControllerNet>();
      auto* view = obj->getComponent<client::NetView>();
      if (auto* head = slot.part("HeadIcon")) {
        const auto* look = player ? player->characterLook() : nullptr;
        head->sprite = look ? look->iconHead : std::string();
        head->color = engine::Color::white();
      }
      auto* name = slot.part("NameText");
      if (name) name->text = view ? view->ownerNickname() : std::string();
      if (robbers) {
        const auto* robber = obj->getComponent<avatar::RobberNet>();
        const bool jailed = robber && robber->isCaught;
        if (auto* n = slot.node()) n->color = rgba(jailed ? kJailedTint : kSlotTint);
        if (name) name->color = jailed ? rgba(kJailedName) : engine::Color::white();
        if (auto* m = slot.part("JailedMark")) m->setVisible(jailed);
        if (auto* m = slot.part("MoneyBagMark")) m->setVisible(carriesMoneybag && carriesMoneybag(*obj));
      }
      if (auto* badge = slot.part("RankBadge")) {
        const auto* rank = obj->getComponent<avatar::PlayerRankNet>();
        const int level = rank ? rank->rankLevel : 0;
        badge->sprite = level > 0 ? "ui/rank_" + std::to_string(level) : std::string();
        badge->color = level > 0 ? engine::Color::white() : engine::Color::clear();
      }
      slot.playerGO = obj->handle();
    }
    return avatars.size();
  };
  const size_t robbers = fill(robberAvatars, robberSlot, "Robber", true);
  const size_t police = fill(policeAvatars, policeSlot, "Police", false);

  if (auto* b = lobbyNode("LobbyButtonGroup/ButtonStart")) b->setInteractable(robbers >= 1 && police >= 1);

  const bool placeFree = static_cast<int>(robbers) < robberSlot || static_cast<int>(police) < policeSlot;
  if (placeFree || hostStart) {
    if (!isPrivateRoom && net.isMasterClient())
      if (auto* v = sceneView()) v->rpc("SetAutoTimerOFF", net::RpcTarget::All);
    if (const auto* master = net.player(net.masterActor())) setHostLine(master->nickname);
  } else if (!isPrivateRoom && !autoStartEnable && net.isMasterClient()) {
    if (auto* v = sceneView()) v->rpc("SetAutoTimerON", net::RpcTarget::All);
  }

  UpdateManualRoleCount();
  if (net.isMasterClient() && gameStart) onMasterSlotRefresh();
  if (net.isMasterClient() && roomIsFull(net)) CloseAvatarSlotMenus();
}

void GameManager::UpdateManualRoleCount() {
  auto& net = ctx_.net();
  auto& text = ctx_.text();
  const int robbers = countRole(net, "Robber");
  const int police = countRole(net, "Police");
  auto side = [&](const char* button, const char* label, int count, int places) {
    const bool open = count < places;
    if (auto* b = lobbyNode(std::string("SidePickPanel/") + button)) b->setInteractable(open);
    if (auto* l = lobbyNode(std::string("SidePickPanel/") + button + "/" + label))
      l->text = open ? std::to_string(count) + " / " + std::to_string(places) : text.text("FULL");
    return open;
  };
  const bool robberOpen = side("ButtonRobber", "RobberCountText", robbers, robberSlot);
  const bool policeOpen = side("ButtonPolice", "PoliceCountText", police, policeSlot);
  if (robberOpen || policeOpen)
    if (auto* b = lobbyNode("SidePickPanel/ButtonRandom")) b->setInteractable(true);
}

}  // namespace kop::match
