#pragma once
// The operations the loadout holder and its two editors register: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_LOADOUTS_OPERATIONS(X) \
  X(InteractionManager, AssignSlotList)         \
  X(CustomizeQuickchat, Open)                   \
  X(CustomizeQuickchat, Close)                  \
  X(CustomizeQuickchat, NotifyCustomizeQuickchat) \
  X(CustomizeQuickchat, SwapQuickchat)          \
  X(CustomizeQuickchat, SaveAndCloseQuickchat)  \
  X(CustomizeEmote, Open)                       \
  X(CustomizeEmote, Close)                      \
  X(CustomizeEmote, NotifyCustomizeEmote)       \
  X(CustomizeEmote, SwapEmote)                  \
  X(CustomizeEmote, SaveAndCloseEmote)
// clang-format on

namespace kop::economy::ops {

KOP_LOADOUTS_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kLoadoutsAll = {KOP_LOADOUTS_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::economy::ops
