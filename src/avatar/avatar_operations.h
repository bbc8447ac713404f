#pragma once
// The operations the avatar invokes on screens of other features: one line per "Controller.Operation". The
// avatar registers none of its own; the blackboard chat screen registers its "Open" when it is in the scene.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_AVATAR_OPERATIONS(X) \
  X(BlackboardChat, Open)
// clang-format on

namespace kop::avatar::ops {

KOP_AVATAR_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_AVATAR_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::avatar::ops
