#pragma once
// Timings and colours the match-end parts share.

namespace kop::match {

inline constexpr float kVictoryDelay = 1.0f;
inline constexpr float kEndScreenDelay = 2.0f;
// Longer than the officer's own count after a catch (1 s), so that on a link without lag that one ends it.
inline constexpr float kMasterRecountDelay = 1.5f;
inline constexpr const char* kRobberWinColour = "<color=#FF1C1C>";
inline constexpr const char* kPoliceWinColour = "<color=#008EFF>";

}  // namespace kop::match
