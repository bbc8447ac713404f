#pragma once
// The operations the bot crew registers: one line per "Controller.Operation". The constants
// (`ops::kBotCrewFillWithBots`...) and the list of them all (`ops::kAll`) come from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_BOTS_OPERATIONS(X) \
  X(BotCrew, FillWithBots)     \
  X(BotCrew, Practice)         \
  X(BotCrew, Dismiss)          \
  X(BotCrew, SetLevel)         \
  X(BotCrew, CycleLevel)
// clang-format on

namespace kop::bots::ops {

KOP_BOTS_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_BOTS_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::bots::ops
