/*
 * Runs the local player's emote and quick-chat wheels: loadout codes become slot labels and icons,
 * and a chosen slot becomes a remote call on the player's avatar. awake() binds the UI's named
 * operations to the methods here. Nothing can be sent until setUpWheelMapScene's listener hears
 * that a side was taken, since that is where currentPlayer and the slot contents come from. The
 * touch holders fire a slot directly, while the PC wheel remembers the hovered slot and fires it
 * on closing. Both ways end in Cooldown(), which locks the slots until update() has run the timer
 * down.
 */
#include "comms/wheel/wheel_emote_chat.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "client/context.h"
#include "client/net_view.h"
#include "comms/wheel/emote_bubble.h"
#include "comms/wheel/wheel_calls.h"
#include "comms/wheel/wheel_operations.h"
#include "economy/catalogs/catalogs.h"
#include "economy/loadouts/interaction_manager.h"
#include "engine/game_object.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "match/match_calls.h"
#include "net/screen_loader.h"
#include "ui/preference_keys.h"

namespace kop::comms {
namespace {

// The layout names its slots Slot1 to Slot4 in each group. The clearing and enabling loops cover
// exactly these, while filling follows the length of the loadout.
constexpr int kSlots = 4;

// Accepts null, so the result of node() can be passed straight in when the layout lacks that
// element.
void show(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}

}  // namespace

WheelEmoteChat::~WheelEmoteChat() {
  // An instance whose registration was refused must not unregister, so the flag from awake()
  // decides.
  if (registered_) ctx_.controllers().unregisterInstance(this);
}

void WheelEmoteChat::awake() {
  registered_ = ctx_.controllers().registerDescribed(this, "WheelEmoteChat");
  // A refused instance removes itself before binding any operation, so the handlers below belong
  // to the registered wheel.
  if (!registered_) return gameObject().destroyComponent(*this);
  auto& o = world().ops();
  const auto h = handle();
  o.addTyped<int>(
      ops::kWheelEmoteChatPopupQuickChat, [this](int s) { PopupQuickChat(s); }, h);
  o.addTyped<int>(
      ops::kWheelEmoteChatPopupEmote, [this](int s) { PopupEmote(s); }, h);
  o.addSimple(
      ops::kWheelEmoteChatShowHideQuickchat, [this] { ShowHideQuickchat(); }, h);
  o.addSimple(
      ops::kWheelEmoteChatShowHideEmote, [this] { ShowHideEmote(); }, h);
  o.addSimple(
      ops::kWheelEmoteChatShowPCWheel, [this] { ShowPCWheel(); }, h);
  o.addSimple(
      ops::kWheelEmoteChatHidePCWheel, [this] { HidePCWheel(); }, h);
  // The wheel type travels as a plain int: 1 is quick-chat, 2 is emote, and HoverEnter ignores 0.
  o.addTyped<int, int>(
      ops::kWheelEmoteChatHoverEnter, [this](int type, int slot) { HoverEnter(static_cast<wheelType>(type), slot); },
      h);
  o.addSimple(
      ops::kWheelEmoteChatHoverExit, [this] { HoverExit(); }, h);
}

engine::UiNode* WheelEmoteChat::node(const std::string& rel) const {
  return world().ui().find(std::string(kWheelPanel) + "/" + rel);
}

void WheelEmoteChat::GetSetSlot(const std::string& team) {
  const auto& loadouts = economy::interactionManager(ctx_);
  const auto& c = ctx_.catalogs();
  auto slotName = [](const char* group, int n) { return std::string(group) + "/Slot" + std::to_string(n); };
  // All labels are blanked first, so a loadout shorter than the last one leaves no old phrase
  // behind. With a team name that is neither side they stay blank.
  for (int n = 1; n <= kSlots; ++n)
    for (const char* g : {"QuickChatHolder", "PCWheelHolder/QuickchatRing"})
      if (auto* s = node(slotName(g, n)))
        if (auto* l = s->findChild("Label")) l->text.clear();
  if (team == "Police" || team == "Robber") {
    const bool police = team == "Police";
    int next = 1;
    for (const auto& code : police ? loadouts.currentPoliceChat : loadouts.currentRobberChat) {
      const auto* e = c.quickChats.chatList(police).find(code);
      if (!e) continue;  // a code the catalog lost fills no slot; the later ones move up
      for (const char* g : {"QuickChatHolder", "PCWheelHolder/QuickchatRing"})
        if (auto* s = node(slotName(g, next)))
          if (auto* l = s->findChild("Label")) l->text = e->shortText;
      ++next;
    }
  }
  // Emotes do not depend on the side, so they are filled whatever the team; the slot count starts
  // again at 1.
  int next = 1;
  for (const auto& code : loadouts.currentEmoteList) {
    const auto* e = c.emotes.emoteList.find(code);
    if (!e) continue;
    for (const char* g : {"EmoteHolder", "PCWheelHolder/EmoteRing"})
      if (auto* s = node(slotName(g, next)))
        if (auto* i = s->findChild("Icon")) i->sprite = e->displayImage;
    ++next;
  }
}

// Looks up the slot's phrase in the loadout of the side stored in the preferences, then sends it
// twice: to the bubble on every client and to the team-mates' lobby slots. The slot label shows
// shortText, but fullText is what gets sent.
void WheelEmoteChat::PopupQuickChat(int slot) {
  const std::string team = world().prefs().getString(ui::prefs::kCurrentTeam);
  if (team == "Police" || team == "Robber") {
    const bool police = team == "Police";
    const auto& loadout = police ? economy::interactionManager(ctx_).currentPoliceChat
                                 : economy::interactionManager(ctx_).currentRobberChat;
    // The lower bound is tested before the cast, as a negative slot would turn into a huge
    // unsigned index. Slot 1 reads element 0; a slot outside the loadout gives null and sends
    // nothing.
    const auto* e = slot >= 1 && static_cast<std::size_t>(slot) <= loadout.size()
                        ? ctx_.catalogs().quickChats.chatList(police).find(loadout[static_cast<std::size_t>(slot - 1)])
                        : nullptr;
    auto* avatar = currentPlayer.get();
    auto* view = avatar ? avatar->getComponent<client::NetView>() : nullptr;
    if (e && view) {
      view->rpc(calls::kDisplayQuickchat, net::RpcTarget::All, e->fullText);
      ++sent_;
      sendToTeamSlots(team, e->fullText);
    }
  }
  // Runs even when nothing was sent, so pressing an empty slot also closes the holders and starts
  // the wait.
  Cooldown();
}

// Each team-mate (the sender too) is told which of the side's lobby slots shows the sender.
void WheelEmoteChat::sendToTeamSlots(const std::string& team, const std::string& text) {
  auto* game = ctx_.controllers().get<match::GameManager>();
  auto side = rules::parseTeam(team);
  if (!game || !side) return;
  auto* gameView = game->gameObject().getComponent<client::NetView>();
  if (!gameView) return;
  const int me = ctx_.net().localActor();
  int index = -1;
  // The sender's slot is the first one whose avatar is owned by the local actor; slots without a
  // player are passed over, and a null from slotAt ends the search.
  for (int i = 0; auto* s = game->slotAt(*side, i); ++i) {
    const auto* obj = s->player().get();
    const auto* v = obj ? obj->getComponent<client::NetView>() : nullptr;
    if (v && v->ownerActor() == me) {
      index = i;
      break;
    }
  }
  // With no slot showing the sender there is no index to tell the others, so the lobby call is
  // dropped; the bubble call has already gone out.
  if (index < 0) return;
  for (const auto& p : ctx_.net().players())
    if (match::playerSide(&p) == side)
      gameView->rpcTo(match::calls::kAvatarPopupQuickchat, p.actorNumber, team, index, text);
}

// Works like PopupQuickChat without the side: one emote list serves both teams, and only the
// bubble call is made. The call carries the emote's name, not its loadout code.
void WheelEmoteChat::PopupEmote(int slot) {
  const auto& loadout = economy::interactionManager(ctx_).currentEmoteList;
  const auto* e = slot >= 1 && static_cast<std::size_t>(slot) <= loadout.size()
                      ? ctx_.catalogs().emotes.emoteList.find(loadout[static_cast<std::size_t>(slot - 1)])
                      : nullptr;
  auto* avatar = currentPlayer.get();
  if (auto* view = avatar ? avatar->getComponent<client::NetView>() : nullptr; e && view) {
    view->rpc(calls::kDisplayEmote, net::RpcTarget::All, e->name);
    ++sent_;
  }
  Cooldown();
}

// Covers the PC rings only; the touch holders are hidden during a cooldown instead.
void WheelEmoteChat::setSlotsInteractable(bool on) {
  for (const char* g : {"PCWheelHolder/QuickchatRing", "PCWheelHolder/EmoteRing"})
    for (int n = 1; n <= kSlots; ++n)
      if (auto* s = node(std::string(g) + "/Slot" + std::to_string(n))) s->setInteractable(on);
}

void WheelEmoteChat::setPcWheelButtonInteractable(bool on) {
  if (auto* b = node("PCWheelBtn")) b->setInteractable(on);
}

// Restarts the full wait on each call, even if one is already running, and closes both touch
// holders.
void WheelEmoteChat::Cooldown() {
  isCooldown = true;
  pressTimer = pressCooldown;
  for (const char* t : {"QuickChatBtn", "EmoteBtn"})
    if (auto* b = node(t)) b->setInteractable(false);
  // The PC wheel's own button stays enabled, so the wheel can still be opened while its slots are
  // locked.
  setPcWheelButtonInteractable(true);
  show(node("QuickChatHolder"), false);
  show(node("EmoteHolder"), false);
  setSlotsInteractable(false);
}

void WheelEmoteChat::update() {
  const float dt = world().clock().deltaTime();
  if (!isCooldown) return;
  // The unlock comes on the update after the timer has reached zero or less. With 3 s and frames
  // of 0.5 s, six updates bring it to 0 and the seventh enables the buttons.
  if (pressTimer > 0) {
    pressTimer -= dt;
    return;
  }
  pressTimer = 0;
  isCooldown = false;
  for (const char* t : {"QuickChatBtn", "EmoteBtn"})
    if (auto* b = node(t)) b->setInteractable(true);
  setSlotsInteractable(true);
}

void WheelEmoteChat::ShowHideQuickchat() {
  if (isCooldown) return;  // the toggles are not pressable while cooling down
  auto* q = node("QuickChatHolder");
  const bool open = q && q->visible();
  show(q, !open);
  // The two holders exclude each other: toggling one always hides the other.
  show(node("EmoteHolder"), false);
}

void WheelEmoteChat::ShowHideEmote() {
  if (isCooldown) return;
  auto* e = node("EmoteHolder");
  const bool open = e && e->visible();
  show(e, !open);
  show(node("QuickChatHolder"), false);
}

void WheelEmoteChat::ShowPCWheel() {
  // A repeated call while the wheel is open must not wipe the slot already hovered.
  if (pcWheelOpen_) return;
  // The cursor is put at the centre by the front end that owns it; the wheel only opens.
  currentWheelIndex = 0;
  currentWheelType = wheelType::NONE;
  pcWheelOpen_ = true;
  show(node("PCWheelHolder"), true);
}

void WheelEmoteChat::HoverEnter(wheelType type, int slot) {
  // Refusing hovers during a cooldown means a wheel opened in that time has no selection to fire
  // when it closes.
  if (isCooldown || type == wheelType::NONE) return;
  currentWheelIndex = slot;
  currentWheelType = type;
}

void WheelEmoteChat::HoverExit() {
  currentWheelIndex = 0;
  currentWheelType = wheelType::NONE;
}

// Closing is what fires the hovered slot. Type NONE or index 0 means the mouse was over no slot,
// and the wheel then closes without a message or a cooldown.
void WheelEmoteChat::HidePCWheel() {
  if (!pcWheelOpen_) return;
  if (currentWheelType != wheelType::NONE && currentWheelIndex != 0)
    currentWheelType == wheelType::EMOTE ? PopupEmote(currentWheelIndex) : PopupQuickChat(currentWheelIndex);
  pcWheelOpen_ = false;
  show(node("PCWheelHolder"), false);
  // The selection is cleared last because the popup above still reads it.
  HoverExit();
}

void WheelEmoteChat::describe(nlohmann::json& out) const {
  out["isCooldown"] = isCooldown;
  out["pressTimer"] = pressTimer;
  out["pcWheelOpen"] = pcWheelOpen_;
  out["currentWheelIndex"] = currentWheelIndex;
  out["currentWheelType"] = static_cast<int>(currentWheelType);
  out["sent"] = sent_;
}

// Needs the canvas before the layout can be merged into it. A failed merge is only logged: the
// wheel is still created, and its node lookups tolerate missing elements.
void setUpWheelMapScene(client::ClientContext& ctx) {
  net::ensureCanvas(ctx.world());
  if (auto st = net::mergeScreen(ctx.world(), "wheel.json", "CanvasRoot/SafeAreaUI"); !st)
    ctx.log().error("wheel layout: {}", st.message);
  auto& wheel = ctx.world().create("WheelEmoteChat").addComponent<WheelEmoteChat>(ctx);
  auto* game = ctx.controllers().get<match::GameManager>();
  // Without a game manager no side can be reported, so currentPlayer stays unset and popups send
  // nothing.
  if (!game) return;
  // Runs at each side choice, so the avatar handle and the slots follow the player to a new avatar
  // or team. The lambda holds the wheel by reference, and the wheel's object handle is passed
  // along as the listener's owner.
  game->onSideTaken().add(
      [&wheel](rules::E_Team team, engine::ObjectHandle avatar) {
        wheel.currentPlayer = avatar;
        wheel.GetSetSlot(std::string(rules::teamName(team)));
        for (const char* t : {"QuickChatBtn", "EmoteBtn"})
          show(wheel.world().ui().find(std::string(kWheelPanel) + "/" + t), true);
      },
      wheel.gameObject().handle());
}

void registerWheelContent(client::ClientContext& ctx) { addBubbleToAvatars(ctx); }

}  // namespace kop::comms
