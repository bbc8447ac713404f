/*
 * Wires one lobby slot's UI node to its actions and shows or hides the node's parts to match the
 * state. A click goes through OpenOptions, which decides from the slot's player, the master client
 * and the voice settings which buttons appear; each button then asks the lobby, an operation or
 * the voice chat to act and closes the menu. The node is held weakly and its parts are looked up
 * by path on each use, so a missing part is skipped.
 */
#include "match/button_avatar.h"
#include "ui/text_keys.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "client/net_view.h"
#include "comms/voice_chat_manager.h"
#include "engine/color.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/lobby_util.h"
#include "net/notifications.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

void show(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}

}  // namespace

ButtonAvatar::ButtonAvatar(client::ClientContext& ctx, SlotActions& lobby, engine::UiNode& node, E_Team side, int i)
    : side_(side), index_(i), ctx_(ctx), lobby_(lobby), node_(node.weak()) {
  node.onClick.add([this] { OpenOptions(); });
  // The handlers capture this, so the slot must stay at its address for as long as the node can
  // raise clicks.
  auto bind = [this](const char* path, void (ButtonAvatar::*fn)()) {
    if (auto* b = part(path)) b->onClick.add([this, fn] { (this->*fn)(); });
  };
  bind("OptionGroup/AssignHost", &ButtonAvatar::MakeHost);
  bind("OptionGroup/SwapRole", &ButtonAvatar::SwapRole);
  bind("OptionGroup/KickPlayer", &ButtonAvatar::KickPlayer);
  bind("OptionGroup/Mute", &ButtonAvatar::Mute);
  bind("OptionGroup/Unmute", &ButtonAvatar::Unmute);
  bind("OptionGroup/FillBots", &ButtonAvatar::FillWithBots);
  node.sprite = side_ == E_Team::ROBBER ? "ui/slot_robber" : "ui/slot_police";
}

// The temporary lock ends with this call: the pointer is good only while the UI tree keeps the
// node, so it is not to be stored.
engine::UiNode* ButtonAvatar::node() const { return node_.lock().get(); }
engine::UiNode* ButtonAvatar::part(const std::string& relative) const {
  auto* n = node();
  return n ? n->find(relative) : nullptr;
}

std::string ButtonAvatar::nameText() const {
  auto* l = part("NameText");
  return l ? l->text : std::string();
}

void ButtonAvatar::Reset() {
  if (auto* l = part("NameText")) {
    l->text = ctx_.text().text(ui::TextKeys::kEMPTY);
    l->color = engine::Color::white();
  }
  for (const char* p : {"HeadIcon", "RankBadge"})
    if (auto* n = part(p)) {
      n->sprite.clear();
      n->color = engine::Color::clear();
    }
  show(part("JailedMark"), false);
  show(part("MoneyBagMark"), false);
  if (auto* n = node()) n->color = engine::Color::rgba8(kSlotTint[0], kSlotTint[1], kSlotTint[2], kSlotTint[3]);
  playerGO_ = {};
  isMuted_ = false;
}

void ButtonAvatar::CloseOptions() {
  isOpen_ = false;
  // Handlers act before they close the menu, because the offered side is lost here.
  swapTo_.reset();
  // The buttons are hidden one by one, not just their group, so that the next opening shows only
  // those it turns on itself.
  for (const char* p : {"OptionGroup", "OptionGroup/SwapRole", "OptionGroup/KickPlayer", "OptionGroup/AssignHost",
                        "OptionGroup/Mute", "OptionGroup/Unmute", "OptionGroup/FillBots"})
    show(part(p), false);
}

