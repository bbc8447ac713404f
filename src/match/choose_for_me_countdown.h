#pragma once
// ChooseForMeCountdown: while the side pick panel shows, counts 10 s down on its label ("CHOOSEFORME (n)")
// and then, after a short random delay, takes a random side for the player. It fires once per scene: if the
// drawn side turns out full, the panel shows again and waits for the player.
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::match {

class ChooseForMeCountdown : public engine::Component {
 public:
  explicit ChooseForMeCountdown(client::ClientContext& ctx) : ctx_(ctx) {}
  std::string_view typeName() const override { return "ChooseForMeCountdown"; }
  void describe(nlohmann::json& out) const override;
  void update() override;

  float autoRandomCountdown = 10;
  float autoRandomTimer = 10;
  bool doneInitialized = false;  // the choice has fired (or is on its way)

 private:
  client::ClientContext& ctx_;
};

}  // namespace kop::match
