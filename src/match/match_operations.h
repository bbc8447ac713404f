#pragma once
// The operations the match folder's components (GameManager, the player card) register: one line per
// "Controller.Operation". The constants (`ops::kGameManagerSpawnRobber`...) and the list of them all (`ops::kAll`) come
// from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_MATCH_OPERATIONS(X) \
  /* GameManager: entering, leaving, sides */                                            \
  X(GameManager, SpawnRobber)                                                            \
  X(GameManager, SpawnPolice)                                                            \
  X(GameManager, LeaveRoom)                                                              \
  X(GameManager, OnApplicationFocus)                                                     \
  /* GameManager: the lobby */                                                           \
  X(GameManager, RandomRoleAssigned)                                                     \
  X(GameManager, HostStartOrCancel)                                                      \
  X(GameManager, ToggleRoomCode)                                                         \
  X(GameManager, CopyRoomCode)                                                           \
  X(GameManager, DelaySoundStart)                                                        \
  X(GameManager, OpenCharacterChange)                                                    \
  X(GameManager, UpdateManualRoleCount)                                                  \
  X(GameManager, UpdateAvatarSlot)                                                       \
  /* GameManager: a lobby slot, by side and place ("GameManager.OpenSlot Robber 0") */   \
  X(GameManager, OpenSlot)                                                               \
  X(GameManager, SwapSlot)                                                               \
  X(GameManager, KickSlot)                                                               \
  X(GameManager, MakeHostSlot)                                                           \
  X(GameManager, MuteSlot)                                                               \
  X(GameManager, UnmuteSlot)                                                             \
  /* PlayerCardManager */                                                                \
  X(PlayerCardManager, DisplayIcon)                                                      \
  X(PlayerCardManager, SetPortrait)
// clang-format on

namespace kop::match::ops {

KOP_MATCH_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_MATCH_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::match::ops
