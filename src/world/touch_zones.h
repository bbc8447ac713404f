#pragma once
// The map's areas that tell an avatar where it stands: the money-bag no-pass area (`ForbiddenArea`), the
// computer that opens the side's hologram screen (`ComputerHologram`) and the blackboard that offers its
// chat (`BlackboardProp`). Each acts on the avatar's owner client only (the avatar's own operations check).
#include "engine/component.h"

namespace kop::world {

// While the money-bag carrier stands inside, its throw button is hidden and the pass is off; leaving shows
// the button again if it still carries the bag.
class ForbiddenArea : public engine::Component {
 public:
  std::string_view typeName() const override { return "ForbiddenArea"; }
  void describe(nlohmann::json& out) const override;
  void onTriggerStay(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;

 private:
  int blocked_ = 0;  // carriers whose button this area hid
};

class ComputerHologram : public engine::Component {
 public:
  std::string_view typeName() const override { return "ComputerHologram"; }
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
};

class BlackboardProp : public engine::Component {
 public:
  std::string_view typeName() const override { return "BlackboardProp"; }
  void onTriggerEnter(engine::Collider& other) override;
  void onTriggerExit(engine::Collider& other) override;
};

}  // namespace kop::world
