#pragma once
// The operations the graphical front end register: one line per "Controller.Operation". The
// constants (`ops::kDisplaySetFullscreen`...) and the list of them all (`ops::kAll`) come from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_GFX_OPERATIONS(X) \
  /* display and screenshots */         \
  X(Display, SetFullscreen)             \
  X(Display, SetResolution)             \
  X(ScreenshotsTaker, TakeScreenshot)
// clang-format on

namespace kop::gfx::ops {

KOP_GFX_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_GFX_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::gfx::ops
