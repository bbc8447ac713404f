#include "match/button_avatar.h"

#include <spdlog/spdlog.h>

#include "client/context.h"
#include "client/net_view.h"
#include "engine/color.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "net/client_services.h"
#include "net/notifications.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

void show(engine::UiNode* n, bool on) {
  if (n) n->setVisible(on);
}

std::string roleOf(const net::PlayerView* p) {
  if (!p) return {};
  auto it = p->properties.find("Role");
  if (it == p->properties.end()) return {};
  const auto* s = std::get_if<std::string>(&it->second);
  return s ? *s : std::string();
}

bool roomFull(const net::Network& net) {
  const auto* room = net.currentRoom();
  return room && room->playerCount >= room->maxPlayers;
}

}  // namespace

ButtonAvatar::ButtonAvatar(client::ClientContext& ctx, GameManager& gm, engine::UiNode& node, bool robber, int i)
    : robberOwn(robber), index(i), ctx_(ctx), gm_(gm), node_(node.weak()) {
  node.onClick.add([this] { OpenOptions(); });
  auto bind = [this](const char* path, void (ButtonAvatar::*fn)()) {
    if (auto* b = part(path)) b->onClick.add([this, fn] { (this->*fn)(); });
  };
  bind("OptionGroup/AssignHost", &ButtonAvatar::MakeHost);
  bind("OptionGroup/SwapRole", &ButtonAvatar::SwapRole);
  bind("OptionGroup/KickPlayer", &ButtonAvatar::KickPlayer);
  bind("OptionGroup/Mute", &ButtonAvatar::Mute);
  bind("OptionGroup/Unmute", &ButtonAvatar::Unmute);
  node.sprite = robberOwn ? "ui/slot_robber" : "ui/slot_police";
}

engine::UiNode* ButtonAvatar::node() const { return node_.lock().get(); }
engine::UiNode* ButtonAvatar::part(const std::string& relative) const {
  auto* n = node();
  return n ? n->find(relative) : nullptr;
}

std::string ButtonAvatar::nameText() const {
  auto* l = part("NameText");
  return l ? l->text : std::string();
}

void ButtonAvatar::Reset(engine::ObjectHandle localPlayer) {
  if (auto* l = part("NameText")) {
    l->text = ctx_.text().text("EMPTY");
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
  playerGO = {};
  isMuted = false;
  weControlGO = localPlayer;
}

void ButtonAvatar::CloseOptions() {
  isOpen = false;
  swapTo.clear();
  for (const char* p : {"OptionGroup", "OptionGroup/SwapRole", "OptionGroup/KickPlayer", "OptionGroup/AssignHost",
                        "OptionGroup/Mute", "OptionGroup/Unmute"})
    show(part(p), false);
}

void ButtonAvatar::OpenOptions() {
  if (disableButton) return;
  if (isOpen) {
    CloseOptions();
    return;
  }
  gm_.CloseAvatarSlotMenus();
  auto& net = ctx_.net();
  isOpen = true;
  show(part("OptionGroup"), true);
  if (!playerGO.alive()) {
    const std::string local = roleOf(net.localPlayer());
    const bool offersSwap = local == "Police" ? robberOwn : !robberOwn;
    if (offersSwap) {
      if (roomFull(net)) {
        net::notifications(ctx_).PopupNotification(ctx_.text().text("CANNOTSWAP"));
      } else {
        swapTo = side();
        show(part("OptionGroup/SwapRole"), true);
      }
    }
    return;
  }
  const auto* view = playerGO->getComponent<client::NetView>();
  const int owner = view ? view->ownerActor() : 0;
  if (net.isMasterClient() && owner != net.masterActor()) {
    show(part("OptionGroup/KickPlayer"), true);
    show(part("OptionGroup/AssignHost"), true);
  }
  const bool hearing = ctx_.world().prefs().getString(ui::prefs::kVoiceHearing) == ui::prefs::kTrueLower;
  const bool own = owner == net.localActor();
  show(part("OptionGroup/Mute"), hearing && !own && !isMuted);
  show(part("OptionGroup/Unmute"), hearing && !own && isMuted);
}

void ButtonAvatar::SwapRole() {
  const std::string to = swapTo.empty() ? side() : swapTo;
  gm_.RequestSwapRole(to);
  CloseOptions();
}

void ButtonAvatar::KickPlayer() {
  gm_.KickPlayerFromGame(*this);
  CloseOptions();
}

void ButtonAvatar::MakeHost() {
  gm_.AssignNewHost(*this);
  CloseOptions();
}

void ButtonAvatar::Mute() {
  isMuted = true;
  net::voiceChat(ctx_).muteParticipant(nameText());
  CloseOptions();
}

void ButtonAvatar::Unmute() {
  isMuted = false;
  net::voiceChat(ctx_).unmuteParticipant(nameText());
  CloseOptions();
}

void ButtonAvatar::OnTalking(bool isTalking) {
  if (ctx_.world().prefs().getString(ui::prefs::kVoiceHearing) != ui::prefs::kTrueLower) return;
  show(part("TalkingIcon"), isTalking);
}

void ButtonAvatar::ShowQuickchat(const std::string& text) {
  quickchatOpen = true;
  show(part("QuickchatCanvas"), true);
  show(part("QuickchatCanvas/Bubble"), true);
  if (auto* t = part("QuickchatCanvas/Bubble/QuickchatText")) t->text = text;
}

void ButtonAvatar::CloseQuickchat() {
  quickchatOpen = false;
  show(part("QuickchatCanvas"), false);
  show(part("QuickchatCanvas/Bubble"), false);
  if (auto* t = part("QuickchatCanvas/Bubble/QuickchatText")) t->text.clear();
}

}  // namespace kop::match
