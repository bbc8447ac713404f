#pragma once
// The operations of the avatar folder: one line per "Controller.Operation". KOP_AVATAR_OPERATIONS are those the
// avatar invokes on screens of other features (the blackboard chat screen registers its "Open" when it is in
// the scene); KOP_AVATAR_OWN_OPERATIONS those the owner's avatar registers itself (its voice buttons).
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_AVATAR_OPERATIONS(X) \
  X(BlackboardChat, Open)

#define KOP_AVATAR_OWN_OPERATIONS(X) \
  X(AvatarVoice, VoiceHearingOn)     \
  X(AvatarVoice, VoiceHearingOff)    \
  X(AvatarVoice, VoiceMuteSelfOn)    \
  X(AvatarVoice, VoiceMuteSelfOff)    \
  X(ItemSlot, EnableItem)            \
  X(ItemSlot, UseItem)
// clang-format on

namespace kop::avatar::ops {

KOP_AVATAR_OPERATIONS(KOP_DECLARE_OPERATION)
KOP_AVATAR_OWN_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_AVATAR_OPERATIONS(KOP_OPERATION_ENTRY)};
inline constexpr std::array kOwn = {KOP_AVATAR_OWN_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::avatar::ops
