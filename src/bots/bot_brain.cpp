/*
 * Decides a bot's next move from a snapshot of what it sees. Each think() first records the
 * sightings in the memory, then tries the rules of the bot's team in list order, and the first one
 * that returns an intent wins, so the order is the priority. Rules keep no state of their own:
 * last sightings, velocities, the current errand and the next bag spawn live in the shared memory
 * between calls. Random choices draw from the brain's own seeded generator.
 */
#include "bots/bot_brain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bots/nav_grid.h"

namespace kop::bots {
namespace {

using rules::E_Team;

constexpr float kPi = 3.14159265f;
// Counts as arrival both for errands and for the place a robber was last seen.
constexpr float kArrived = 1.0f;
constexpr double kMemorySeconds = 4.0;

float dist(Vec2 a, Vec2 b) { return (a - b).length(); }
// Two points in the same place give (1, 0), so a bot standing right on an officer still gets a
// direction to run.
Vec2 unit(Vec2 d) {
  const float l = d.length();
  return l > 1e-4f ? d * (1.f / l) : Vec2{1, 0};
}

BotIntent goTo(Vec2 goal, std::string_view why) {
  BotIntent i;
  i.move = true;
  i.goal = goal;
  i.why = why;
  return i;
}

bool catchable(const SeenAvatar& a) { return a.team == E_Team::ROBBER && !a.caught && !a.inPrison && !a.invulnerable; }
// A fallen officer does not count, so robbers neither flee from him nor see him as guarding the
// jail.
bool threatening(const SeenAvatar& a) { return a.team == E_Team::POLICE && !a.falling; }

// The nearest seen avatar that `pick` accepts, with its distance; null when none.
template <class Pick>
const SeenAvatar* nearest(const BotView& v, Pick pick, float* distance = nullptr) {
  const SeenAvatar* best = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (const auto& a : v.others) {
    if (!pick(a)) continue;
    const float d = dist(a.pos, v.self.pos);
    if (d < bestD) best = &a, bestD = d;
  }
  if (distance) *distance = bestD;
  return best;
}

// Infinity when no officer is seen, which makes every such point count as far from the police.
float distanceToNearestPolice(const BotView& v, Vec2 p) {
  float best = std::numeric_limits<float>::infinity();
  for (const auto& a : v.others)
    if (threatening(a)) best = std::min(best, dist(a.pos, p));
  return best;
}

// Keeps a chosen walk until it is reached or its time is up, else draws a new one with `choose`.
template <class Choose>
std::optional<BotIntent> errand(BotThought& t, std::string_view kind, double seconds, Choose choose) {
  auto& m = t.memory;
  // An errand drawn at 20 s for 10 s holds until 30 s even if another rule takes over for a while,
  // so a bot that fled resumes the same walk. A different kind replaces it at once.
  const bool stale =
      !m.errand || m.errandKind != kind || t.view.now >= m.errandUntil || dist(*m.errand, t.view.self.pos) < kArrived;
  if (stale) {
    auto next = choose();
    // With nothing to choose the rule passes, and the next one in the list gets its turn.
    if (!next) return std::nullopt;
    m.errand = *next;
    m.errandKind = kind;
    m.errandUntil = t.view.now + seconds;
  }
  return goTo(*m.errand, kind);
}

}  // namespace

// Without a grid every line counts as clear.
bool BotThought::clearLine(Vec2 a, Vec2 b) const { return !nav || nav->clearLine(a, b); }

BotBrain::BotBrain(BotTuning tuning, std::uint64_t seed) : tuning_(tuning), random_(seed) {
  police_ = {{"chase", rule::chaseRobber}, {"lastSeen", rule::lastSeenRobber}, {"patrol", rule::patrol}};
  robber_ = {{"jailed", rule::jailed},  {"flee", rule::flee},      {"rescue", rule::rescue},
             {"carry", rule::carryBag}, {"fetch", rule::fetchBag}, {"patrol", rule::patrol}};
}

// When no rule is named `before`, the new one goes to the end. There it follows patrol, which
// answers whenever the map has a point to walk to, so it would hardly get a turn.
void BotBrain::addRule(E_Team side, std::string name, BotRule rule, std::string_view before) {
  auto& list = listFor(side);
  auto at = std::find_if(list.begin(), list.end(), [&](const Named& n) { return n.name == before; });
  list.insert(at, Named{std::move(name), std::move(rule)});
}

std::vector<std::string> BotBrain::ruleNames(E_Team side) const {
  std::vector<std::string> out;
  for (const auto& n : side == E_Team::POLICE ? police_ : robber_) out.push_back(n.name);
  return out;
}

void BotBrain::remember(const BotView& view) {
  auto& m = memory_;
  float nearestRobber = std::numeric_limits<float>::infinity(), nearestPolice = nearestRobber;
  for (const auto& a : view.others) {
    auto it = m.lastSeen.find(a.viewId);
    // Velocity needs two sightings between 0.001 and 1 s apart: from (2, 0) to (3, 0) in 0.2 s
    // gives (5, 0). Otherwise the old value is erased, so a robber coming back into view is not
    // led by a stale one.
    if (it != m.lastSeen.end() && view.now - it->second.at > 1e-3 && view.now - it->second.at < 1.0)
      m.velocity[a.viewId] = (a.pos - it->second.pos) * static_cast<float>(1.0 / (view.now - it->second.at));
    else
      m.velocity.erase(a.viewId);
    // Overwritten only after the velocity was worked out from the previous sighting.
    m.lastSeen[a.viewId] = {a.pos, view.now};
    const float d = dist(a.pos, view.self.pos);
    // Keeps the nearest of this view. When none is seen the old place and time stay, and
    // lastSeenRobber judges by that age.
    if (catchable(a) && d < nearestRobber) nearestRobber = d, m.lastRobber = {a.pos, view.now};
    if (threatening(a) && d < nearestPolice) nearestPolice = d, m.lastPolice = {a.pos, view.now};
  }
}

BotIntent BotBrain::think(const BotView& view, const NavGrid* nav) {
  // Runs even while no match is on, and before the rules, because chaseRobber needs the velocities
  // of this same view.
  remember(view);
  if (!view.matchRunning) return {};
  BotThought t{view, memory_, tuning_, random_, nav};
  for (const auto& n : listFor(view.self.team))
    if (auto intent = n.rule(t)) return *intent;
  return {};
}

namespace rule {

std::optional<BotIntent> chaseRobber(BotThought& t) {
  const auto& v = t.view;
  // The carrier counts as a few units nearer: taking the bag back matters more than the closest robber.
  const SeenAvatar* target = nullptr;
  float best = std::numeric_limits<float>::infinity();
  for (const auto& a : v.others) {
    if (!catchable(a)) continue;
    // A carrier at 8 units scores 4 and beats another robber at 5.
    const float score = dist(a.pos, v.self.pos) - (a.carrying ? 4.f : 0.f);
    if (score < best) best = score, target = &a;
  }
  if (!target) return std::nullopt;
  const float d = dist(target->pos, v.self.pos);
  Vec2 aim = target->pos;
  // Aims ahead of a moving target by at most d / 20 seconds: at 6 units that is 0.3 s, so a robber
  // moving at 5 is met 1.5 units ahead. Within 1.5 units the bot goes straight for him.
  if (auto vel = t.memory.velocity.find(target->viewId); vel != t.memory.velocity.end() && d > 1.5f)
    aim = aim + vel->second * std::min(t.tuning.leadSeconds, d / 20.f);
  // A lead point behind a wall would send the bot the wrong way round, so it falls back to the
  // robber himself.
  if (!t.clearLine(v.self.pos, aim)) aim = target->pos;
  auto intent = goTo(aim, "chase");
  intent.dash = t.tuning.usesDash && !target->falling && d < t.tuning.dashRange && d > 0.8f &&
                t.clearLine(v.self.pos, target->pos);
  return intent;
}

std::optional<BotIntent> lastSeenRobber(BotThought& t) {
  auto& seen = t.memory.lastRobber;
  if (t.view.now - seen.at > kMemorySeconds) return std::nullopt;
  if (dist(seen.pos, t.view.self.pos) < kArrived) {
    // Ages the sighting past kMemorySeconds, so the bot goes on to patrol instead of returning to
    // the empty spot.
    seen.at = -1e9;  // nobody here any more
    return std::nullopt;
  }
  return goTo(seen.pos, "lastSeen");
}

std::optional<BotIntent> patrol(BotThought& t) {
  const auto& v = t.view;
  return errand(t, "patrol", 10.0, [&]() -> std::optional<Vec2> {
    std::vector<Vec2> points = v.patrolPoints;
    points.insert(points.end(), v.bagSpawns.begin(), v.bagSpawns.end());
    if (points.empty()) return std::nullopt;
    // Somewhere not right here, so the walk goes somewhere.
    for (int tries = 0; tries < 4; ++tries) {
      const Vec2 p = points[static_cast<size_t>(t.random.range(0, static_cast<int>(points.size())))];
      // The fourth draw is taken even if it is close, so a map with a single point still yields a
      // goal.
      if (dist(p, v.self.pos) > 3.f || tries == 3) return p;
    }
    return std::nullopt;
  });
}

std::optional<BotIntent> jailed(BotThought& t) {
  const auto& v = t.view;
  // Once caught, the bot gets an intent from this rule every time, so no later rule can walk it
  // away.
  if (!v.self.caught && !v.self.inPrison) return std::nullopt;
  BotIntent intent;
  intent.why = "jailed";
  intent.grab = v.grabReady;
  if (v.self.inPrison && v.jail.known) {
    // Walk to the bars nearest the rescuer, so its reach through them touches us.
    if (const auto* mate =
            nearest(v, [](const SeenAvatar& a) { return a.team == E_Team::ROBBER && !a.caught && !a.inPrison; })) {
      const float inset = 0.6f;
      const Vec2 lo = v.jail.centre - v.jail.size * 0.5f, hi = v.jail.centre + v.jail.size * 0.5f;
      // For a jail centred on (0, 0) of size 6 by 4, a mate at (10, 1) gives (2.4, 1). The jail
      // must measure at least 1.2 each way, or the clamp's bounds would cross.
      const Vec2 inside{std::clamp(mate->pos.x, lo.x + inset, hi.x - inset),
                        std::clamp(mate->pos.y, lo.y + inset, hi.y - inset)};
      if (dist(inside, v.self.pos) > 0.3f) {
        intent.move = true;
        intent.goal = inside;
      }
    }
  }
  return intent;
}

std::optional<BotIntent> flee(BotThought& t) {
  const auto& v = t.view;
  float d = 0;
  const SeenAvatar* officer = nearest(v, threatening, &d);
  if (!officer || d > t.tuning.fleeRadius || v.self.invulnerable) return std::nullopt;

  // Pass the bag to a team-mate farther from the police than we are.
  if (v.self.carrying && v.throwReady && d < 4.f) {
    // With the officer 3 units away, a mate qualifies only if his nearest officer is more than 5
    // away. The mate only decides whether to throw; the intent does not name him.
    const auto* mate = nearest(v, [&](const SeenAvatar& a) {
      return a.team == E_Team::ROBBER && !a.caught && !a.inPrison && distanceToNearestPolice(v, a.pos) > d + 2.f;
    });
    if (mate) {
      BotIntent pass = goTo(v.self.pos + unit(v.self.pos - officer->pos), "pass");
      pass.throwBag = true;
      return pass;
    }
  }
  // Of a ring of points around us, the walkable one farthest from every officer seen; a shorter ring when
  // cornered, and straight away from the officer when even that is walled in (the path finds the way round).
  constexpr int kDirections = 16;
  // Stays the goal only if no point of either ring has a clear line.
  Vec2 best = v.self.pos + unit(v.self.pos - officer->pos) * 3.f;
  float bestScore = -std::numeric_limits<float>::infinity();
  for (float stride : {4.f, 2.f}) {
    for (int i = 0; i < kDirections; ++i) {
      const float a = 2 * kPi * static_cast<float>(i) / kDirections;
      const Vec2 p = v.self.pos + Vec2{std::cos(a), std::sin(a)} * stride;
      if (!t.clearLine(v.self.pos, p)) continue;
      const float score = distanceToNearestPolice(v, p);
      if (score > bestScore) bestScore = score, best = p;
    }
    // The shorter ring is tried only when the longer one gains no distance. With one officer 3
    // units away, the point opposite scores 7 and the search ends there.
    if (bestScore > d) break;
  }
  auto intent = goTo(best, "flee");
  intent.dash = t.tuning.usesDash && d < t.tuning.dashRange * 0.8f;
  return intent;
}

std::optional<BotIntent> rescue(BotThought& t) {
  const auto& v = t.view;
  if (v.jailedTeamMates == 0 || !v.jail.known || v.self.carrying) return std::nullopt;
  // Only when no officer seen stands guard near the jail.
  if (distanceToNearestPolice(v, v.jail.centre) < std::max(v.jail.size.x, v.jail.size.y)) return std::nullopt;
  const auto* prisoner = nearest(v, [](const SeenAvatar& a) { return a.team == E_Team::ROBBER && a.inPrison; });
  // A jailed mate who is not in view leaves the jail's centre as the reference point.
  const Vec2 spot = v.jail.rescueSpot(prisoner ? prisoner->pos : v.jail.centre);
  // At the bars the walk presses against them: the reach through them holds until the release bar fills.
  return goTo(spot, "rescue");
}

std::optional<BotIntent> carryBag(BotThought& t) {
  const auto& v = t.view;
  if (!v.self.carrying) return std::nullopt;
  const auto& police = t.memory.lastPolice;
  return errand(t, "carry", 6.0, [&]() -> std::optional<Vec2> {
    std::vector<Vec2> points = v.patrolPoints;
    points.insert(points.end(), v.bagSpawns.begin(), v.bagSpawns.end());
    if (points.empty()) return std::nullopt;
    // A hide-out far from where police were last seen, not the one we stand at.
    const bool policeKnown = v.now - police.at < 15.0;
    // Stands as the answer when every point lies within 3 units of the bot.
    Vec2 best = points.front();
    float bestScore = -std::numeric_limits<float>::infinity();
    for (const auto& p : points) {
      if (dist(p, v.self.pos) < 3.f) continue;
      float score = policeKnown ? dist(p, police.pos) : 0.f;
      // The random share varies the hide-outs: a point 7 from the police with 5 added beats one at
      // 10 with 1 added.
      score += t.random.range(0.f, 6.f);
      if (score > bestScore) bestScore = score, best = p;
    }
    return best;
  });
}

std::optional<BotIntent> fetchBag(BotThought& t) {
  const auto& v = t.view;
  if (!v.groundBags.empty()) {
    const auto at = std::min_element(v.groundBags.begin(), v.groundBags.end(),
                                     [&](Vec2 a, Vec2 b) { return dist(a, v.self.pos) < dist(b, v.self.pos); });
    return goTo(*at, "fetch");
  }
  if (v.someoneCarriesBag || v.bagSpawns.empty()) return std::nullopt;
  // Look at the spawn points in turn until one shows a bag.
  auto& next = t.memory.nextBagSpawn;
  Vec2 spawn = v.bagSpawns[next % v.bagSpawns.size()];
  // Moves the shared index on, so later calls head for the new spawn. With three spawns, 2 becomes
  // 3 and wraps to the first.
  if (dist(spawn, v.self.pos) < 2.f) spawn = v.bagSpawns[++next % v.bagSpawns.size()];
  return goTo(spawn, "seek");
}

}  // namespace rule
}  // namespace kop::bots
