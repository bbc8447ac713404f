#pragma once
// The item rules: a bot with an empty slot walks to an item box it sees when nothing more urgent is going on
// (touching the box fills the slot the ordinary way), and presses the item button when the held item helps
// now. Officers throw at a robber in reach, put on boots when one is seen and widen the view with the radar
// when none is; robbers use what gets them away (boots, invisibility, a disguise, a banana behind them...)
// when an officer comes near.
#include <optional>

#include "bots/bot_brain.h"

namespace kop::bots {

inline constexpr float kThrowReach = 7.f;  // a thrown item still hits this far off
inline constexpr float kBoxDetour = 8.f;   // a robber leaves its errand for a box this near

namespace rule {
std::optional<BotIntent> useItem(BotThought& t);
std::optional<BotIntent> takeItemBox(BotThought& t);
}  // namespace rule

// Puts both rules into the brain's lists: using an item comes first, a box comes before the errands.
void addItemRules(BotBrain& brain);

}  // namespace kop::bots
