#pragma once
// The operations the character and pet selection registers: one line per "Controller.Operation".
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_SELECTION_OPERATIONS(X) \
  X(ChangeCharacterManager, ButtonSelectCharacter)         \
  X(ChangeCharacterManager, ButtonSelectCharacterSpecial)  \
  X(ChangeCharacterManager, ButtonSelectPet)               \
  X(ChangeCharacterManager, TabChangeCharacter)            \
  X(ChangeCharacterManager, TabChangePet)                  \
  X(ChangeCharacterManager, CheckAssignment)               \
  X(ChangeCharacterManager, Close)
// clang-format on

namespace kop::economy::ops {

KOP_SELECTION_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kSelectionAll = {KOP_SELECTION_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::economy::ops