void ButtonAvatar::OpenOptions() {
  if (disableButton_) return;
  if (isOpen_) {
    CloseOptions();
    return;
  }
  // This has to run before isOpen_ is set, or a close-all that reaches this slot would undo the
  // opening.
  lobby_.closeAllMenus();
  auto& net = ctx_.net();
  isOpen_ = true;
  show(part("OptionGroup"), true);
  if (!playerGO_.alive()) {
    // The host may fill the free places with bots, when this client can host them.
    const auto* gm = ctx_.controllers().get<GameManager>();
    if (net.isMasterClient() && ctx_.world().ops().has(kFillWithBotsOperation) && gm && !gm->matchStarted())
      show(part("OptionGroup/FillBots"), true);
    // A player without a side yet is offered the police places, as a robber is.
    const bool localPolice = playerSide(net.localPlayer()) == E_Team::POLICE;
    // A police player is offered only robber slots, and everyone else only police slots, so a
    // click on an empty slot of one's own side offers no swap.
    const bool offersSwap = localPolice ? side_ == E_Team::ROBBER : side_ == E_Team::POLICE;
    if (offersSwap) {
      if (roomIsFull(net)) {
        net::notifications(ctx_).PopupNotification(ctx_.text().text(ui::TextKeys::kCANNOTSWAP));
      } else {
        swapTo_ = side_;
        show(part("OptionGroup/SwapRole"), true);
      }
    }
    return;
  }
  const auto* view = playerGO_->getComponent<client::NetView>();
  const int owner = view ? view->ownerActor() : 0;
  // Leaves out the master client's own slot, because the owner of its avatar is the master actor.
  if (net.isMasterClient() && owner != net.masterActor()) {
    show(part("OptionGroup/KickPlayer"), true);
    show(part("OptionGroup/AssignHost"), true);
  }
  const bool hearing = ctx_.world().prefs().getString(ui::prefs::kVoiceHearing) == ui::prefs::kTrueLower;
  // The voice chat is searched by the name on the label, so the label must hold the player's name
  // before the menu opens; without a match the flag keeps its last value.
  const bool own = owner == net.localActor();
  // Every slot refresh clears the flag while the voice chat keeps the player muted: it tells what holds.
  for (const auto& p : ctx_.voice().participants())
    if (!p.isSelf && p.inAudio && p.name == nameText()) isMuted_ = p.locallyMuted;
  // At most one of the two shows, and neither does on the player's own slot or with hearing off.
  show(part("OptionGroup/Mute"), hearing && !own && !isMuted_);
  show(part("OptionGroup/Unmute"), hearing && !own && isMuted_);
}

void ButtonAvatar::SwapRole() {
  lobby_.swapTo(swapTo_.value_or(side_));
  CloseOptions();
}

void ButtonAvatar::FillWithBots() {
  // A refused operation is only logged; the menu closes either way.
  if (auto st = ctx_.world().ops().invoke(kFillWithBotsOperation); !st)
    ctx_.log().warn("fill with bots: {}", st.message);
  CloseOptions();
}

void ButtonAvatar::KickPlayer() {
  lobby_.kick(*this);
  CloseOptions();
}

void ButtonAvatar::MakeHost() {
  lobby_.makeHost(*this);
  CloseOptions();
}

// The slot's flag changes only when the voice chat took the mute: a player not in the channel's audio keeps
// the slot offering the same button.
void ButtonAvatar::Mute() {
  if (comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).MuteOther(nameText())) isMuted_ = true;
  CloseOptions();
}

void ButtonAvatar::Unmute() {
  if (comms::VoiceChatManager(ctx_.voice(), ctx_.uiPrefs(), ctx_.logger()).UnmuteOther(nameText())) isMuted_ = false;
  CloseOptions();
}

// The end of someone's speech always hides the icon: switching hearing off stops their speech reaching this
// client, and an icon left showing then would stay until hearing came back.
void ButtonAvatar::OnTalking(bool isTalking) {
  const bool hearing = ctx_.world().prefs().getString(ui::prefs::kVoiceHearing) == ui::prefs::kTrueLower;
  if (isTalking && !hearing) return;
  show(part("TalkingIcon"), isTalking);
}

// Nothing here times the bubble: it stays until CloseQuickchat, and a second message replaces the
// first.
void ButtonAvatar::ShowQuickchat(const std::string& text) {
  quickchatOpen_ = true;
  show(part("QuickchatCanvas"), true);
  show(part("QuickchatCanvas/Bubble"), true);
  if (auto* t = part("QuickchatCanvas/Bubble/QuickchatText")) t->text = text;
}

void ButtonAvatar::CloseQuickchat() {
  quickchatOpen_ = false;
  show(part("QuickchatCanvas"), false);
  show(part("QuickchatCanvas/Bubble"), false);
  if (auto* t = part("QuickchatCanvas/Bubble/QuickchatText")) t->text.clear();
}

}  // namespace kop::match
