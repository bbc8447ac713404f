#pragma once
// The operations the emote wheel registers: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_WHEEL_OPERATIONS(X) \
  X(WheelEmoteChat, PopupQuickChat)     \
  X(WheelEmoteChat, PopupEmote)         \
  X(WheelEmoteChat, ShowHideQuickchat)  \
  X(WheelEmoteChat, ShowHideEmote)      \
  X(WheelEmoteChat, ShowPCWheel)        \
  X(WheelEmoteChat, HidePCWheel)        \
  X(WheelEmoteChat, HoverEnter)         \
  X(WheelEmoteChat, HoverExit)
// clang-format on

namespace kop::comms::ops {

KOP_WHEEL_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kWheelAll = {KOP_WHEEL_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::comms::ops
