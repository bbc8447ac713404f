/*
 * Builds animation sets in code for sheets whose frames lie in one row, so these need no
 * description of their own.
 */
#include "world/world_art.h"

#include <string>

namespace kop::world::art {

std::shared_ptr<const engine::AnimationSet> strip(std::string_view sheet, int frameW, int frameH, float fps) {
  auto set = std::make_shared<engine::AnimationSet>();
  set->name = std::string(sheet);
  set->sheet = std::string(sheet);
  set->frameWidth = frameW;
  set->frameHeight = frameH;
  // At the default 8 fps the four frames last half a second.
  set->clips["idle"] = engine::AnimationClip{{0, 1, 2, 3}, fps, true};
  return set;
}

std::shared_ptr<const engine::AnimationSet> coinSpin(bool candy) {
  return strip(candy ? "world/kupang_candy_spin" : "world/kupang_spin", 32, 32);
}

}  // namespace kop::world::art
