#pragma once
// BotView: what one bot knows at one look, taken only from what its own client shows its player: the avatars
// and bags within its sight, what the lobby slots and the clock show (who is jailed, whether someone carries
// the bag), the map's fixed places, and its own on-screen controls. The brain decides from this alone.
#include <optional>
#include <string>
#include <vector>

#include "avatar/item_names.h"

#include "core/vec.h"
#include "rules/side.h"

namespace kop::bots {

struct SeenAvatar {
  int viewId = 0;
  rules::E_Team team = rules::E_Team::ROBBER;
  Vec2 pos;
  bool caught = false;
  bool inPrison = false;
  bool carrying = false;  // the money bag
  bool falling = false;
  bool invulnerable = false;
};

struct JailArea {
  Vec2 centre;
  Vec2 size;
  bool known = false;
  // Where a free robber stands, outside the bars, to reach a prisoner at `prisoner`.
  Vec2 rescueSpot(Vec2 prisoner) const;
  bool contains(Vec2 p) const;
};

struct BotView {
  double now = 0;
  bool matchRunning = false;
  SeenAvatar self;
  std::vector<SeenAvatar> others;  // within sight, never the bot itself
  std::vector<Vec2> groundBags;    // bags lying within sight
  std::vector<Vec2> itemBoxes;     // item boxes within sight that nobody has taken yet
  // What the slots and the clock show about the whole room.
  int jailedTeamMates = 0;
  bool someoneCarriesBag = false;
  // Map facts.
  JailArea jail;
  std::vector<Vec2> bagSpawns;
  std::vector<Vec2> patrolPoints;
  // The bot's own controls.
  bool grabReady = false;                    // the grab button can be pressed (an officer touches the prisoner)
  bool throwReady = false;                   // the pass button can be pressed (a team-mate is in range)
  std::optional<avatar::ItemKind> heldItem;  // what the item slot shows
  bool itemReady = false;                    // the item button can be pressed
};

}  // namespace kop::bots
