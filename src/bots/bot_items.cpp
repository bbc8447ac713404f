#include "bots/bot_items.h"

#include <limits>

namespace kop::bots {
namespace {

using avatar::ItemKind;
using rules::E_Team;

float dist(Vec2 a, Vec2 b) { return (a - b).length(); }

bool fleeing(const SeenAvatar& a) { return !a.caught && !a.inPrison; }

// The nearest avatar of `side` that is still in play, or null.
const SeenAvatar* nearest(const BotView& v, E_Team side) {
  const SeenAvatar* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  for (const auto& a : v.others) {
    if (a.team != side || !fleeing(a)) continue;
    if (const float d = dist(a.pos, v.self.pos); d < bestDist) bestDist = d, best = &a;
  }
  return best;
}

BotIntent press(Vec2 goal, std::string_view why) {
  BotIntent i;
  i.move = true;
  i.goal = goal;
  i.useItem = true;
  i.why = why;
  return i;
}

std::optional<BotIntent> policeUse(BotThought& t, ItemKind item) {
  const auto& v = t.view;
  const SeenAvatar* robber = nearest(v, E_Team::ROBBER);
  switch (item) {
    case ItemKind::Cauliflower:
    case ItemKind::Flashbang:
    case ItemKind::CatStun:
      // Thrown along the walk: only at a robber in reach with nothing in between.
      if (robber && dist(robber->pos, v.self.pos) <= kThrowReach && t.clearLine(v.self.pos, robber->pos))
        return press(robber->pos, "throwItem");
      return std::nullopt;
    case ItemKind::Boots:
      if (robber) return press(robber->pos, "useItem");
      return std::nullopt;
    case ItemKind::Radar:
      // Nobody in sight: the wider view may find someone.
      // Pressed on the way of the current errand, so a radar that cannot start yet costs no standing still.
      if (!robber) return press(t.memory.errand.value_or(v.self.pos), "useItem");
      return std::nullopt;
    default:
      // Disguises and traps are for the robbers' way of playing; an officer holding one uses it on a chase.
      if (robber && dist(robber->pos, v.self.pos) <= kThrowReach) return press(robber->pos, "useItem");
      return std::nullopt;
  }
}

std::optional<BotIntent> robberUse(BotThought& t, ItemKind item) {
  const auto& v = t.view;
  if (v.self.caught || v.self.inPrison) return std::nullopt;
  const SeenAvatar* officer = nearest(v, E_Team::POLICE);
  if (!officer || dist(officer->pos, v.self.pos) > t.tuning.fleeRadius) return std::nullopt;
  switch (item) {
    case ItemKind::Lockpick:
      return std::nullopt;  // only opens the jail's lock
    case ItemKind::Cauliflower:
    case ItemKind::Flashbang:
    case ItemKind::CatStun:
      if (t.clearLine(v.self.pos, officer->pos)) return press(officer->pos, "throwItem");
      return std::nullopt;
    case ItemKind::Radar:
      return std::nullopt;  // shows nothing a fleeing robber needs
    default: {
      // Boots, disguises, invisibility, immunity, and the banana or mud dropped behind: used on the way out.
      const Vec2 away = v.self.pos - officer->pos;
      const float len = away.length();
      const Vec2 dir = len > 1e-3f ? away * (1.f / len) : Vec2{1, 0};
      return press(v.self.pos + dir * 3.f, "useItem");
    }
  }
}

}  // namespace

namespace rule {

std::optional<BotIntent> useItem(BotThought& t) {
  const auto& v = t.view;
  if (!v.heldItem || !v.itemReady) return std::nullopt;
  return v.self.team == E_Team::POLICE ? policeUse(t, *v.heldItem) : robberUse(t, *v.heldItem);
}

std::optional<BotIntent> takeItemBox(BotThought& t) {
  const auto& v = t.view;
  if (v.heldItem || v.self.caught || v.self.inPrison || v.self.carrying) return std::nullopt;
  const Vec2* best = nullptr;
  float bestDist = std::numeric_limits<float>::infinity();
  for (const auto& box : v.itemBoxes)
    if (const float d = dist(box, v.self.pos); d < bestDist) bestDist = d, best = &box;
  if (!best) return std::nullopt;
  // A robber's errand is the bag: only a box close by is worth the detour.
  if (v.self.team == E_Team::ROBBER && bestDist > kBoxDetour) return std::nullopt;
  BotIntent i;
  i.move = true;
  i.goal = *best;
  i.why = "itemBox";
  return i;
}

}  // namespace rule

void addItemRules(BotBrain& brain) {
  brain.addRule(E_Team::POLICE, "useItem", rule::useItem, "chase");
  brain.addRule(E_Team::POLICE, "itemBox", rule::takeItemBox, "lastSeen");
  brain.addRule(E_Team::ROBBER, "useItem", rule::useItem, "flee");
  brain.addRule(E_Team::ROBBER, "itemBox", rule::takeItemBox, "fetch");
}

}  // namespace kop::bots
