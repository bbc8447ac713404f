#pragma once
// The operations the settings screens register: one line per "Controller.Operation". The
// constants (`ops::kGameSettingsManagerMute`...) and the list of them all (`ops::kAll`) come from this table.
#include <array>

#include "engine/operations.h"

// clang-format off
#define KOP_SETTINGS_OPERATIONS(X) \
  /* GameSettingsManager */                       \
  X(GameSettingsManager, Mute)                    \
  X(GameSettingsManager, Vibrate)                 \
  X(GameSettingsManager, RetriggerAudioSetting)   \
  X(GameSettingsManager, ClearVolume)             \
  /* the volume panels */                         \
  X(MainMenuSettings, ClearVolume)                \
  X(IngameSettings, ResetInGameAudio)             \
  X(IngameSettings, ClearVolume)                  \
  /* the language picker */                       \
  X(LanguagePanel, Select)
// clang-format on

namespace kop::settings::ops {

KOP_SETTINGS_OPERATIONS(KOP_DECLARE_OPERATION)

inline constexpr std::array kAll = {KOP_SETTINGS_OPERATIONS(KOP_OPERATION_ENTRY)};

}  // namespace kop::settings::ops
