#pragma once
// LampChecker: the seasonal spotlight of the night market. Shown when the map starts only while the
// seasonal event is on (preference "EventHolloween" = 1) and the scene is "Map07"; hidden otherwise.
#include <string>

#include "engine/component.h"
#include "engine/handle.h"

namespace kop::client {
class ClientContext;
}

namespace kop::world {

inline constexpr const char* kSpotlightScene = "Map07";

bool spotlightShown(int eventHolloween, const std::string& scene);

class LampChecker : public engine::Component {
 public:
  LampChecker(client::ClientContext& ctx, engine::ObjectHandle spotlight) : ctx_(ctx), spotlight_(spotlight) {}
  std::string_view typeName() const override { return "LampChecker"; }
  void describe(nlohmann::json& out) const override;
  void start() override;

 private:
  client::ClientContext& ctx_;
  engine::ObjectHandle spotlight_;
  bool shown_ = false;
};

}  // namespace kop::world
