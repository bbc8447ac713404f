// Taking a side, the random side, the placement at the match start, and the slot actions that act on
// other players (swap, kick, make host) and the quick-chat bubble over a slot.
#include <spdlog/spdlog.h>

#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "net/client_services.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

void setVisible(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}

}  // namespace

void GameManager::SpawnRobber() { spawn(avatar::E_Team::ROBBER); }
void GameManager::SpawnPolice() { spawn(avatar::E_Team::POLICE); }

void GameManager::spawn(avatar::E_Team team) {
  auto& net = ctx_.net();
  auto& world = ctx_.world();
  const bool police = team == avatar::E_Team::POLICE;
  const std::string side(avatar::teamName(team));
  if (!net.inRoom()) {
    ctx_.log().warn("cannot take the {} side outside a room", side);
    return;
  }
  if (countRole(net, side) >= (police ? policeSlot : robberSlot)) {
    ctx_.log().info("the {} side is full", side);
    setVisible(lobbyNode("SidePickPanel"), true);
    UpdateManualRoleCount();
    return;
  }

  net.setLocalPlayerProperties({{"Role", side}, {"DoneSelectRole", std::string(ui::prefs::kYes)}});
  UpdateManualRoleCount();
  setVisible(lobbyNode("RobberRole"), !police);
  setVisible(lobbyNode("PoliceRole"), police);
  world.prefs().setString(ui::prefs::kCurrentTeam, side);

  const std::string resource =
      ctx_.resources().characterName(police ? avatar::kPoliceResource : avatar::kRobberResource);
  const Vec3 at = mapPoints.waitingSpawnPoint + Vec3{world.random().range(0.f, 3.f), world.random().range(0.f, 3.f), 0};
  engine::ObjectHandle avatarHandle = ctx_.instantiate(resource, at);
  auto* obj = avatarHandle.get();
  if (!obj) {
    ctx_.log().error("could not create the {} avatar", side);
    return;
  }
  localPlayerGO = avatarHandle;
  if (auto* player = obj->getComponent<avatar::PlayerControllerNet>()) player->setTeam(team);
  if (auto* collision = obj->getComponent<avatar::PlayerCollisionNet>()) collision->IgnorePlayerCollision(true);
  applyCharacterChoice(*obj, police);
  onSideTaken(team, avatarHandle);
  invoke("RebuildCharacterList", 1.0, [this, team] { onCharacterListRebuild(team); });

  setVisible(lobbyNode("SidePickPanel"), false);
  UpdateAvatarSlot(1.0f);
  invoke("HideSideBanner", 1.0, [this, police] { setVisible(lobbyNode(police ? "PoliceRole" : "RobberRole"), false); });
}

// The character the player chose last, if it is of this side and still theirs.
void GameManager::applyCharacterChoice(engine::GameObject& obj, bool police) {
  auto& prefs = ctx_.world().prefs();
  auto* player = obj.getComponent<avatar::PlayerControllerNet>();
  auto* view = obj.getComponent<client::NetView>();
  if (!player || !view || !prefs.hasKey(ui::prefs::kLastSelectCategory)) return;
  const std::string side = police ? "Police" : "Robber";
  if (prefs.getString(ui::prefs::kLastSelectCategory) != side || !prefs.hasKey(ui::prefs::kLastSelectBtnCode)) {
    player->setVariant(0);
    return;
  }
  auto& profile = net::lobbyProfile(ctx_);
  const std::string code = prefs.getString(ui::prefs::kLastSelectBtnCode);
  const int index = prefs.getInt(ui::prefs::kLastSelectBtnIndex);
  if (prefs.getString(ui::prefs::kLastSelectIsSpecial) != ui::prefs::kYes) {
    if (!profile.ownsCharacter(police, code)) {
      ctx_.log().info("the stored character {} is not owned; keeping the default look", code);
      return;
    }
    player->setVariant(index);
    view->rpc("ChangePlayerDesign", net::RpcTarget::AllBuffered, index);
  } else if (!profile.isGuest() &&
             client::DeploymentSettings::listContains(ctx_.settings().specialCharacterAccounts, profile.email())) {
    player->setVariant(index);
    view->rpc("ChangePlayerSpecialDesign", net::RpcTarget::AllBuffered, index);
  } else {
    prefs.deleteKey(ui::prefs::kLastSelectIsSpecial);
    prefs.setInt(ui::prefs::kLastSelectBtnIndex, 0);
    player->setVariant(0);
    view->rpc("ChangePlayerDesign", net::RpcTarget::AllBuffered, 0);
  }
}

void GameManager::RandomRoleAssigned() {
  auto& net = ctx_.net();
  const auto* room = net.currentRoom();
  const bool counted = room && room->playerCount >= 2;
  const int robbers = counted ? countRole(net, "Robber") : 0;
  const int police = counted ? countRole(net, "Police") : 0;
  const bool robberFree = robbers < robberSlot;
  const bool policeFree = police < policeSlot;
  if (!robberFree && !policeFree) {
    // Both sides full: drawing again would never end; let the player see the counts.
    ctx_.log().info("both sides are full; showing the side pick panel");
    setVisible(lobbyNode("SidePickPanel"), true);
    UpdateManualRoleCount();
    return;
  }
  for (;;) {
    const int draw = ctx_.world().random().range(0, 2);
    if (draw == 0 && robberFree) return SpawnRobber();
    if (draw == 1 && policeFree) return SpawnPolice();
  }
}

void GameManager::GameStart() {
  auto& net = ctx_.net();
  if (!net.isMasterClient()) return;
  net.setRoomOpen(false);
  auto& world = ctx_.world();
  auto place = [&](const char* side, const std::vector<Vec3>& points) {
    auto avatars = sideAvatars(world, side);
    if (points.empty()) {
      ctx_.log().error("the map has no {} spawn points", side);
      return;
    }
    const size_t start = static_cast<size_t>(world.random().range(0, static_cast<int>(points.size())));
    auto where = spawnRotation(points, avatars.size(), start);
    for (size_t i = 0; i < avatars.size(); ++i)
      if (auto* v = avatars[i]->getComponent<client::NetView>())
        v->rpc("SetPlayerPosition", net::RpcTarget::AllViaServer, where[i]);
  };
  place("Robber", mapPoints.robberSpawnpoints);
  place("Police", mapPoints.policeSpawnpoints);
}

// --- slot actions ---------------------------------------------------------------------------------------------

void GameManager::RequestSwapRole(const std::string& side) {
  if (gameStart) return;
  auto* obj = localPlayerGO.get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  if (!view) return;
  view->rpc("ChangeSideRole", net::RpcTarget::All, side);
}

void GameManager::KickPlayerFromGame(ButtonAvatar& slot) {
  if (!ctx_.net().isMasterClient() || gameStart) return;
  auto* obj = slot.playerGO.get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  if (!view) return;
  view->rpc("HostKickPlayer", net::RpcTarget::All);
}

void GameManager::AssignNewHost(ButtonAvatar& slot) {
  auto& net = ctx_.net();
  if (!net.isMasterClient() || gameStart) return;
  auto* obj = slot.playerGO.get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  if (!view || view->ownerActor() == net.localActor()) return;
  net.setMasterClient(view->ownerActor());
}

void GameManager::AvatarPopupQuickchat(const std::string& team, int index, const std::string& text) {
  if (team != "Police" && team != "Robber") return;
  if (auto* slot = slotAt(team, index)) slot->ShowQuickchat(text);
}

void GameManager::CloseQuickchat(const std::string& team, int index) {
  if (auto* slot = slotAt(team, index)) slot->CloseQuickchat();
}

}  // namespace kop::match
