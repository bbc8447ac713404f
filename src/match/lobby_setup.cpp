// The lobby screen of the map scene, the lobby's remote calls and operations, entering the scene, and the
// players coming and going.
#include <spdlog/spdlog.h>

#include "avatar/call_senders.h"
#include "avatar/money_bag.h"
#include "avatar/player_controller_net.h"
#include "avatar/world_ui.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/button_status.h"
#include "match/choose_for_me_countdown.h"
#include "match/game_manager.h"
#include "match/match_calls.h"
#include "match/match_operations.h"
#include "net/screen_loader.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"
#include "ui/text_keys.h"

namespace kop::match {
namespace {

// Nodes the lobby drives that the screen layout may not carry; made bare so the logic always has them.
void ensureNode(engine::UiTree& ui, const std::string& parent, const std::string& name, engine::UiKind kind,
                bool visible) {
  // An existing child is left as the layout made it, visibility included. A missing parent makes
  // this a silent no-op, so callers must ensure parents before their children.
  auto* p = ui.find(parent);
  if (!p || p->findChild(name)) return;
  p->addChild(name, kind).setVisible(visible);
}

// Provides the pattern that LobbySlots::build clones for each place, and the two side panels that
// hold the clones. The child names matter, because LobbySlots looks the parts up by name when it
// fills a slot.
void ensureSlotTemplate(engine::UiTree& ui) {
  const std::string group = std::string(kMatchLobbyPath) + "/SlotGroup";
  ensureNode(ui, kMatchLobbyPath, "SlotGroup", engine::UiKind::Panel, true);
  ensureNode(ui, group, "RobberSlots", engine::UiKind::Panel, true);
  ensureNode(ui, group, "PoliceSlots", engine::UiKind::Panel, true);
  // A template from the layout is taken whole; its parts are not checked or completed here.
  if (ui.find(group + "/SlotTemplate")) return;
  auto& t = ui.find(group)->addChild("SlotTemplate", engine::UiKind::Button);
  // The pattern itself stays hidden; build makes each clone visible.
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

void GameManager::setUpLobbyScreen() {
  auto& world = ctx_.world();
  // The layout merge and the fallback panel both hang below CanvasRoot/SafeAreaUI, so the canvas
  // has to come first.
  net::ensureCanvas(world);
  // A layout that fails to load is only logged, because the calls below add bare nodes for
  // whatever is absent.
  if (auto st = net::mergeScreen(world, "lobby.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx_.log().warn("lobby layout: {}", st.message);
  auto& ui = world.ui();
  const std::string lobby = kMatchLobbyPath;
  // The later lookups all go through kMatchLobbyPath, so this bare panel serves them only as long
  // as that path names the same node.
  if (!ui.find(lobby)) ui.find("CanvasRoot/SafeAreaUI")->addChild("P_Lobby", engine::UiKind::Panel);
  ensureSlotTemplate(ui);
  for (const char* n : {"HostText", "NetworkText"}) ensureNode(ui, lobby, n, engine::UiKind::Label, true);
  ensureNode(ui, lobby, "SidePickPanel", engine::UiKind::Panel, true);
  ensureNode(ui, lobby, "LobbyButtonGroup", engine::UiKind::Panel, true);
  // The panel has to be ensured before its text, as the text's parent is looked up by path. It
  // starts hidden, while the text inside is visible and appears with it.
  ensureNode(ui, lobby, "CountdownPanel", engine::UiKind::Panel, false);
  ensureNode(ui, lobby + "/CountdownPanel", "CountdownText", engine::UiKind::Label, true);
  ensureNode(ui, lobby, "RoomInfoPanel", engine::UiKind::Panel, true);
  ensureNode(ui, lobby + "/RoomInfoPanel", "RoomCodeText", engine::UiKind::Label, true);
  ensureNode(ui, lobby + "/RoomInfoPanel", "ButtonCopyCode", engine::UiKind::Button, false);
  ensureNode(ui, lobby + "/LobbyButtonGroup", "ButtonStart", engine::UiKind::Button, true);
  ensureNode(ui, lobby + "/LobbyButtonGroup", "ButtonLeave", engine::UiKind::Button, true);
  ensureNode(ui, lobby, "MoneyBagTimerText", engine::UiKind::Label, false);
  // Side banners and the two feeds.
  ensureNode(ui, lobby, "RobberRole", engine::UiKind::Label, false);
  ensureNode(ui, lobby, "PoliceRole", engine::UiKind::Label, false);
  ensureNode(ui, lobby, "ConnectionFeed", engine::UiKind::Panel, true);
  ensureNode(ui, lobby, "GameplayFeed", engine::UiKind::Panel, true);
  // Only an empty label is filled, so wording that the layout brings along is kept.
  if (auto* l = lobbyNode("RobberRole"); l && l->text.empty()) l->text = ctx_.text().text(ui::TextKeys::kROBBER);
  if (auto* l = lobbyNode("PoliceRole"); l && l->text.empty()) l->text = ctx_.text().text(ui::TextKeys::kPOLICE);
}

void GameManager::registerLobbyCalls() {
  // The view is used directly here, while the senders further down test it first, so the scene
  // must already have its view when this runs.
  auto* view = scene_.view();
  view->registerRpc(calls::kNotifyPlayerLeft, this, &GameManager::NotifyPlayerLeft);
  view->registerRpc(calls::kNotifyNewHost, this, &GameManager::NotifyNewHost);
  view->registerRpc(calls::kNotifyCaughtRobber, this, &GameManager::NotifyCaughtRobber);
  view->registerRpc(calls::kNotifyReleaseRobber, this, &GameManager::NotifyReleaseRobber);
  view->registerRpc(calls::kNotifyEscapeByLockpick, this, &GameManager::NotifyEscapeByLockpick);
  view->registerRpc(calls::kNotifyMoneybagTaken, this, &GameManager::NotifyMoneybagTaken);
  view->registerRpc(calls::kSetAutoTimerON, this, &GameManager::SetAutoTimerON);
  view->registerRpc(calls::kSetAutoTimerOFF, this, &GameManager::SetAutoTimerOFF);
  view->registerRpc(calls::kHostStartOrCancel, this, &GameManager::HostStartOrCancel);
  view->registerRpc(calls::kHostStartOrCancelRPC, this, &GameManager::HostStartOrCancelRPC);
  view->registerRpc(calls::kAvatarPopupQuickchat, this, &GameManager::AvatarPopupQuickchat);
}

void GameManager::registerLobbyOperations() {
  auto& world = ctx_.world();
  auto& ops = world.ops();
  const auto h = handle();
  ops.addSimple(
      ops::kGameManagerRandomRoleAssigned, [this] { RandomRoleAssigned(); }, h);
  ops.addSimple(
      ops::kGameManagerHostStartOrCancel, [this] { HostStartOrCancel(); }, h);
  ops.addSimple(
      ops::kGameManagerToggleRoomCode, [this] { ToggleRoomCode(); }, h);
  ops.addSimple(
      ops::kGameManagerCopyRoomCode, [this] { CopyRoomCode(); }, h);
  ops.addSimple(
      ops::kGameManagerDelaySoundStart, [this] { DelaySoundStart(); }, h);
  ops.addSimple(
      ops::kGameManagerOpenCharacterChange, [this] { OpenCharacterChange(); }, h);
  ops.addSimple(
      ops::kGameManagerUpdateManualRoleCount, [this] { UpdateManualRoleCount(); }, h);
  ops.addSimple(
      ops::kGameManagerUpdateAvatarSlot, [this] { UpdateAvatarSlot(0); }, h);
  // Slot operations by side and place: "GameManager.OpenSlot Robber 0", "GameManager.SwapSlot Police 1"...
  auto slotOp = [this, &ops, h](engine::OperationName name, void (ButtonAvatar::*fn)()) {
    // One handler serves all six slot operations: name selects the operation and fn the
    // ButtonAvatar method it runs. Both are captured by value, because the handler outlives this
    // call.
    ops.addTyped<std::string, int>(
        name,
        [this, fn](const std::string& sideText, int index) -> engine::Status {
          const auto side = sideNamed(sideText);
          // The slot is looked up on each call instead of being captured, since LobbySlots::build
          // throws the old slots away and makes new ones.
          auto* slot = side ? slotAt(*side, index) : nullptr;
          // A side name that is not recognised leaves slot null and so meets the same answer as a
          // place that does not exist, such as "no Robber slot 9".
          if (!slot) return engine::Status::failure("no " + sideText + " slot " + std::to_string(index));
          (slot->*fn)();
          // Success means that the slot was found and its method called; the method returns
          // nothing, so a request it ignored looks the same from here.
          return engine::Status::success();
        },
        h);
  };
  slotOp(ops::kGameManagerOpenSlot, &ButtonAvatar::OpenOptions);
  slotOp(ops::kGameManagerSwapSlot, &ButtonAvatar::SwapRole);
  slotOp(ops::kGameManagerKickSlot, &ButtonAvatar::KickPlayer);
  slotOp(ops::kGameManagerMakeHostSlot, &ButtonAvatar::MakeHost);
  slotOp(ops::kGameManagerMuteSlot, &ButtonAvatar::Mute);
  slotOp(ops::kGameManagerUnmuteSlot, &ButtonAvatar::Unmute);

  addActionButtons();

  // The automatic side choice counts while the side pick panel shows.
  gameObject().addComponent<ChooseForMeCountdown>(ctx_);
}

// Press state of the in-match action buttons; the grab button runs the local avatar's grab.
void GameManager::addActionButtons() {
  // A button that the screen lacks is skipped and gets no ButtonStatus, so buttonStatuses_ can
  // hold fewer than three entries and its positions do not identify the buttons.
  for (const char* name : {"ButtonDash", "ButtonItem", "ButtonGrab"})
    if (auto* b = ctx_.world().ui().find(std::string(avatar::kControllerGroupPath) + "/" + name)) {
      const bool grab = std::string_view(name) == "ButtonGrab";
      buttonStatuses_.push_back(std::make_unique<ButtonStatus>(*b, grab, [this] {
        // The avatar is looked up whenever the callback runs, so the button may be set up before
        // the player has one. With no avatar, or one without the controller component, the press
        // does nothing.
        auto* obj = localPlayer().get();
        if (auto* p = obj ? obj->getComponent<avatar::PlayerControllerNet>() : nullptr) p->GrabExecute();
      }));
    }
}

// The order matters: the slots are built after the room is entered, and the side counts are taken
// last, once the player's own role has been emptied and the places are known.
void GameManager::enterLobby() {
  auto& net = ctx_.net();
  if (auto& prefs = ctx_.world().prefs(); prefs.hasKey(ui::prefs::kDisableButton))
    prefs.deleteKey(ui::prefs::kDisableButton);
  room_.enter();
  // Decided here for the client as it stands; onMasterClientSwitched sets it again when the role
  // of master moves.
  setVisible(lobbyNode("LobbyButtonGroup/ButtonStart"), net.isMasterClient());
  slots_.build();
  // Writing empty values replaces any role or finished choice these properties held, so the player
  // enters the lobby without a side.
  net.setLocalPlayerProperties({{"Role", std::string()}, {"DoneSelectRole", std::string()}});
  start_.enter();
  scene_.showSidePick();
  slots_.updateSideCounts();
}

// --- lobby remote calls ---------------------------------------------------------------------------------------

void GameManager::HostStartOrCancel() {
  // This is reached both as a remote call and as a local operation. It goes on only when this
  // client is the master, tested first, and when the call passes as the master's own.
  if (!ctx_.net().isMasterClient() || !sentByMasterClient(ctx_, scene_.view(), calls::kHostStartOrCancel.name()))
    return;
  start_.requestStart();
}

void GameManager::HostStartOrCancelRPC() {
  // Any client may run this, not only the master, since the one condition is that the master sent
  // it. A single call serves both starting and cancelling, and start_ settles which it is.
  if (sentByMasterClient(ctx_, scene_.view(), calls::kHostStartOrCancelRPC.name())) start_.startOrCancel();
}

void GameManager::SetAutoTimerON() {
  // The receiver tests the sender and then changes only its own start_, so each client holds its
  // own copy of the auto-start setting.
  if (sentByMasterClient(ctx_, scene_.view(), calls::kSetAutoTimerON.name())) start_.setAutoStart(true);
}

void GameManager::SetAutoTimerOFF() {
  if (sentByMasterClient(ctx_, scene_.view(), calls::kSetAutoTimerOFF.name())) start_.setAutoStart(false);
}

// A player shows its quick-chat phrase over a slot of its own side only (the slots may not show it yet).
void GameManager::AvatarPopupQuickchat(const std::string& team, int index, const std::string& text) {
  // The side has to be known before the sender can be judged, because the test below asks whether
  // the sender owns an avatar on it.
  auto side = sideNamed(team);
  if (!side) return;
  if (avatar::CallSender from(ctx_, scene_.view(), calls::kAvatarPopupQuickchat.name());
      !from.allowedIf(from.ownsAvatarOf(*side), "has no avatar on that side"))
    return;
  // The index needs no range test here; showQuickchat looks the slot up and drops the phrase when
  // there is no such place.
  slots_.showQuickchat(*side, index, text);
}

void GameManager::CloseQuickchat(const std::string& team, int index) {
  if (auto side = sideNamed(team)) slots_.closeQuickchat(*side, index);
}

// Who enters, leaves or takes over is the master client's to say.
void GameManager::NotifyPlayerEnter(const std::string& playerName) {
  if (sentByMasterClient(ctx_, scene_.view(), calls::kNotifyPlayerEnter.name())) feeds_.playerEntered(playerName);
}

void GameManager::NotifyPlayerLeft(const std::string& playerName) {
  // The test comes before any change, so a refused call leaves the feed, the slots and the counts
  // as they were.
  if (!sentByMasterClient(ctx_, scene_.view(), calls::kNotifyPlayerLeft.name())) return;
  feeds_.playerLeft(playerName);
  // The slots are redrawn from the avatars in the world a second later, while the counts come from
  // the players' roles and are updated at once.
  slots_.refresh(1);
  slots_.updateSideCounts();
}

void GameManager::NotifyNewHost(const std::string& playerName) {
  if (!sentByMasterClient(ctx_, scene_.view(), calls::kNotifyNewHost.name())) return;
  feeds_.newHost(playerName);
  // onMasterClientSwitched writes the same line locally, so the host's name does not depend on
  // this call arriving.
  room_.setHostLine(playerName);
  slots_.refresh(2);
}

// A feed line is the word of the player it is about: the officer who caught, the robber who got out.
void GameManager::NotifyCaughtRobber(const std::string& policeName, const std::string& robberName) {
  // The first name has to be the sender's own. A call that names officer Ann but comes from Bob is
  // refused, so the capture must be announced from the officer's client.
  if (avatar::CallSender from(ctx_, scene_.view(), calls::kNotifyCaughtRobber.name());
      !from.allowedIf(from.isNamed(policeName), "is not the officer it names"))
    return;
  feeds_.robberCaught(policeName, robberName);
  slots_.refresh(1);
}

void GameManager::NotifyReleaseRobber(const std::string& caughtRobberName, const std::string& robberName) {
  // The sender must be the first name, the robber who was freed, and not the second, the robber
  // who did the freeing. Swapping the arguments at the sending end would get the call refused.
  if (avatar::CallSender from(ctx_, scene_.view(), calls::kNotifyReleaseRobber.name());
      !from.allowedIf(from.isNamed(caughtRobberName), "is not the freed robber it names"))
    return;
  feeds_.robberReleased(caughtRobberName, robberName);
  slots_.refresh(1);
}

void GameManager::NotifyEscapeByLockpick(const std::string& caughtRobberName) {
  if (avatar::CallSender from(ctx_, scene_.view(), calls::kNotifyEscapeByLockpick.name());
      !from.allowedIf(from.isNamed(caughtRobberName), "is not the robber it names"))
    return;
  feeds_.escapedByLockpick(caughtRobberName);
  slots_.refresh(1);
}

// The bag's owner (the master client, or the last thrower) announces who took it.
void GameManager::NotifyMoneybagTaken(const std::string& robberName) {
  // Being the master is enough; the search for an owned money bag is made only for another sender,
  // because the test stops at the first true half.
  if (avatar::CallSender from(ctx_, scene_.view(), calls::kNotifyMoneybagTaken.name());
      !from.allowedIf(from.isMaster() || from.ownsObjectMadeFrom(avatar::kMoneyBagResource), "owns no money bag"))
    return;
  feeds_.moneybagTaken(robberName);
  // The feed line is shown in either case, but the clock hears of the bag only once the match
  // rules are hooked up.
  if (rulesHooked_) clock_.bagTaken();
  slots_.refresh(1);
}

// --- players coming and going ---------------------------------------------------------------------------------

void GameManager::onPlayerEntered(const net::PlayerView& player) {
  // Only the master sends, and it sends to all, so an arrival gives one feed line per client and
  // not one for each client that noticed it.
  if (scene_.isMaster())
    if (auto* v = scene_.view()) v->rpc(calls::kNotifyPlayerEnter, net::RpcTarget::All, player.nickname);
  slots_.updateSideCounts();
  // A slot shows an avatar, not a player, and the avatar may turn up some time after its player.
  // Each pass shows what is there by then, so one that arrives after 3 s is caught by the pass at
  // 4 s.
  for (float d : {1.f, 2.f, 4.f}) slots_.refresh(d);
}

void GameManager::onPlayerLeft(const net::PlayerView& player) {
  if (scene_.isMaster()) {
    if (auto* v = scene_.view()) v->rpc(calls::kNotifyPlayerLeft, net::RpcTarget::All, player.nickname);
  } else if (player.isMaster) {
    // The master itself left: whoever has taken over by the next frame announces it.
    const std::string name = player.nickname;
    // The name is copied into the callback because the player reference need not outlive this
    // call. The master test sits inside it, so it is answered when the callback runs and not now.
    invoke("AnnounceDepartedMaster", 0, [this, name] {
      if (scene_.isMaster())
        if (auto* v = scene_.view()) v->rpc(calls::kNotifyPlayerLeft, net::RpcTarget::All, name);
    });
  }
  // NotifyPlayerLeft asks for a refresh too; this one makes sure the slots are redrawn even if no
  // announcement arrives.
  slots_.refresh(1);
  if (rulesHooked_) end_.playerLeft();
}

void GameManager::onMasterClientSwitched(const net::PlayerView& newMaster) {
  auto& net = ctx_.net();
  // Only the client that has become master announces it, which keeps the feed to one line per
  // switch.
  if (newMaster.actorNumber == net.localActor())
    if (auto* v = scene_.view()) v->rpc(calls::kNotifyNewHost, net::RpcTarget::All, newMaster.nickname);
  // This also hides the button on a client that is no longer master, and keeps it hidden for a new
  // master once the match has started.
  setVisible(lobbyNode("LobbyButtonGroup/ButtonStart"), net.isMasterClient() && !phase_.started());
  room_.setHostLine(newMaster.nickname);
  // This is not limited to the new master, so the call by itself does not tell end_ that this
  // client has taken over.
  if (rulesHooked_) end_.takeOver();
}

}  // namespace kop::match
