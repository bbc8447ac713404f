#pragma once
// Ranking records of the end of a match: winners ordered by releases or catches, and by points.
#include <string>

#include "engine/handle.h"

namespace kop::match {

struct RobberAchievementDetails {
  std::string name;  // nickname
  engine::ObjectHandle playerGO;
  int robberReleasedCount = 0;
  int totalPoint = 0;
};

struct PoliceAchievementDetails {
  std::string name;
  engine::ObjectHandle playerGO;
  int robberCaughtCount = 0;
  int totalPoint = 0;
};

}  // namespace kop::match
