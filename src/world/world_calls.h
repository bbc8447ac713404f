#pragma once
// The remote calls the map's living objects receive: one line per call, its name and argument types.
#include <array>
#include <string>

#include "client/remote_call.h"

// clang-format off
#define KOP_WORLD_CALLS(X)                  \
  /* KupangCoin */                          \
  X(CatchKupang, int)                       \
  /* BlackboardManager */                   \
  X(CreateChat, std::string, std::string, float)
// clang-format on

namespace kop::world::calls {

KOP_WORLD_CALLS(KOP_DECLARE_REMOTE_CALL)

inline constexpr std::array kAll = {KOP_WORLD_CALLS(KOP_REMOTE_CALL_INFO)};

}  // namespace kop::world::calls
