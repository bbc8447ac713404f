#pragma once
// The operations the map's living objects register: one line per "Controller.Operation". The blackboard
// also answers the avatar's "BlackboardChat.Open" (declared in avatar/avatar_operations.h).
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_WORLD_OPERATIONS(X) \
  X(BlackboardChat, Send)       \
  X(GoldenBoxBtn, ButtonPressed)
// clang-format on

namespace kop::world::ops {

KOP_WORLD_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_WORLD_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::world::ops
