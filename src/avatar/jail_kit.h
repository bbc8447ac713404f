#pragma once
// JailKit: a robber's ways out of and around the jail: the grab and its cooldown, the lockpick and the
// side of the lockpick zone last entered. RobberNet keeps it; the snapshot shows it under the controller.
#include <nlohmann/json_fwd.hpp>

#include "rules/catch_rules.h"

namespace kop::avatar {

struct JailKit {
  bool canGrabPolice = true;
  float grabCooldown = rules::kGrabCooldownSeconds;
  float grabTimer = 0;
  int escapeArea = 0;  // the side (TOP, RIGHT, BOTTOM, LEFT) of the lockpick zone last entered
  bool hasLockpick = false;
  bool lockpickUsed = false;  // the lock is being picked
  float lockpickTimer = 0;
  float lockpickDur = 0;

  void describe(nlohmann::json& out) const;
};

}  // namespace kop::avatar
