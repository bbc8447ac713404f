#pragma once
// The operations the reward pop-ups register: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_REWARDS_OPERATIONS(X) \
  X(NotificationManager, PopupItemReward)     \
  X(NotificationManager, ClearItemToDIsplay)  \
  X(NotificationManager, CloseItemReward)
// clang-format on

namespace kop::economy::ops {

KOP_REWARDS_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kRewardsAll = {KOP_REWARDS_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::economy::ops
