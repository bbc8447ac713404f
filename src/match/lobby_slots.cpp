/*
 * Keeps the two rows of lobby slots in step with the avatars in the world. The slots are cloned
 * from a template by build; refresh, at once or by timer, leads to refreshNow, which resets them,
 * fills them again from the current avatars and then updates the start button and the side counts.
 * Slots follow avatars while the counts follow the players' roles, so the two can differ for a
 * while. The kick and makeHost actions work on the avatar a slot holds, and only for the master
 * before the match starts.
 */
#include "match/lobby_slots.h"
#include "avatar/avatar_calls.h"
#include "ui/text_keys.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "avatar/player_controller_net.h"
#include "avatar/player_rank_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "economy/catalogs/character_catalog.h"
#include "engine/color.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/map_points.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "net/ui_clone.h"
#include "ui/localisation.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

engine::Color rgba(const std::uint8_t (&c)[4]) { return engine::Color::rgba8(c[0], c[1], c[2], c[3]); }

}  // namespace

LobbySlots::LobbySlots(const MatchScene& scene, const MatchPhase& phase, int robberPlaces, int policePlaces)
    : scene_(scene), phase_(phase), robberPlaces_(robberPlaces), policePlaces_(policePlaces) {}

// A size with no known split keeps the current places. A new split counts at once for limits and
// counts, but the number of slots changes only with the next build.
void LobbySlots::fitRoomSize(int maxPlayers) {
  if (auto places = placesForRoomSize(maxPlayers)) {
    robberPlaces_ = places->robber;
    policePlaces_ = places->police;
  }
}

void LobbySlots::build() {
  auto* tmpl = scene_.lobbyNode("SlotGroup/SlotTemplate");
  // The old slots go before their nodes are removed below. Without a template both rows stay
  // empty, and the loops and lookups over them find nothing.
  robbers_.clear();
  police_.clear();
  if (!tmpl) return;
  for (E_Team side : {E_Team::ROBBER, E_Team::POLICE}) {
    auto* parent = scene_.lobbyNode(side == E_Team::ROBBER ? "SlotGroup/RobberSlots" : "SlotGroup/PoliceSlots");
    // Both side panels must exist by now; ensureSlotTemplate sees to that when the lobby screen is
    // set up.
    parent->removeAllChildren();
    auto& slots = side == E_Team::ROBBER ? robbers_ : police_;
    for (int i = 0; i < places(side); ++i) {
      auto& n = net::cloneUiNode(*tmpl, *parent, std::string(avatar::teamName(side)) + std::to_string(i));
      n.setVisible(true);
      auto slot = std::make_unique<ButtonAvatar>(scene_.ctx(), *this, n, side, i);
      slot->CloseOptions();
      slot->Reset();
      slots.push_back(std::move(slot));
    }
  }
}

void LobbySlots::refresh(float delay) {
  ++refreshRequests_;
  if (delay <= 0) {
    refreshNow();
    return;
  }
  // The serial gives each request a timer name of its own, so refreshes asked for 1, 2 and 4 s
  // ahead remain three separate timers.
  scene_.timers().invoke("UpdateAvatarSlot" + std::to_string(++refreshSerial_), delay, [this] { refreshNow(); });
}

// An overfull side counts as filled, but cannot make up for the other: with 4 and 2 places, 5 and
// 2 avatars pass while 6 and 1 do not.
bool LobbySlots::allPlacesFilled() const {
  const auto& w = scene_.ctx().world();
  return static_cast<int>(sideAvatars(w, E_Team::ROBBER).size()) >= robberPlaces_ &&
         static_cast<int>(sideAvatars(w, E_Team::POLICE).size()) >= policePlaces_;
}

// Expects slots that have just been reset, and writes only those that have an avatar. The result
// is the number of avatars on the side, not of slots filled, so it can exceed the places.
size_t LobbySlots::fill(Slots& slots, E_Team side) {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  const int placeCount = places(side);
  auto avatars = sideAvatars(ctx.world(), side);
  if (avatars.empty()) return 0;
  if (static_cast<int>(avatars.size()) > placeCount) {
    // Too many on this side: nobody is shown, and the master sends the first surplus avatar away.
    if (net.isMasterClient() && placeCount >= 0)
      if (auto* v = avatars[static_cast<size_t>(placeCount)]->getComponent<client::NetView>()) {
        ctx.log().info("{} side is over its {} places; sending one away", avatar::teamName(side), placeCount);
        v->rpc(avatar::calls::kRemoveAdditionalPlayer, net::RpcTarget::All);
      }
    return avatars.size();
  }
  // The slots need a bound of their own, since there are fewer of them than places when build had
  // no template or the places have grown since.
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
    if (side == E_Team::ROBBER) {
      const auto* robber = obj->getComponent<avatar::RobberNet>();
      const bool jailed = robber && robber->isCaught;
      // Both looks are written each time, so a slot loses the jailed look once its robber is free.
      if (auto* n = slot.node()) n->color = rgba(jailed ? kJailedTint : kSlotTint);
      if (name) name->color = jailed ? rgba(kJailedName) : engine::Color::white();
      if (auto* m = slot.part("JailedMark")) m->setVisible(jailed);
      // Without a carriesMoneybag callback the mark is simply hidden.
      if (auto* m = slot.part("MoneyBagMark")) m->setVisible(carriesMoneybag && carriesMoneybag(*obj));
    }
    if (auto* badge = slot.part("RankBadge")) {
      const auto* rank = obj->getComponent<avatar::PlayerRankNet>();
      const int level = rank ? rank->rankLevel : 0;
      // Level 3 shows "ui/rank_3"; level 0, which also stands for an avatar without a rank
      // component, leaves the badge clear.
      badge->sprite = level > 0 ? "ui/rank_" + std::to_string(level) : std::string();
      badge->color = level > 0 ? engine::Color::white() : engine::Color::clear();
    }
    // The slot keeps a handle, not a pointer, so the avatar may disappear before the next refresh;
    // users of the slot test what the handle yields.
    slot.fill(obj->handle());
  }
  return avatars.size();
}

