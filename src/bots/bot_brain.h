#pragma once
// BotBrain: turns one look at the scene (BotView) into what the bot wants to do (BotIntent). Each side has an
// ordered list of rules; the first rule with an answer decides. A later feature adds one rule where it
// belongs (take an item box before patrolling, use a held item before chasing) with `addRule`, and keeps
// bots off a hazard by blocking its cells in the bot's NavGrid; nothing else changes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bots/bot_level.h"
#include "bots/bot_view.h"
#include "engine/random.h"

namespace kop::bots {

class NavGrid;

struct BotIntent {
  bool move = false;
  Vec2 goal;                      // where to walk (by the bot's own path) when `move`
  bool dash = false;              // press the dash key
  bool throwBag = false;          // press the pass key
  bool grab = false;              // press the grab button
  bool useItem = false;           // press the item button (aimed items go towards `goal`)
  std::string_view why = "idle";  // the rule that decided (snapshots, tests)
};

// What a bot remembers between looks: only what it saw itself.
struct BotMemory {
  struct Sighting {
    Vec2 pos;
    double at = -1e9;
  };
  std::map<int, Sighting> lastSeen;  // by view id
  std::map<int, Vec2> velocity;      // estimated from the last two sightings
  Sighting lastRobber, lastPolice;   // the nearest of each side at its last sighting
  std::optional<Vec2> errand;        // a chosen walk (patrol, hide-out) and when to give it up
  double errandUntil = 0;
  std::string_view errandKind;
  size_t nextBagSpawn = 0;
};

struct BotThought {
  const BotView& view;
  BotMemory& memory;
  const BotTuning& tuning;
  engine::Random& random;
  const NavGrid* nav;  // may be null (no map): rules then trust straight lines
  bool clearLine(Vec2 a, Vec2 b) const;
};

using BotRule = std::function<std::optional<BotIntent>(BotThought&)>;

class BotBrain {
 public:
  BotBrain(BotTuning tuning, std::uint64_t seed);

  BotIntent think(const BotView& view, const NavGrid* nav = nullptr);
  // Puts `rule` before the rule named `before` (or last when there is none such).
  void addRule(rules::E_Team side, std::string name, BotRule rule, std::string_view before = {});
  std::vector<std::string> ruleNames(rules::E_Team side) const;

  const BotTuning& tuning() const { return tuning_; }
  const BotMemory& memory() const { return memory_; }
  engine::Random& random() { return random_; }

 private:
  struct Named {
    std::string name;
    BotRule rule;
  };
  void remember(const BotView& view);
  std::vector<Named>& listFor(rules::E_Team side) { return side == rules::E_Team::POLICE ? police_ : robber_; }
  BotTuning tuning_;
  engine::Random random_;
  BotMemory memory_;
  std::vector<Named> police_, robber_;
};

// The rules themselves, for tests and for features that rebuild a list.
namespace rule {
std::optional<BotIntent> chaseRobber(BotThought& t);
std::optional<BotIntent> lastSeenRobber(BotThought& t);
std::optional<BotIntent> patrol(BotThought& t);
std::optional<BotIntent> jailed(BotThought& t);
std::optional<BotIntent> flee(BotThought& t);
std::optional<BotIntent> rescue(BotThought& t);
std::optional<BotIntent> carryBag(BotThought& t);
std::optional<BotIntent> fetchBag(BotThought& t);
}  // namespace rule

}  // namespace kop::bots
