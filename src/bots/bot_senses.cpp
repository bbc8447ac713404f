/*
 * Turns the client's scene into the BotView that the brain decides from. Each look starts at the
 * client's own avatar, refreshes the map facts if needed, then filters avatars, bags and item
 * boxes by distance and reads the on-screen buttons. Walls, mud, jail and spawn points are cached
 * under a handle to the map object, so they are read again once that object is gone. The
 * navigation grid handed out by nav() comes from the same cache.
 */
#include "bots/bot_senses.h"

#include "avatar/item_slot.h"
#include "avatar/match_controls.h"
#include "avatar/money_bag.h"
#include "avatar/player_collision_net.h"
#include "avatar/player_controller_net.h"
#include "avatar/robber_net.h"
#include "client/context.h"
#include "client/net_view.h"
#include "engine/game_object.h"
#include "engine/tiled_map.h"
#include "engine/ui_tree.h"
#include "engine/world.h"
#include "match/game_manager.h"
#include "match/items/item_box.h"

namespace kop::bots {
namespace {

Vec2 flat(Vec3 p) { return {p.x, p.y}; }

// The robber marks keep their false defaults on an avatar without a RobberNet, and viewId stays 0
// without a view.
SeenAvatar describeAvatar(const avatar::PlayerControllerNet& p) {
  SeenAvatar a;
  a.team = p.team();
  a.pos = flat(p.gameObject().position());
  a.falling = p.seenFalling();
  if (auto* v = p.view()) a.viewId = v->viewId();
  if (auto* r = p.gameObject().getComponent<avatar::RobberNet>()) {
    a.caught = r->isCaught;
    a.inPrison = r->inPrison;
    a.carrying = r->isCarryMoneyBag;
  }
  if (auto* c = p.gameObject().getComponent<avatar::PlayerCollisionNet>()) a.invulnerable = c->invulnerable();
  return a;
}

bool pressable(engine::UiTree& ui, const std::string& path) {
  auto* n = ui.find(path);
  return n && n->visibleInHierarchy() && n->interactable();
}

}  // namespace

engine::GameObject* BotSenses::ownAvatar() const {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  return gm ? gm->localPlayer().get() : nullptr;
}

// Returns true at once while the map object behind the cached facts is alive. False means that no
// map is in the scene, and nav() then gives null instead of the old grid. The grid has to be
// assigned before the mud is marked, because the assignment replaces all earlier marks.
bool BotSenses::refreshMap() {
  if (mapRoot_.alive()) return true;
  auto& world = ctx_.world();
  auto maps = world.findComponents<engine::MapData>();
  if (maps.empty()) return false;
  mapRoot_ = maps.front()->gameObject().handle();
  const auto& m = maps.front()->map;
  std::vector<NavRect> walls;
  for (auto* w : world.findAllByTag("Wall"))
    if (auto* info = w->getComponent<engine::MapObjectInfo>())
      walls.push_back({flat(w->position()), info->object.size});
  // Tiles to pixels to world units: 40 tiles of 16 pixels, at 32 pixels per unit, would make 20
  // units.
  const float unitsX = static_cast<float>(m.width * m.tileWidth) / engine::kPixelsPerUnit;
  const float unitsY = static_cast<float>(m.height * m.tileHeight) / engine::kPixelsPerUnit;
  // Map y runs downwards in pixels and upwards in the world: the map covers y from -height to 0.
  grid_ = NavGrid({0, -unitsY}, {unitsX, unitsY}, walls);
  // Mud halves a walker's speed: bots go round it where they can.
  for (auto* mud : world.findAllByTag("Mud"))
    if (auto* info = mud->getComponent<engine::MapObjectInfo>())
      grid_.avoid({flat(mud->position()), info->object.size});
  // Reset first, so on a map without a jail known stays false and JailArea::contains answers false
  // for every point. The first tagged object that has map info is used.
  jail_ = {};
  for (auto* j : world.findAllByTag("Jail"))
    if (auto* info = j->getComponent<engine::MapObjectInfo>()) {
      jail_ = {flat(j->position()), info->object.size, true};
      break;
    }
  // The loops below only append, so without clearing, the places of the previous map would stay in
  // the lists.
  bagSpawns_.clear();
  patrolPoints_.clear();
  for (auto* sp : world.findAllByTag("MoneyBagSpawn")) bagSpawns_.push_back(flat(sp->position()));
  for (const char* tag : {"SpawnRobber", "SpawnPolice", "ItemSpawn"})
    for (auto* sp : world.findAllByTag(tag)) patrolPoints_.push_back(flat(sp->position()));
  return true;
}

const NavGrid* BotSenses::nav() { return refreshMap() ? &grid_ : nullptr; }
NavGrid* BotSenses::mutableNav() { return refreshMap() ? &grid_ : nullptr; }

std::optional<BotView> BotSenses::look() {
  auto* gm = ctx_.controllers().get<match::GameManager>();
  auto* me = ownAvatar();
  auto* mine = me ? me->getComponent<avatar::PlayerControllerNet>() : nullptr;
  // On an empty result the pilot skips thinking and keeps its last intent.
  if (!gm || !mine) return std::nullopt;
  BotView v;
  v.now = ctx_.now();
  v.matchRunning = gm->matchStarted() && !gm->matchEnded();
  v.self = describeAvatar(*mine);
  // Without a map the look still goes on, with the jail unknown and both place lists empty.
  if (refreshMap()) {
    v.jail = jail_;
    v.bagSpawns = bagSpawns_;
    v.patrolPoints = patrolPoints_;
  }
  for (auto* p : ctx_.world().findComponents<avatar::PlayerControllerNet>()) {
    // Skipping the bot itself means that its own bag shows in self.carrying and not in
    // someoneCarriesBag, and that it does not count among its jailed team-mates.
    if (p == mine) continue;
    const SeenAvatar a = describeAvatar(*p);
    // The slots show every robber's jailed and money-bag marks, wherever the robber is.
    if (a.team == v.self.team && a.team == rules::E_Team::ROBBER && a.inPrison) ++v.jailedTeamMates;
    if (a.carrying) v.someoneCarriesBag = true;
    // Comes after the two marks above: with a sight of 12, a jailed team-mate 30 units away is
    // counted but is not listed in others. An avatar at exactly 12 is seen.
    if ((a.pos - v.self.pos).length() <= sight_) v.others.push_back(a);
  }
  for (auto* bag : ctx_.world().findComponents<avatar::MoneyBag>()) {
    const auto& o = bag->gameObject();
    // A bag can still be in the scene after it was taken, so the flag is tested as well as the
    // active state.
    if (!o.activeInHierarchy() || bag->taken) continue;
    const Vec2 at = flat(o.position());
    if ((at - v.self.pos).length() <= sight_) v.groundBags.push_back(at);
  }
  for (auto* box : ctx_.world().findComponents<match::ItemBox>()) {
    const auto& o = box->gameObject();
    if (!o.activeInHierarchy() || box->doneAdd) continue;
    const Vec2 at = flat(o.position());
    if ((at - v.self.pos).length() <= sight_) v.itemBoxes.push_back(at);
  }
  if (auto* slot = me->getComponent<avatar::ItemSlot>()) v.heldItem = slot->held();
  auto& ui = ctx_.world().ui();
  const std::string group = std::string(avatar::kControllerGroupPath) + "/";
  v.grabReady = pressable(ui, group + "ButtonGrab");
  v.throwReady = pressable(ui, group + "ButtonThrow");
  v.itemReady = pressable(ui, group + "ButtonItem");
  return v;
}

}  // namespace kop::bots