void LobbySlots::refreshNow() {
  auto& net = scene_.ctx().net();
  // A delayed refresh can fire after the room has been left.
  if (!net.inRoom()) return;
  scene_.ctx().world().prefs().setString(ui::prefs::kDisableButton, "");
  for (auto* slots : {&robbers_, &police_})
    for (auto& s : *slots) s->Reset();
  const size_t robbers = fill(robbers_, E_Team::ROBBER);
  const size_t police = fill(police_, E_Team::POLICE);
  // One avatar on each side is enough to enable the start button.
  setInteractable(scene_.lobbyNode("LobbyButtonGroup/ButtonStart"), robbers >= 1 && police >= 1);
  // Passes true while either side has a free place: with 4 and 2 places, 4 and 1 avatars still
  // give true.
  onRefreshed(static_cast<int>(robbers) < robberPlaces_ || static_cast<int>(police) < policePlaces_);
  updateSideCounts();
  if (net.isMasterClient() && phase_.started()) onMasterRefreshInMatch();
  if (net.isMasterClient() && roomIsFull(net)) closeAllMenus();
}

void LobbySlots::updateSideCounts() {
  auto& net = scene_.ctx().net();
  auto& text = scene_.ctx().text();
  auto side = [&](E_Team team, const char* button, const char* label) {
    // With 4 places, three players of that role show "3 / 4" and leave the button usable; the
    // fourth turns the label to the full text and the button off.
    const int count = countRole(net, team);
    const bool open = count < places(team);
    setInteractable(scene_.lobbyNode(std::string("SidePickPanel/") + button), open);
    if (auto* l = scene_.lobbyNode(std::string("SidePickPanel/") + button + "/" + label))
      l->text = open ? std::to_string(count) + " / " + std::to_string(places(team)) : text.text(ui::TextKeys::kFULL);
    return open;
  };
  const bool robberOpen = side(E_Team::ROBBER, "ButtonRobber", "RobberCountText");
  const bool policeOpen = side(E_Team::POLICE, "ButtonPolice", "PoliceCountText");
  if (robberOpen || policeOpen) setInteractable(scene_.lobbyNode("SidePickPanel/ButtonRandom"), true);
}

void LobbySlots::lock(bool locked) {
  for (auto* slots : {&robbers_, &police_})
    for (auto& s : *slots) {
      s->lock(locked);
      // Locking also closes open menus; unlocking does not bring them back.
      if (locked) s->CloseOptions();
    }
}

ButtonAvatar* LobbySlots::slotAt(E_Team side, int index) const {
  const auto& slots = list(side);
  // The index can come from a remote call or an operation, so it is checked, negatives first,
  // before the cast to an unsigned type.
  if (index < 0 || index >= static_cast<int>(slots.size())) return nullptr;
  return slots[static_cast<size_t>(index)].get();
}

void LobbySlots::showQuickchat(E_Team side, int index, const std::string& text) {
  if (auto* slot = slotAt(side, index)) slot->ShowQuickchat(text);
}

void LobbySlots::closeQuickchat(E_Team side, int index) {
  if (auto* slot = slotAt(side, index)) slot->CloseQuickchat();
}

void LobbySlots::showTalking(const std::string& name, bool isTalking) {
  for (auto* slots : {&robbers_, &police_})
    for (auto& s : *slots)
      if (s->player().get() && s->nameText() == name) s->OnTalking(isTalking);
}

void LobbySlots::closeAllMenus() {
  ++menuCloses_;
  for (auto* slots : {&robbers_, &police_})
    for (auto& s : *slots) s->CloseOptions();
}

void LobbySlots::swapTo(E_Team side) {
  if (requestSwap) requestSwap(side);
}

void LobbySlots::kick(ButtonAvatar& slot) {
  if (!scene_.isMaster() || phase_.started()) return;
  auto* obj = slot.player().get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  if (!view) return;
  // The call goes out through the avatar's own view, so that view tells the receivers whom it
  // concerns.
  view->rpc(avatar::calls::kHostKickPlayer, net::RpcTarget::All);
}

void LobbySlots::makeHost(ButtonAvatar& slot) {
  auto& net = scene_.ctx().net();
  if (!net.isMasterClient() || phase_.started()) return;
  auto* obj = slot.player().get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  // Handing the role to oneself is ignored, as is a slot whose avatar has gone.
  if (!view || view->ownerActor() == net.localActor()) return;
  net.setMasterClient(view->ownerActor());
}

void LobbySlots::describe(nlohmann::json& out) const {
  auto slots = [](const Slots& list) {
    auto a = nlohmann::json::array();
    // The filled flag asks the handle, so it turns false as soon as the avatar is gone, even
    // before the next refresh.
    for (const auto& s : list) a.push_back({{"name", s->nameText()}, {"filled", s->player().alive()}});
    return a;
  };
  out["robberAvatars"] = slots(robbers_);
  out["policeAvatars"] = slots(police_);
  out["robberSlot"] = robberPlaces_;
  out["policeSlot"] = policePlaces_;
  out["slotRefreshRequests"] = refreshRequests_;
  out["slotMenuCloses"] = menuCloses_;
}

}  // namespace kop::match
