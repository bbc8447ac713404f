#pragma once
// The pictures of the map's living objects (art references under content/art) and their animation sets.
#include <memory>
#include <string_view>

#include "engine/animation_set.h"

namespace kop::world::art {

inline constexpr std::string_view kKupang = "world/kupang";
inline constexpr std::string_view kKupangCandy = "world/kupang_candy";
inline constexpr std::string_view kShadow = "world/shadow";
inline constexpr std::string_view kSparkle = "world/sparkle";
inline constexpr std::string_view kGoldenBox = "world/goldenbox";
inline constexpr std::string_view kBlackboard = "world/blackboard";

// Spinning coin: one 4-frame row of 32 x 32 (the idle clip).
std::shared_ptr<const engine::AnimationSet> coinSpin(bool candy);
// A 4-frame row of `frameW` x `frameH` played as the idle clip (golden box bob, vehicle wheels).
std::shared_ptr<const engine::AnimationSet> strip(std::string_view sheet, int frameW, int frameH, float fps = 8);

}  // namespace kop::world::art
