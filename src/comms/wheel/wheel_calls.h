#pragma once
// The remote calls of the emote and quick-chat bubble over an avatar: one line per call.
#include <array>
#include <string>

#include "client/remote_call.h"

// clang-format off
#define KOP_WHEEL_CALLS(X)              \
  X(DisplayQuickchat, std::string)      \
  X(DisplayEmote, std::string)          \
  X(CloseEmoteCanvas)
// clang-format on

namespace kop::comms::calls {

KOP_WHEEL_CALLS(KOP_DECLARE_REMOTE_CALL)

inline constexpr std::array kAll = {KOP_WHEEL_CALLS(KOP_REMOTE_CALL_INFO)};

}  // namespace kop::comms::calls
