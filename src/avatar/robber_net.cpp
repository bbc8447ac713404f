#include "avatar/robber_net.h"

#include <nlohmann/json.hpp>

namespace kop::avatar {

void RobberNet::describe(nlohmann::json& out) const {
  out["isCarryMoneyBag"] = isCarryMoneyBag;
  out["isCaught"] = isCaught;
  out["inPrison"] = inPrison;
  out["caughtCount"] = caughtCount;
  out["holdDuration"] = holdDuration;
  out["holdCountdown"] = holdCountdown;
  out["doneHoldRank"] = doneHoldRank;
}

}  // namespace kop::avatar
