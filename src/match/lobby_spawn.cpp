/*
 * Gives the local player a side and an avatar to match: by choice, by a random draw, or by finding
 * an avatar that is still theirs after coming back to the room. Choice and return both publish
 * "Role" and "DoneSelectRole" to the room, store the side in the preferences, keep the avatar's
 * handle in localPlayer_, run onSideTaken and ask for a slot refresh one second later. The random
 * draw only picks a side and hands over to take. Until the match starts, the player can also ask
 * for a side swap or open the character screen.
 */
#include <spdlog/spdlog.h>

#include "avatar/avatar_calls.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/component.h"
#include "engine/ui_node.h"
#include "engine/world.h"
#include "match/lobby_slots.h"
#include "match/map_points.h"
#include "match/match_phase.h"
#include "match/match_scene.h"
#include "match/side_pick.h"
#include "net/client_services.h"
#include "ui/preference_keys.h"

namespace kop::match {
namespace {

// The character-change screen, when the scene has one.
constexpr const char* kCharacterChangePath = "CanvasRoot/SafeAreaUI/P_CharacterChange";

}  // namespace

void SidePick::take(E_Team team) {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  auto& world = ctx.world();
  const bool police = team == E_Team::POLICE;
  const std::string side(avatar::teamName(team));
  if (!net.inRoom()) {
    ctx.log().warn("cannot take the {} side outside a room", side);
    return;
  }
  // The side may have filled since the buttons were last drawn, so it is counted again here. With
  // 2 places and 2 players whose "Role" names the side, the panel comes back with fresh counts and
  // nothing is published.
  if (countRole(net, team) >= slots_.places(team)) {
    ctx.log().info("the {} side is full", side);
    scene_.showSidePick();
    slots_.updateSideCounts();
    return;
  }

  // Published before the avatar is made: countRole reads "Role" to hold the place, and
  // MatchStart::requestStart refuses to start while a player has not reported "DoneSelectRole".
  net.setLocalPlayerProperties({{"Role", side}, {"DoneSelectRole", std::string(ui::prefs::kYes)}});
  slots_.updateSideCounts();
  setVisible(scene_.lobbyNode("RobberRole"), !police);
  setVisible(scene_.lobbyNode("PoliceRole"), police);
  world.prefs().setString(ui::prefs::kCurrentTeam, side);

  const std::string resource =
      ctx.resources().characterName(police ? avatar::kPoliceResource : avatar::kRobberResource);
  // Spreads new avatars over a 3 by 3 square so that they do not all stand on one spot: a waiting
  // point at (10, 5) gives x from 10 to 13 and y from 5 to 8.
  const Vec3 at = points_.waitingSpawnPoint + Vec3{world.random().range(0.f, 3.f), world.random().range(0.f, 3.f), 0};
  engine::ObjectHandle avatarHandle = ctx.instantiate(resource, at);
  auto* obj = avatarHandle.get();
  if (!obj) {
    ctx.log().error("could not create the {} avatar", side);
    return;
  }
  localPlayer_ = avatarHandle;
  if (auto* player = obj->getComponent<avatar::PlayerControllerNet>()) player->setTeam(team);
  if (auto* collision = obj->getComponent<avatar::PlayerCollisionNet>()) collision->IgnorePlayerCollision(true);
  applyCharacterChoice(*obj, team);
  onSideTaken(team, avatarHandle);
  auto& timers = scene_.timers();
  // Runs a second after take has returned, so the callback holds the team by value and not by
  // reference.
  timers.invoke("RebuildCharacterList", 1.0, [this, team] { onCharacterListRebuild(team); });

  setVisible(scene_.lobbyNode("SidePickPanel"), false);
  slots_.refresh(1.0f);
  timers.invoke("HideSideBanner", 1.0,
                [this, police] { setVisible(scene_.lobbyNode(police ? "PoliceRole" : "RobberRole"), false); });
}

// The character the player chose last, if it is of this side and still theirs.
void SidePick::applyCharacterChoice(engine::GameObject& obj, E_Team team) {
  auto& ctx = scene_.ctx();
  auto& prefs = ctx.world().prefs();
  auto* player = obj.getComponent<avatar::PlayerControllerNet>();
  auto* view = obj.getComponent<client::NetView>();
  // Without a stored category there is no earlier choice, and the avatar keeps the look it was
  // created with.
  if (!player || !view || !prefs.hasKey(ui::prefs::kLastSelectCategory)) return;
  // A stored choice counts for one side only. A category of the other side gives variant 0, and so
  // does unknown text, because the empty result of sideNamed differs from every team.
  if (sideNamed(prefs.getString(ui::prefs::kLastSelectCategory)) != team ||
      !prefs.hasKey(ui::prefs::kLastSelectBtnCode)) {
    player->setVariant(0);
    return;
  }
  const bool police = team == E_Team::POLICE;
  auto& profile = net::lobbyProfile(ctx);
  const std::string code = prefs.getString(ui::prefs::kLastSelectBtnCode);
  const int index = prefs.getInt(ui::prefs::kLastSelectBtnIndex);
  // An ordinary character must be owned. A special one needs an account that is not a guest and
  // whose address is in the settings' list. In both cases the variant is set on the local avatar
  // first and then sent out, so that the other clients show the same look.
  if (prefs.getString(ui::prefs::kLastSelectIsSpecial) != ui::prefs::kYes) {
    if (!profile.ownsCharacter(police, code)) {
      ctx.log().info("the stored character {} is not owned; keeping the default look", code);
      return;
    }
    player->setVariant(index);
    view->rpc(avatar::calls::kChangePlayerDesign, net::RpcTarget::AllBuffered, index);
  } else if (!profile.isGuest() &&
             client::DeploymentSettings::listContains(ctx.settings().specialCharacterAccounts, profile.email())) {
    player->setVariant(index);
    view->rpc(avatar::calls::kChangePlayerSpecialDesign, net::RpcTarget::AllBuffered, index);
  } else {
    // The special choice no longer holds for this account. Deleting the flag and setting the index
    // to 0 sends the next avatar through the ownership check above instead of back to this branch.
    prefs.deleteKey(ui::prefs::kLastSelectIsSpecial);
    prefs.setInt(ui::prefs::kLastSelectBtnIndex, 0);
    player->setVariant(0);
    view->rpc(avatar::calls::kChangePlayerDesign, net::RpcTarget::AllBuffered, 0);
  }
}

// Returns false while localPlayer_ is alive or when no avatar of ours is found; true means the
// side is settled and the pick panel is hidden. The first match wins.
bool SidePick::adoptReturningAvatar() {
  if (localPlayer_.alive()) return false;
  auto& ctx = scene_.ctx();
  for (client::NetView* v : ctx.networkedViews()) {
    // Being ours is not enough, since a networked object need not be an avatar; the player
    // controller tells them apart.
    auto* player = v->isMine() ? v->gameObject().getComponent<avatar::PlayerControllerNet>() : nullptr;
    if (!player) continue;
    const E_Team team = player->team();
    const std::string side(avatar::teamName(team));
    localPlayer_ = v->gameObject().handle();
    returned_ = true;
    ctx.log().info("back in the room: avatar {} on the {} side is ours again", v->viewId(), side);
    // The lobby cleared the side on entering; the room and the slots learn it again.
    ctx.net().setLocalPlayerProperties({{"Role", side}, {"DoneSelectRole", std::string(ui::prefs::kYes)}});
    ctx.world().prefs().setString(ui::prefs::kCurrentTeam, side);
    setVisible(scene_.lobbyNode("SidePickPanel"), false);
    onSideTaken(team, localPlayer_);
    slots_.updateSideCounts();
    slots_.refresh(1.0f);
    return true;
  }
  return false;
}

void SidePick::takeRandom() {
  auto& ctx = scene_.ctx();
  auto& net = ctx.net();
  const auto* room = net.currentRoom();
  // With fewer than two players nobody else can hold a place, so both sides count as empty and
  // only the number of places matters.
  const bool counted = room && room->playerCount >= 2;
  const bool robberFree = (counted ? countRole(net, E_Team::ROBBER) : 0) < slots_.places(E_Team::ROBBER);
  const bool policeFree = (counted ? countRole(net, E_Team::POLICE) : 0) < slots_.places(E_Team::POLICE);
  if (!robberFree && !policeFree) {
    // Both sides full: drawing again would never end; let the player see the counts.
    ctx.log().info("both sides are full; showing the side pick panel");
    scene_.showSidePick();
    slots_.updateSideCounts();
    return;
  }
  // Draws until a free side comes up. If only the robbers have a place, each draw of 1 is thrown
  // away and the loop goes round again; the check above makes sure that one side can be hit.
  for (;;) {
    const int draw = ctx.world().random().range(0, 2);
    if (draw == 0 && robberFree) return take(E_Team::ROBBER);
    if (draw == 1 && policeFree) return take(E_Team::POLICE);
  }
}

// Only sends the request through the avatar's view; neither "Role" nor localPlayer_ changes here.
// Without an avatar, or once the match has started, nothing is sent.
void SidePick::swapTo(E_Team side) {
  if (phase_.started()) return;
  auto* obj = localPlayer_.get();
  auto* view = obj ? obj->getComponent<client::NetView>() : nullptr;
  if (!view) return;
  view->rpc(avatar::calls::kChangeSideRole, net::RpcTarget::All, std::string(avatar::teamName(side)));
}

// The lobby's character button; the screen belongs to the character selection.
namespace {
// The selection screen's own refresh (economy/selection), reached by name: the lobby only opens it.
constexpr const char* kCheckAssignmentOperation = "ChangeCharacterManager.CheckAssignment";
}  // namespace

void SidePick::openCharacterChange() {
  if (phase_.started()) return;
  auto* screen = scene_.node(kCharacterChangePath);
  if (!screen) {
    scene_.ctx().log().info("this scene has no character-change screen");
    return;
  }
  screen->setVisible(true);
  // The screen opens on the character the avatar wears, not on an empty preview waiting for a press.
  auto& ops = scene_.ctx().world().ops();
  // The operation is looked up by name, so a scene that has not registered it just opens the
  // screen. A failing call is logged and the screen stays open.
  if (ops.has(kCheckAssignmentOperation))
    if (auto st = ops.invoke(kCheckAssignmentOperation); !st)
      scene_.ctx().log().warn("character screen preview: {}", st.message);
}

}  // namespace kop::match
