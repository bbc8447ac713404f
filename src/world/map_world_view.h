#pragma once
// MapWorldView: the map's scene objects as a headless script sees them (snapshot key
// `controllers.MapWorld`). Hazards, moving objects and effects are scene objects, never in the snapshot's
// networked `objects`, yet an end-to-end run must see them act: the ice's pushes, the mud underfoot, where
// each vehicle and walker is and what it did, which effects play.
#include "engine/component.h"

namespace kop::client {
class ClientContext;
}

namespace kop::world {

class MapWorldView : public engine::Component {
 public:
  explicit MapWorldView(client::ClientContext& ctx) : ctx_(ctx) {}
  ~MapWorldView() override;
  std::string_view typeName() const override { return "MapWorldView"; }
  void describe(nlohmann::json& out) const override;
  void awake() override;

 private:
  client::ClientContext& ctx_;
  bool registered_ = false;
};

}  // namespace kop::world
