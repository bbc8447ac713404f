// The in-room lobby's screen, remote calls and operations, and what happens on entering the map scene.
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/button_avatar.h"
#include "match/button_status.h"
#include "match/choose_for_me_countdown.h"
#include "match/game_manager.h"
#include "match/lobby_feed.h"
#include "match/lobby_util.h"
#include "net/screen_loader.h"
#include "net/ui_clone.h"
#include "ui/audio_manager.h"
#include "ui/localisation.h"

namespace kop::match {
namespace {

constexpr const char* kLobbyPath = "CanvasRoot/SafeAreaUI/P_Lobby";

// Nodes the lobby drives that the screen layout may not carry; made bare so the logic always has them.
void ensureNode(engine::UiTree& ui, const std::string& parent, const std::string& name, engine::UiKind kind,
                bool visible) {
  auto* p = ui.find(parent);
  if (!p || p->findChild(name)) return;
  p->addChild(name, kind).setVisible(visible);
}

void ensureSlotTemplate(engine::UiTree& ui) {
  const std::string group = std::string(kLobbyPath) + "/SlotGroup";
  ensureNode(ui, kLobbyPath, "SlotGroup", engine::UiKind::Panel, true);
  ensureNode(ui, group, "RobberSlots", engine::UiKind::Panel, true);
  ensureNode(ui, group, "PoliceSlots", engine::UiKind::Panel, true);
  if (ui.find(group + "/SlotTemplate")) return;
  auto& t = ui.find(group)->addChild("SlotTemplate", engine::UiKind::Button);
  t.setVisible(false);
  t.addChild("NameText", engine::UiKind::Label);
  t.addChild("HeadIcon", engine::UiKind::Image);
  t.addChild("JailedMark", engine::UiKind::Image).setVisible(false);
  t.addChild("MoneyBagMark", engine::UiKind::Image).setVisible(false);
  t.addChild("RankBadge", engine::UiKind::Image);
  auto& options = t.addChild("OptionGroup", engine::UiKind::Panel);
  options.setVisible(false);
  for (const char* b : {"AssignHost", "SwapRole", "KickPlayer", "Mute", "Unmute"})
    options.addChild(b, engine::UiKind::Button);
  auto& qc = t.addChild("QuickchatCanvas", engine::UiKind::Panel);
  qc.setVisible(false);
  qc.addChild("Bubble", engine::UiKind::Image).addChild("QuickchatText", engine::UiKind::Label);
  t.addChild("TalkingIcon", engine::UiKind::Image).setVisible(false);
}

}  // namespace

engine::UiNode* GameManager::lobbyNode(const std::string& relative) const {
  return ctx_.world().ui().find(std::string(kLobbyPath) + "/" + relative);
}

void GameManager::setUpLobby() {
  auto& world = ctx_.world();
  net::ensureCanvas(world);
  if (auto st = net::mergeScreen(world, "lobby.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx_.log().warn("lobby layout: {}", st.message);
  auto& ui = world.ui();
  if (!ui.find(kLobbyPath)) ui.find("CanvasRoot/SafeAreaUI")->addChild("P_Lobby", engine::UiKind::Panel);
  ensureSlotTemplate(ui);
  for (const char* n : {"HostText", "NetworkText"}) ensureNode(ui, kLobbyPath, n, engine::UiKind::Label, true);
  ensureNode(ui, kLobbyPath, "SidePickPanel", engine::UiKind::Panel, true);
  ensureNode(ui, kLobbyPath, "LobbyButtonGroup", engine::UiKind::Panel, true);
  ensureNode(ui, kLobbyPath, "CountdownPanel", engine::UiKind::Panel, false);
  ensureNode(ui, std::string(kLobbyPath) + "/CountdownPanel", "CountdownText", engine::UiKind::Label, true);
  ensureNode(ui, kLobbyPath, "RoomInfoPanel", engine::UiKind::Panel, true);
  ensureNode(ui, std::string(kLobbyPath) + "/RoomInfoPanel", "RoomCodeText", engine::UiKind::Label, true);
  ensureNode(ui, std::string(kLobbyPath) + "/RoomInfoPanel", "ButtonCopyCode", engine::UiKind::Button, false);
  ensureNode(ui, std::string(kLobbyPath) + "/LobbyButtonGroup", "ButtonStart", engine::UiKind::Button, true);
  ensureNode(ui, std::string(kLobbyPath) + "/LobbyButtonGroup", "ButtonLeave", engine::UiKind::Button, true);
  ensureNode(ui, kLobbyPath, "MoneyBagTimerText", engine::UiKind::Label, false);
  // Side banners and the two feeds.
  ensureNode(ui, kLobbyPath, "RobberRole", engine::UiKind::Label, false);
  ensureNode(ui, kLobbyPath, "PoliceRole", engine::UiKind::Label, false);
  ensureNode(ui, kLobbyPath, "ConnectionFeed", engine::UiKind::Panel, true);
  ensureNode(ui, kLobbyPath, "GameplayFeed", engine::UiKind::Panel, true);
  if (auto* l = lobbyNode("RobberRole"); l && l->text.empty()) l->text = ctx_.text().text("ROBBER");
  if (auto* l = lobbyNode("PoliceRole"); l && l->text.empty()) l->text = ctx_.text().text("POLICE");

  auto* view = gameObject().getComponent<client::NetView>();
  view->registerRpc("NotifyPlayerLeft", this, &GameManager::NotifyPlayerLeft);
  view->registerRpc("NotifyNewHost", this, &GameManager::NotifyNewHost);
  view->registerRpc("NotifyCaughtRobber", this, &GameManager::NotifyCaughtRobber);
  view->registerRpc("NotifyReleaseRobber", this, &GameManager::NotifyReleaseRobber);
  view->registerRpc("NotifyEscapeByLockpick", this, &GameManager::NotifyEscapeByLockpick);
  view->registerRpc("NotifyMoneybagTaken", this, &GameManager::NotifyMoneybagTaken);
  view->registerRpc("SetAutoTimerON", this, &GameManager::SetAutoTimerON);
  view->registerRpc("SetAutoTimerOFF", this, &GameManager::SetAutoTimerOFF);
  view->registerRpc("HostStartOrCancel", this, &GameManager::HostStartOrCancel);
  view->registerRpc("HostStartOrCancelRPC", this, &GameManager::HostStartOrCancelRPC);
  view->registerRpc("AvatarPopupQuickchat", this, &GameManager::AvatarPopupQuickchat);

  auto& ops = world.ops();
  const auto h = handle();
  ops.addSimple(
      "GameManager.RandomRoleAssigned", [this] { RandomRoleAssigned(); }, h);
  ops.addSimple(
      "GameManager.HostStartOrCancel", [this] { HostStartOrCancel(); }, h);
  ops.addSimple(
      "GameManager.ToggleRoomCode", [this] { ToggleRoomCode(); }, h);
  ops.addSimple(
      "GameManager.CopyRoomCode", [this] { CopyRoomCode(); }, h);
  ops.addSimple(
      "GameManager.DelaySoundStart", [this] { DelaySoundStart(); }, h);
  ops.addSimple(
      "GameManager.OpenCharacterChange", [this] { OpenCharacterChange(); }, h);
  ops.addSimple(
      "GameManager.UpdateManualRoleCount", [this] { UpdateManualRoleCount(); }, h);
  ops.addSimple(
      "GameManager.UpdateAvatarSlot", [this] { UpdateAvatarSlot(0); }, h);
  // Slot operations by side and place: "GameManager.OpenSlot Robber 0", "GameManager.SwapSlot Police 1"...
  auto slotOp = [this, &ops, h](const char* name, void (ButtonAvatar::*fn)()) {
    ops.addTyped<std::string, int>(
        name,
        [this, fn](const std::string& side, int index) -> engine::Status {
          auto* slot = slotAt(side, index);
          if (!slot) return engine::Status::failure("no " + side + " slot " + std::to_string(index));
          (slot->*fn)();
          return engine::Status::success();
        },
        h);
  };
  slotOp("GameManager.OpenSlot", &ButtonAvatar::OpenOptions);
  slotOp("GameManager.SwapSlot", &ButtonAvatar::SwapRole);
  slotOp("GameManager.KickSlot", &ButtonAvatar::KickPlayer);
  slotOp("GameManager.MakeHostSlot", &ButtonAvatar::MakeHost);
  slotOp("GameManager.MuteSlot", &ButtonAvatar::Mute);
  slotOp("GameManager.UnmuteSlot", &ButtonAvatar::Unmute);

  // Press state of the in-match action buttons; the grab button runs the local avatar's grab.
  for (const char* name : {"ButtonDash", "ButtonItem", "ButtonGrab"})
    if (auto* b = ui.find(std::string(avatar::kControllerGroupPath) + "/" + name)) {
      const bool grab = std::string_view(name) == "ButtonGrab";
      buttonStatuses.push_back(std::make_unique<ButtonStatus>(*b, grab, [this](engine::ObjectHandle owner) {
        auto* obj = owner.alive() ? owner.get() : localPlayerGO.get();
        if (auto* p = obj ? obj->getComponent<avatar::PlayerControllerNet>() : nullptr) p->GrabExecute();
      }));
    }

  // The automatic side choice counts while the side pick panel shows.
  gameObject().addComponent<ChooseForMeCountdown>(ctx_);
}

void GameManager::setHostLine(const std::string& masterName) {
  if (auto* l = lobbyNode("HostText")) l->text = ctx_.text().text("INGAMEHOST") + ": " + masterName;
}

void GameManager::startLobby() {
  auto& net = ctx_.net();
  const auto* room = net.currentRoom();
  if (const auto* master = net.player(net.masterActor())) setHostLine(master->nickname);
  roomCode = room ? room->name : std::string();
  if (auto* l = lobbyNode("RoomInfoPanel/RoomCodeText")) l->text = roomCode;
  if (auto* l = lobbyNode("RoomInfoPanel/RoomNameText"); l && room) {
    auto it = room->properties.find("roomDisplayName");
    if (it != room->properties.end())
      if (const auto* s = std::get_if<std::string>(&it->second)) l->text = *s;
  }
  if (auto* b = lobbyNode("LobbyButtonGroup/ButtonStart")) b->setVisible(net.isMasterClient());

  // One slot button per place, robbers first.
  auto* robberParent = lobbyNode("SlotGroup/RobberSlots");
  auto* policeParent = lobbyNode("SlotGroup/PoliceSlots");
  auto* tmpl = lobbyNode("SlotGroup/SlotTemplate");
  robberAvatars.clear();
  policeAvatars.clear();
  for (int side = 0; side < 2 && tmpl; ++side) {
    const bool robber = side == 0;
    auto* parent = robber ? robberParent : policeParent;
    parent->removeAllChildren();
    const int count = robber ? robberSlot : policeSlot;
    for (int i = 0; i < count; ++i) {
      auto& n = net::cloneUiNode(*tmpl, *parent, (robber ? "Robber" : "Police") + std::to_string(i));
      n.setVisible(true);
      auto slot = std::make_unique<ButtonAvatar>(ctx_, *this, n, robber, i);
      slot->CloseOptions();
      slot->Reset(localPlayerGO);
      (robber ? robberAvatars : policeAvatars).push_back(std::move(slot));
    }
  }

  ToggleRoomCode();
  net.setLocalPlayerProperties({{"Role", std::string()}, {"DoneSelectRole", std::string()}});
  invoke("LobbyMusic", 2.0, [this] { ctx_.audio().PlayMusic2("PS_BGM_LobbySong", true); });
  checkingUpdate = true;
  frequentTimer = frequentDur;
  isPrivateRoom = room && !room->isVisible;
  if (auto* panel = lobbyNode("SidePickPanel")) panel->setVisible(true);
  UpdateManualRoleCount();
}

ButtonAvatar* GameManager::slotAt(const std::string& side, int index) const {
  const auto& list = side == "Robber" ? robberAvatars : side == "Police" ? policeAvatars : robberAvatars;
  if ((side != "Robber" && side != "Police") || index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)].get();
}

void GameManager::CloseAvatarSlotMenus() {
  ++slotMenuCloses;
  for (auto* list : {&robberAvatars, &policeAvatars})
    for (auto& s : *list) s->CloseOptions();
}

// --- players coming and going ---------------------------------------------------------------------------------

void GameManager::onPlayerEntered(const net::PlayerView& player) {
  auto& net = ctx_.net();
  if (net.isMasterClient())
    if (auto* v = sceneView()) v->rpc("NotifyPlayerEnter", net::RpcTarget::All, player.nickname);
  UpdateManualRoleCount();
  for (float d : {1.f, 2.f, 4.f}) UpdateAvatarSlot(d);
}

void GameManager::onPlayerLeft(const net::PlayerView& player) {
  auto& net = ctx_.net();
  if (net.isMasterClient()) {
    if (auto* v = sceneView()) v->rpc("NotifyPlayerLeft", net::RpcTarget::All, player.nickname);
  } else if (player.isMaster) {
    // The master itself left: whoever has taken over by the next frame announces it.
    const std::string name = player.nickname;
    invoke("AnnounceDepartedMaster", 0, [this, name] {
      if (ctx_.net().isMasterClient())
        if (auto* v = sceneView()) v->rpc("NotifyPlayerLeft", net::RpcTarget::All, name);
    });
  }
  UpdateAvatarSlot(1);
}

void GameManager::onMasterClientSwitched(const net::PlayerView& newMaster) {
  auto& net = ctx_.net();
  if (newMaster.actorNumber == net.localActor())
    if (auto* v = sceneView()) v->rpc("NotifyNewHost", net::RpcTarget::All, newMaster.nickname);
  if (auto* b = lobbyNode("LobbyButtonGroup/ButtonStart")) b->setVisible(net.isMasterClient() && !gameStart);
  setHostLine(newMaster.nickname);
}

}  // namespace kop::match
