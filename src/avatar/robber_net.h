#pragma once
// RobberNet: the robber part of every avatar (meaningful on robbers): caught and jailed flags and the money
// bag fields. The capture, jail and money-bag rules that drive them are added on top of these fields.
#include "engine/component.h"
#include "engine/handle.h"

namespace kop::avatar {

class RobberNet : public engine::Component {
 public:
  std::string_view typeName() const override { return "RobberNet"; }
  void describe(nlohmann::json& out) const override;

  void SetAsCaught() { isCaught = true; }
  void SetAsUncaught() { isCaught = false; }
  void SetInPrison() { inPrison = true; }
  void ResetInPrison() { inPrison = false; }

  bool isCarryMoneyBag = false;
  bool isCaught = false;
  bool inPrison = false;
  int caughtCount = 0;  // times caught in this match (owner's copy)

  // Money bag.
  engine::ObjectHandle btnThrow;
  engine::ObjectHandle moneybagDisplay;
  float holdDuration = 15;
  float holdCountdown = 0;
  bool doneHoldRank = false;
};

// ThrowableNet: the throwable part of every avatar (money-bag pass and thrown items); no behaviour yet.
class ThrowableNet : public engine::Component {
 public:
  std::string_view typeName() const override { return "ThrowableNet"; }
};

}  // namespace kop::avatar
